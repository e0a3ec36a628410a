// A drive over an archive that libarchive reads (ZIP, LZH/LHA, 7z, tar plain
// or compressed, CAB). The entries are read once at mount: their stored paths
// become folders (a folder that only appears in paths exists too), their
// names get DOS names as on a host folder. Links stored in the archive are
// left out, never followed. A file is read from the archive itself when it is
// opened. A ZIP entry is read where it stands in the file (its local header
// found at mount through the ZIP's central directory); the entries of other
// kinds are reached by a pass over the headers before them, and through the
// data before them where the archive is compressed as a whole. An archive that
// ends early lists what could be read; data that is missing or damaged is a
// critical read fault, an encrypted entry access denied.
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
  static std::unique_ptr<ArchiveVolume> Open(std::shared_ptr<ImageFile> file, std::string_view label,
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
