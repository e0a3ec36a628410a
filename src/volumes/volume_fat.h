// A drive over a raw FAT12 or FAT16 disk image (a floppy image, a larger
// superfloppy without a partition table, or a hard disk image whose first
// FAT partition is mounted), read as DOS reads its disks: the BIOS parameter
// block of the boot sector, the first FAT, the root directory region and
// subdirectories as cluster chains. Listings give the names, attributes
// and order on the disk; deleted entries, long-name entries and the volume
// label entry are not listed (DOS answers the label by itself). A chain
// ends at its end mark, at a cluster outside the disk and where it would
// come back to a cluster it has passed, so neither a file nor a directory
// can loop; cross-linked files simply read the same clusters. Directories
// are held to what a sound disk allows, so that no cluster is read as part
// of two of them: a directory ends before a cluster that another chain
// leads into as well, one that starts inside another chain is a critical
// read fault, and none is longer than 65,536 entries (2 MB). A sector past
// the end of a cut-short image is a critical read fault, as a bad sector.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "volumes/image_file.h"
#include "volumes/volume.h"

namespace volumes {

class FatVolume final : public Volume {
 public:
  // True when the first sector ends in the boot signature 55h AAh: the file is
  // meant as a disk image, so a bad one is refused rather than tried as
  // something else.
  static bool Recognise(const ImageFile& file);
  // The FAT file system of the image, or nullptr with a short reason.
  static std::unique_ptr<FatVolume> Mount(std::shared_ptr<ImageFile> file, std::string_view label, std::string& error);

  VolumeStatus Probe() override;
  VolumeStatus Label(std::string& label) override;
  VolumeStatus List(const DosPath& folder, DirListing& entries) override;
  VolumeStatus Open(const DosPath& folder, std::string_view name, std::unique_ptr<VolumeFile>& file) override;

  // The layout that the BIOS parameter block gives, in bytes from the start
  // of the image.
  struct Layout {
    uint64_t start = 0;  // of the file system (the partition)
    uint32_t bytesPerSector = 0;
    uint32_t clusterBytes = 0;
    uint64_t fatStart = 0;
    uint64_t rootStart = 0;
    uint32_t rootEntries = 0;
    uint64_t dataStart = 0;
    uint32_t clusters = 0;  // data clusters, numbered from 2
    bool fat12 = false;
    std::string bootLabel;  // the extended boot record's label, or empty
  };

 private:
  FatVolume(std::shared_ptr<ImageFile> file, const Layout& layout) : file_(std::move(file)), layout_(layout) {}
  uint32_t Next(uint32_t cluster) const;
  // Marks the clusters where a directory may start (heads_), from the FAT.
  void FindChainHeads();
  // The clusters of a chain from start, at most `limit` of them.
  std::vector<uint32_t> Chain(uint32_t start, uint64_t limit) const;
  // The raw 32-byte entries of a directory: the root region (cluster 0) or a
  // chain; up to its end mark.
  VolumeStatus ReadDirectory(uint32_t cluster, std::vector<unsigned char>& raw) const;
  // A folder read once: its listing and each entry's start cluster.
  struct Folder {
    DirListing entries;
    std::vector<uint32_t> starts;
  };
  // The folder that starts at a cluster (0: the root), read when first asked.
  VolumeStatus ReadFolder(uint32_t cluster, const Folder*& folder);
  // The folder of a DOS path.
  VolumeStatus Resolve(const DosPath& path, const Folder*& folder);

  std::shared_ptr<ImageFile> file_;
  Layout layout_;
  std::vector<unsigned char> fat_;  // the first FAT, as far as the clusters go
  // By cluster: true where a chain starts. A cluster is a head unless exactly
  // one cluster leads to it; of a ring that nothing leads into, the lowest.
  std::vector<bool> heads_;
  std::string label_;                   // from --label, else from the disk
  std::map<uint32_t, Folder> folders_;  // by start cluster, 0: the root
};

}  // namespace volumes
