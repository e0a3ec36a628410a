// The one place where a drive file becomes an archive volume. The library's
// definition (archive_open.cpp) makes an ArchiveVolume here; picbrowse links
// its own definition instead, which makes it in the archive module, so that
// the program does not load libarchive until a drive file needs it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "volumes/image_file.h"
#include "volumes/volume.h"

namespace volumes {

// As ArchiveVolume::Mount.
std::unique_ptr<Volume> OpenArchiveVolume(std::shared_ptr<ImageFile> file, std::string_view label,
                                          std::string& error);

}  // namespace volumes
