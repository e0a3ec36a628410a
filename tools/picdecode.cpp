// picdecode FILE: the first image of a GIF, or a PCX picture, as binary PPM
// on standard output, in its own colours and at its own size.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/gif_decoder.h"
#include "gfx/pcx_decoder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picdecode FILE\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "picdecode: cannot open the file\n");
    return 1;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  gfx::MemorySource source(bytes);
  gfx::Surface surface;
  std::string error = "neither a GIF nor a PCX file";
  bool ok = false;
  if (bytes.size() >= 3 && std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' &&
      std::toupper(bytes[2]) == 'F')
    ok = gfx::DecodeGif(source, surface, error);
  else if (!bytes.empty() && bytes[0] == gfx::kPcxManufacturer)
    ok = gfx::DecodePcx(source, surface, error);
  if (!ok) {
    std::fprintf(stderr, "picdecode: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> rgb;
  surface.ToRgb(rgb);
  std::printf("P6\n%d %d\n255\n", surface.width, surface.height);
  std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
