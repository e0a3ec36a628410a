// A 7z of any bytes behind a signature header, the CRCs of its start header
// and of its header made right (a changed byte would fail them, and the
// reader behind them would never be reached): mounted by the program's own
// 7z reader, every folder listed and every file read.
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drive_walk.h"
#include "volumes/image_file.h"
#include "volumes/volume_seven_zip.h"

namespace {

void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
}
uint64_t Le64(const std::string& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + size_t(i)]);
  return v;
}
uint32_t Crc(const std::string& b, size_t at, size_t n) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(b.data() + at), uInt(n)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/picbrowse-fuzz-7z-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(tmpl);
  }();
  std::string z(reinterpret_cast<const char*>(data), size);
  if (z.size() < 32) return 0;
  std::memcpy(z.data(), "7z\xBC\xAF\x27\x1C", 6);
  const uint64_t offset = Le64(z, 12), length = Le64(z, 20);
  if (offset <= z.size() - 32 && length <= z.size() - 32 - offset) Put32(z, 28, Crc(z, 32 + offset, length));
  Put32(z, 8, Crc(z, 12, 20));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(z.data(), 1, z.size(), f);
  std::fclose(f);
  std::string error;
  std::shared_ptr<volumes::ImageFile> image = volumes::ImageFile::Open(path, error);
  if (!image) return 0;
  auto volume = volumes::SevenZipVolume::Mount(image, {});
  if (!volume) return 0;
  volumes::DosPath folder;
  int budget = 2000;
  fuzzsupport::WalkDrive(*volume, folder, budget);
  return 0;
}
