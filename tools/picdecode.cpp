// picdecode FILE: the first image of a GIF, or a PCX picture, as binary PPM
// on standard output, in its own colours and at its own size.
// picdecode --frame N FILE: frame N of an animated GIF as browsers show it.
// picdecode --frames FILE: one line a frame of a GIF: its rectangle, delay,
// disposal and transparent colour.
// Errors are one line naming the file, status 1; a bad command line gets one
// line and status 2.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/gif_animation.h"
#include "gfx/gif_decoder.h"
#include "frontend/common/printable.h"
#include "gfx/pcx_decoder.h"

namespace {

constexpr const char* kUsage = "usage: picdecode [--frame N | --frames] FILE\n";

constexpr const char* kHelp =
    "Writes the first image of a GIF, or a PCX picture, as binary PPM on standard output.\n"
    "  --frame N, --frame=N  frame N (from 1) of an animated GIF as browsers show it\n"
    "  --frames              one line a frame of a GIF: rectangle, delay, disposal, transparent colour\n"
    "  --help                this text\n"
    "  --version             the version\n";

// A bad command line: one line saying what is wrong, and the usage.
int Usage(const std::string& error) {
  std::fprintf(stderr, "picdecode: %s\n%s", frontend::Printable(error).c_str(), kUsage);
  return 2;
}

// A file that cannot be read or decoded: one line naming it.
int Fail(const char* file, const std::string& error) {
  std::fprintf(stderr, "picdecode: %s: %s\n", frontend::Printable(file).c_str(), error.c_str());
  return 1;
}

bool IsGif(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 3 && std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' &&
         std::toupper(bytes[2]) == 'F';
}

int ListFrames(const char* file, const std::vector<uint8_t>& bytes) {
  if (!IsGif(bytes)) return Fail(file, "not a GIF file");
  gfx::MemorySource source(bytes);
  gfx::BufferedReader reader(source);
  gfx::GifDecoder decoder(reader);
  gfx::GifScreen screen;
  if (decoder.ReadScreen(screen) != gfx::GifStatus::kOk) return Fail(file, "the GIF header is cut short");
  gfx::GifImage image;
  int n = 0;
  gfx::GifStatus status;
  while ((status = decoder.ReadImageHeader(image)) == gfx::GifStatus::kOk) {
    const std::string transparent = image.transparent < 0 ? "none" : std::to_string(image.transparent);
    std::printf("frame %d: %d,%d %dx%d delay %d disposal %d transparent %s\n", ++n, image.left, image.top,
                image.width, image.height, image.delay, image.disposal, transparent.c_str());
  }
  if (status == gfx::GifStatus::kBroken) return Fail(file, "the GIF data is damaged after frame " + std::to_string(n));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int frame = 0;
  bool list = false;
  const char* file = nullptr;
  bool options = true;  // until "--"
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
      if (file) return Usage("one FILE only");
      file = argv[i];
    } else if (arg == "--") {
      options = false;
    } else if (arg == "--help" || arg == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (arg == "--version") {
      std::printf("picdecode %s\n", PICBROWSE_VERSION);
      return 0;
    } else if (arg == "--frames") {
      list = true;
    } else if (arg == "--frame" || arg.rfind("--frame=", 0) == 0) {
      std::string value;
      if (arg == "--frame") {
        if (i + 1 >= argc) return Usage("--frame needs a number");
        value = argv[++i];
      } else {
        value = arg.substr(8);
      }
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || n < 1 || n > 1000000000)
        return Usage("--frame: '" + value + "' is not a frame number from 1");
      frame = int(n);
    } else {
      return Usage("unknown option '" + arg + "' (see --help)");
    }
  }
  if (!file) return Usage("no FILE given");
  if (frame > 0 && list) return Usage("--frame and --frames do not go together");
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return Fail(file, "a folder, not a picture file");
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(file, std::string("cannot open the file (") + std::strerror(errno) + ")");
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return Fail(file, "cannot read the file");
  if (list) return ListFrames(file, bytes);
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
  if (!ok) return Fail(file, error);
  std::vector<uint8_t> rgb;
  surface.ToRgb(rgb);
  std::printf("P6\n%d %d\n255\n", surface.width, surface.height);
  std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
