// 7z drives read by the program itself (seven_zip.h): listed from the
// archive's header alone, each file read from its folder's data through
// liblzma, its CRC checked at its end. A file of a solid folder is reached by
// decoding the folder from its start, from the last point before it where an
// LZMA2 stream resets its dictionary (as 7-Zip's threads write one), or from
// where the file read last in it stopped; the smaller files passed on the way
// are kept (within a bound), so that going back to one costs nothing. A 7z with a folder of other coders
// (BCJ2, PPMd, bzip2, deflate, encryption) goes to the archive module
// (volume_archive.h); a file whose folder needs more memory to decode than a
// drive may take is a read fault while the rest read.
#pragma once

#include <memory>
#include <string_view>

#include "volumes/image_file.h"
#include "volumes/stored_tree.h"
#include "volumes/volume.h"

namespace volumes {

class SevenZipVolume final : public StoredTreeVolume {
 public:
  // The 7z in file (its signature at the start), or nullptr when it is none,
  // its header cannot be read through, or a folder with files needs coders
  // other than those liblzma runs.
  static std::unique_ptr<SevenZipVolume> Mount(std::shared_ptr<ImageFile> file, std::string_view label);

  // The archive's header and what is kept of its files.
  class Entries;

 private:
  explicit SevenZipVolume(std::string_view label);
  std::unique_ptr<VolumeFile> OpenFile(const StoredTree::Node& node) override;
  std::shared_ptr<Entries> entries_;
};

}  // namespace volumes
