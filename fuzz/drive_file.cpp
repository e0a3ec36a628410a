// A drive file of any bytes: recognised (FAT image, ISO image or archive),
// then every folder listed and every file read, to a bounded depth.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "volumes/volume_image.h"

namespace {

void Walk(volumes::Volume& v, volumes::DosPath& folder, int& budget) {
  volumes::DirListing entries;
  if (!v.List(folder, entries).IsOk() || folder.size() > 8) return;
  for (const volumes::DirEntry& e : *entries) {
    if (--budget < 0) return;
    if (e.name == "." || e.name == "..") continue;
    if (e.attributes & volumes::kAttrDirectory) {
      folder.push_back(e.name);
      Walk(v, folder, budget);
      folder.pop_back();
      continue;
    }
    std::unique_ptr<volumes::VolumeFile> file;
    if (!v.Open(folder, e.name, file).IsOk()) continue;
    char buffer[4096];
    uint16_t got = 0;
    for (uint32_t at = 0; at < 1 << 16 && file->ReadAt(at, buffer, sizeof buffer, got).IsOk() && got; at += got) {
    }
    file->ReadAt(0, buffer, 16, got);  // and back to the start
  }
}

}  // namespace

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
  Walk(*volume, folder, budget);
  return 0;
}
