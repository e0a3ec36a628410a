// picdecode FILE: the first image of a GIF, or a PCX picture, as binary PPM
// on standard output, in its own colours and at its own size.
// picdecode --frame N FILE: frame N of an animated GIF as browsers show it.
// picdecode --frames FILE: one line a frame of a GIF: its rectangle, delay,
// disposal and transparent colour.
// Errors are one line naming the file, status 1; a bad command line gets one
// line and status 2.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "display/picture_formats.h"
#include "frontend/common/printable.h"
#include "gfx/gif_animation.h"
#include "gfx/gif_decoder.h"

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

// The bytes of a file: a regular file is mapped (no copy, its pages read as
// the decoder reaches them), anything else read whole.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() {
    if (map_) munmap(map_, size_);
  }
  bool Open(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        map_ = map;
        size_ = size_t(st.st_size);
        data_ = static_cast<const uint8_t*>(map);
        close(fd);
        return true;
      }
    }
    uint8_t chunk[65536];
    for (ssize_t n; ok && (n = read(fd, chunk, sizeof chunk)) != 0;) {
      if (n < 0) ok = errno == EINTR;
      else copy_.insert(copy_.end(), chunk, chunk + n);
    }
    close(fd);
    data_ = copy_.data(), size_ = copy_.size();
    return ok;
  }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  uint8_t operator[](size_t i) const { return data_[i]; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* map_ = nullptr;
  std::vector<uint8_t> copy_;
};

// The picture format the file's first bytes are, as the browser tells them,
// or nullptr.
const display::PictureFormat* FormatOf(const FileBytes& bytes) {
  return display::FormatOfBytes(std::span<const uint8_t>(bytes.Data(), bytes.Size()));
}

bool IsGif(const FileBytes& bytes) { return FormatOf(bytes) == &display::GifFormat(); }

bool WriteAll(const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t k = write(STDOUT_FILENO, data, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    data += k, n -= size_t(k);
  }
  return true;
}

// The surface as binary PPM on standard output, its colour numbers turned
// into RGB a stretch at a time into a small buffer (no RGB copy of the whole
// picture to fault in and write out of).
bool WritePpm(const gfx::Surface& surface) {
  char header[64];
  const int h = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", surface.width, surface.height);
  if (!WriteAll(reinterpret_cast<const uint8_t*>(header), size_t(h))) return false;
  if (!surface.rgb.empty()) return WriteAll(surface.rgb.data(), surface.rgb.size());
  // Each colour as 4 bytes, stored whole and advanced by 3.
  uint32_t colour[256];
  for (int i = 0; i < 256; ++i) {
    const gfx::Rgb& c = surface.palette.colours[size_t(i)];
    colour[i] = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
  }
  constexpr size_t kPixels = 16384;
  static uint8_t out[kPixels * 3 + 1];
  const uint8_t* px = surface.pixels.data();
  for (size_t left = surface.pixels.size(); left > 0;) {
    const size_t n = std::min(left, kPixels);
    uint8_t* o = out;
    for (size_t i = 0; i < n; ++i, o += 3) std::memcpy(o, &colour[px[i]], 4);
    if (!WriteAll(out, n * 3)) return false;
    px += n, left -= n;
  }
  return true;
}

int ListFrames(const char* file, const FileBytes& bytes) {
  if (!IsGif(bytes)) return Fail(file, "not a GIF file");
  gfx::MemorySource source(bytes.Data(), bytes.Size());
  gfx::BufferedReader reader(source);
  gfx::GifDecoder decoder(reader);
  gfx::GifScreen screen;
  if (decoder.ReadScreen(screen) != gfx::GifStatus::kOk) return Fail(file, "the GIF header is cut short");
  gfx::GifImage image;
  int n = 0;
  gfx::GifStatus status;
  while ((status = decoder.ReadImageHeader(image)) == gfx::GifStatus::kOk) {
    const std::string transparent = image.transparent < 0 ? "none" : std::to_string(image.transparent);
    std::printf("frame %d: %d,%d %dx%d delay %d disposal %d transparent %s\n", ++n, image.left, image.top, image.width,
                image.height, image.delay, image.disposal, transparent.c_str());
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
  FileBytes bytes;
  if (!bytes.Open(file)) return Fail(file, std::string("cannot open the file (") + std::strerror(errno) + ")");
  if (list) return ListFrames(file, bytes);
  gfx::MemorySource source(bytes.Data(), bytes.Size());
  gfx::Surface surface;
  std::string error = "neither a GIF nor a PCX file";
  bool ok = false;
  if (frame > 0) {
    error = "not a GIF file";
    ok = IsGif(bytes) && gfx::DecodeGifFrame(source, frame, surface, error);
  } else if (const display::PictureFormat* format = FormatOf(bytes)) {
    ok = format->decode(source, surface, error);
  }
  if (!ok) return Fail(file, error);
  return WritePpm(surface) ? 0 : 1;
}
