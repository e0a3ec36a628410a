// A drive over an ISO 9660 CD image, read by its own small reader: the
// volume descriptors, then every directory from the root at mount (each
// sector of the image at most once as a directory: a directory that points
// back at one above it, or whose extent overlaps one read before, is a read
// fault, so the tree can neither loop nor multiply). Names come from Rock Ridge where the image has it, else from
// Joliet, else the ISO names without their ";1"; all then get DOS names as on a
// host folder. Files are the extents the directories point at, read straight
// from the image; the label is the volume identifier. Data past the end of a
// cut-short image is a critical read fault.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "volumes/image_file.h"
#include "volumes/stored_tree.h"
#include "volumes/volume.h"

namespace volumes {

class IsoVolume final : public StoredTreeVolume {
 public:
  // True when the file starts like an ISO 9660 image (a volume descriptor
  // "CD001" at sector 16).
  static bool Recognise(const ImageFile& file);
  // The image in file, or nullptr with a short reason.
  static std::unique_ptr<IsoVolume> Mount(std::shared_ptr<ImageFile> file, std::string_view label, std::string& error);

 private:
  explicit IsoVolume(std::shared_ptr<ImageFile> file) : file_(std::move(file)) {}
  // A directory still to read: its node and where its records lie.
  struct PendingFolder {
    StoredTree::Node* folder;
    uint64_t extent;
    uint32_t length;
  };
  // Reads the root directory at that extent into the tree, and those below
  // it; names from Joliet's or Rock Ridge's records where the image has them.
  void ReadTree(uint64_t rootExtent, uint32_t rootLength, bool joliet, bool rockRidge);
  // Reads one directory's records into its node, adding its directories to
  // pending; the bytes of the image read as that directory.
  uint64_t ReadDirectory(const PendingFolder& p, bool joliet, bool rockRidge, std::vector<PendingFolder>& pending);
  std::unique_ptr<VolumeFile> OpenFile(const StoredTree::Node& node) override;

  std::shared_ptr<ImageFile> file_;
  uint32_t blockSize_ = 2048;
};

}  // namespace volumes
