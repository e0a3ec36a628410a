// The one place where a drive file becomes an archive volume. The library's
// definitions (archive_open.cpp) make an ArchiveVolume or a SevenZipVolume
// here; picbrowse links its own definitions instead, which make them in the
// archive module and the 7z module, so that the program does not load
// libarchive or liblzma until a drive file needs them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "volumes/image_file.h"
#include "volumes/volume.h"

namespace volumes {

// As ArchiveVolume::Mount.
std::unique_ptr<Volume> OpenArchiveVolume(std::shared_ptr<ImageFile> file, std::string_view label, std::string& error);

// As SevenZipVolume::Mount: nullptr when the file is no 7z that the program
// reads without libarchive.
std::unique_ptr<Volume> OpenSevenZipVolume(std::shared_ptr<ImageFile> file, std::string_view label);

}  // namespace volumes
