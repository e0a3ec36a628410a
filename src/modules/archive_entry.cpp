// The entry of the archive module, picbrowse-archive.so: the program loads it
// the first time a drive file is neither a disk image nor a ZIP of stored and
// deflated files (which the program reads itself), so that libarchive and the
// compression libraries it brings are not loaded otherwise. It runs on the
// program's own volume code, which the program exports to it.
#include "volumes/volume_archive.h"

// The loader finds these by their C names (modules/load.cpp), so they keep them.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

__attribute__((visibility("default"))) extern const char picbrowse_module_version[] = PICBROWSE_VERSION;

__attribute__((visibility("default"))) volumes::Volume* picbrowse_archive_open(
    const std::shared_ptr<volumes::ImageFile>& file, std::string_view label, std::string& error) {
  return volumes::ArchiveVolume::Mount(file, label, error).release();
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
