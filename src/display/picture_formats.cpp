/*
 * Ties each picture format's search pattern, extension, byte test, screen and decoder together in
 * one table, and finds an entry by name or by first bytes. Both searches go in table order and the
 * first match wins.
 */
#include "display/picture_formats.h"

#include "display/gif_screen.h"
#include "display/pcx_display.h"
#include "gfx/gif_decoder.h"
#include "gfx/pcx_decoder.h"

namespace display {
namespace {

uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// "GIF" in any case, as older writers have it.
bool SniffGif(std::span<const uint8_t> head) {
  // The length test comes first, so a head of fewer than three bytes is refused without reading
  // past it.
  return head.size() >= 3 && Upper(head[0]) == 'G' && Upper(head[1]) == 'I' && Upper(head[2]) == 'F';
}

bool SniffPcx(std::span<const uint8_t> head) { return !head.empty() && head[0] == gfx::kPcxManufacturer; }

bool DecodePcx(gfx::ByteSource& source, gfx::Surface& surface, std::string& error) {
  return gfx::DecodePcx(source, surface, error);
}

}  // namespace

const std::array<PictureFormat, kPictureFormatCount> kPictureFormats = {{
    {"\\*.gif", ".GIF", SniffGif, ShowGifScreen, gfx::DecodeGif},
    {"\\*.pcx", ".PCX", SniffPcx, ShowPcxPicture, DecodePcx},
}};

const PictureFormat& FormatOfName(std::string_view name) {
  const size_t end = name.find_last_not_of(' ');
  // A name of blanks only becomes empty, matches no extension and falls through to the last entry.
  name = name.substr(0, end == std::string_view::npos ? 0 : end + 1);
  for (const PictureFormat& f : kPictureFormats)
    if (name.ends_with(f.extension)) return f;
  return kPictureFormats.back();
}

const PictureFormat* FormatOfBytes(std::span<const uint8_t> head) {
  for (const PictureFormat& f : kPictureFormats)
    if (f.sniff(head)) return &f;
  return nullptr;
}

}  // namespace display
