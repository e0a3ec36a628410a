/*
 * Both functions hand their reference to the host file on to Mount, and only OpenArchiveVolume
 * carries an error text back to the caller.
 */
#include "volumes/archive_open.h"

#include "volumes/volume_archive.h"
#include "volumes/volume_seven_zip.h"

namespace volumes {

std::unique_ptr<Volume> OpenArchiveVolume(std::shared_ptr<ImageFile> file, std::string_view label, std::string& error) {
  return ArchiveVolume::Mount(std::move(file), label, error);
}

std::unique_ptr<Volume> OpenSevenZipVolume(std::shared_ptr<ImageFile> file, std::string_view label) {
  return SevenZipVolume::Mount(std::move(file), label);
}

}  // namespace volumes
