#include "volumes/volume_image.h"

#include "volumes/archive_open.h"
#include "volumes/image_file.h"
#include "volumes/volume_fat.h"
#include "volumes/volume_iso.h"
#include "volumes/volume_zip.h"

namespace volumes {
namespace {

// A ZIP of stored and deflated files is read here, a 7z of the coders
// liblzma runs through OpenSevenZipVolume (in the program, the 7z module);
// any other archive through OpenArchiveVolume (in the program, the archive
// module with libarchive).
std::unique_ptr<Volume> OpenArchive(std::shared_ptr<ImageFile> file, std::string_view label, std::string& error) {
  if (std::unique_ptr<Volume> zip = ZipVolume::Mount(file, label)) return zip;
  if (std::unique_ptr<Volume> sevenZip = OpenSevenZipVolume(file, label)) return sevenZip;
  return OpenArchiveVolume(std::move(file), label, error);
}

}  // namespace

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
    if (!volume) volume = OpenArchive(file, label, archiveWhy);
    if (!volume) error = "not a readable FAT disk image (" + why + ")";
  } else {
    volume = OpenArchive(file, label, why);
    if (!volume) error = "not a folder, disk image or archive that can be read";
  }
  return volume;
}

}  // namespace volumes
