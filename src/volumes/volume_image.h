// A drive made of a host file, recognised by its content: an ISO 9660 image,
// a FAT12/FAT16 disk image (boot signature 55h AAh in its first sector), or
// an archive that libarchive reads. Every kind is read-only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "volumes/volume.h"

namespace volumes {

// The volume of the file at path with the label of --label (empty: the
// file's own), or nullptr with one line of reason in error.
std::unique_ptr<Volume> OpenImageVolume(const std::string& path, std::string_view label, std::string& error);

}  // namespace volumes
