// A drive file of any bytes: recognised (FAT image, ISO image or archive),
// then every folder listed and every file read, to a bounded depth.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "drive_walk.h"
#include "volumes/volume_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/picbrowse-fuzz-drive-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(tmpl);
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string error;
  auto volume = volumes::OpenImageVolume(path, {}, error);
  if (!volume) return 0;
  std::string label;
  volume->Label(label);
  volumes::DosPath folder;
  int budget = 2000;
  fuzzsupport::WalkDrive(*volume, folder, budget);
  return 0;
}
