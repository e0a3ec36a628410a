// picdecode FILE: the first image of a GIF, or a PCX picture, as binary PPM
// on standard output, in its own colours and at its own size.
// picdecode --frame N FILE: frame N of an animated GIF as browsers show it.
// picdecode --frames FILE: one line a frame of a GIF: its rectangle, delay,
// disposal and transparent colour.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/gif_animation.h"
#include "gfx/gif_decoder.h"
#include "gfx/pcx_decoder.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: picdecode [--frame N | --frames] FILE\n");
  return 1;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "picdecode: %s\n", error.c_str());
  return 1;
}

bool IsGif(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 3 && std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' &&
         std::toupper(bytes[2]) == 'F';
}

int ListFrames(const std::vector<uint8_t>& bytes) {
  if (!IsGif(bytes)) return Fail("not a GIF file");
  gfx::MemorySource source(bytes);
  gfx::BufferedReader reader(source);
  gfx::GifDecoder decoder(reader);
  gfx::GifScreen screen;
  if (decoder.ReadScreen(screen) != gfx::GifStatus::kOk) return Fail("the GIF header is cut short");
  gfx::GifImage image;
  int n = 0;
  gfx::GifStatus status;
  while ((status = decoder.ReadImageHeader(image)) == gfx::GifStatus::kOk) {
    const std::string transparent = image.transparent < 0 ? "none" : std::to_string(image.transparent);
    std::printf("frame %d: %d,%d %dx%d delay %d disposal %d transparent %s\n", ++n, image.left, image.top,
                image.width, image.height, image.delay, image.disposal, transparent.c_str());
  }
  if (status == gfx::GifStatus::kBroken) return Fail("the GIF data is damaged after frame " + std::to_string(n));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int frame = 0;
  bool list = false;
  int at = 1;
  if (argc == 4 && std::string(argv[1]) == "--frame") {
    char* end = nullptr;
    const long n = std::strtol(argv[2], &end, 10);
    if (!*argv[2] || *end || n < 1 || n > 1000000000) return Usage();
    frame = int(n);
    at = 3;
  } else if (argc == 3 && std::string(argv[1]) == "--frames") {
    list = true;
    at = 2;
  } else if (argc != 2) {
    return Usage();
  }
  std::ifstream in(argv[at], std::ios::binary);
  if (!in) return Fail("cannot open the file");
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (list) return ListFrames(bytes);
  gfx::MemorySource source(bytes);
  gfx::Surface surface;
  std::string error = "neither a GIF nor a PCX file";
  bool ok = false;
  if (frame > 0) {
    error = "not a GIF file";
    ok = IsGif(bytes) && gfx::DecodeGifFrame(source, frame, surface, error);
  } else if (IsGif(bytes)) {
    ok = gfx::DecodeGif(source, surface, error);
  } else if (!bytes.empty() && bytes[0] == gfx::kPcxManufacturer) {
    ok = gfx::DecodePcx(source, surface, error);
  }
  if (!ok) return Fail(error);
  std::vector<uint8_t> rgb;
  surface.ToRgb(rgb);
  std::printf("P6\n%d %d\n255\n", surface.width, surface.height);
  std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
