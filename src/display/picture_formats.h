// The picture formats the browser lists, shows and decodes, as one table:
// the program loops over it rather than naming GIF and PCX in turn.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "display/devices.h"
#include "gfx/canvas.h"
#include "gfx/reader.h"

namespace display {

struct PictureFormat {
  std::string_view pattern;    // the DOS search after a folder's path: "\\*.gif"
  std::string_view extension;  // how a name DOS lists ends: ".GIF"
  // The file's first bytes (as many as there are) are this format's.
  bool (*sniff)(std::span<const uint8_t> head);
  // The picture screen: name is the full path, maybe with blanks at its end.
  void (*show)(Devices& d, const std::string& name);
  // The whole picture (a GIF's first frame) into surface, or false with why.
  bool (*decode)(gfx::ByteSource& source, gfx::Surface& surface, std::string& error);
};

inline constexpr size_t kPictureFormatCount = 2;

// GIF, then PCX: the order in which the file screen counts and lists them.
extern const std::array<PictureFormat, kPictureFormatCount> kPictureFormats;

// GIF's entry, for what only a GIF has (frames).
inline const PictureFormat& GifFormat() { return kPictureFormats.front(); }

// The format of a listed name (blanks at its end ignored); a name of none of
// them is taken as the last format's, as a name ending otherwise always was.
const PictureFormat& FormatOfName(std::string_view name);

// The format whose sniff takes the bytes, or nullptr.
const PictureFormat* FormatOfBytes(std::span<const uint8_t> head);

}  // namespace display
