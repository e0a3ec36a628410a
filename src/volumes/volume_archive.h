// A drive over an archive (ZIP, LZH/LHA, 7z, tar plain or compressed, CAB).
// The entries are read once at mount: their stored paths become folders (a
// folder that only appears in paths exists too), their names get DOS names
// as on a host folder. Links stored in the archive are left out, never
// followed. A file is read from the archive itself when it is opened. A ZIP
// is listed from its central directory and each entry read where it stands
// (stored and deflated ones by the program's ZIP reader, volume_zip.h, which
// reads a ZIP of only those by itself; others through libarchive); plain
// tar and LHA entries are read at their headers; the entries of other kinds
// are reached by a pass of libarchive over what stands before them, and of an
// archive compressed as a whole some are kept in memory (within a bound) so
// that a pass is not needed again. Decompression takes a bounded amount of
// memory. An archive that ends early lists what could be read; data that is
// missing, damaged or needs more memory than allowed is a critical read
// fault, an encrypted entry access denied.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "volumes/image_file.h"
#include "volumes/stored_tree.h"
#include "volumes/volume.h"

namespace volumes {

class ArchiveVolume final : public StoredTreeVolume {
 public:
  // The archive in file, or nullptr (with a short reason) when libarchive
  // does not read it as one of the kinds above.
  static std::unique_ptr<ArchiveVolume> Mount(std::shared_ptr<ImageFile> file, std::string_view label,
                                              std::string& error);

  ~ArchiveVolume() override;

  // The file, its entries, and what is kept of them between opens.
  struct State;

 private:
  ArchiveVolume(std::shared_ptr<State> state, std::string_view label);
  std::unique_ptr<VolumeFile> OpenFile(const StoredTree::Node& node) override;

  std::shared_ptr<State> state_;
};

}  // namespace volumes
