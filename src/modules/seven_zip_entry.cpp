// The entry of the 7z module, picbrowse-7z.so: the program loads it the first
// time a drive file begins as a 7z does, so that liblzma is not loaded
// otherwise. A 7z it does not read (other coders than liblzma's) goes on to
// the archive module. It runs on the program's own volume code, which the
// program exports to it.
#include "volumes/volume_seven_zip.h"

// The loader finds these by their C names (modules/load.cpp), so they keep them.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

__attribute__((visibility("default"))) extern const char picbrowse_module_version[] = PICBROWSE_VERSION;

__attribute__((visibility("default"))) volumes::Volume* picbrowse_seven_zip_open(
    const std::shared_ptr<volumes::ImageFile>& file, std::string_view label) {
  return volumes::SevenZipVolume::Mount(file, label).release();
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
