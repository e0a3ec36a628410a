#include "volumes/archive_open.h"

#include "volumes/volume_archive.h"

namespace volumes {

std::unique_ptr<Volume> OpenArchiveVolume(std::shared_ptr<ImageFile> file, std::string_view label,
                                          std::string& error) {
  return ArchiveVolume::Mount(std::move(file), label, error);
}

}  // namespace volumes
