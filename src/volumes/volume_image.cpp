#include "volumes/volume_image.h"

#include "volumes/image_file.h"
#include "volumes/volume_archive.h"
#include "volumes/volume_fat.h"
#include "volumes/volume_iso.h"

namespace volumes {

std::unique_ptr<Volume> OpenImageVolume(const std::string& path, std::string_view label, std::string& error) {
  std::shared_ptr<ImageFile> file = ImageFile::Open(path, error);
  if (!file) return nullptr;
  std::string why;
  std::unique_ptr<Volume> volume;
  if (IsoVolume::Recognise(*file)) {
    volume = IsoVolume::Mount(file, label, why);
    if (!volume) error = "not a readable ISO 9660 image (" + why + ")";
  } else if (FatVolume::Recognise(*file)) {
    volume = FatVolume::Mount(file, label, why);
    // The boot signature may stand there by chance in an archive.
    std::string archiveWhy;
    if (!volume) volume = ArchiveVolume::Mount(file, label, archiveWhy);
    if (!volume) error = "not a readable FAT disk image (" + why + ")";
  } else {
    volume = ArchiveVolume::Mount(file, label, why);
    if (!volume) error = "not a folder, disk image or archive that can be read";
  }
  return volume;
}

}  // namespace volumes
