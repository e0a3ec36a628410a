// A drive over an archive that libarchive reads (ZIP, LZH/LHA, 7z, tar plain
// or compressed, CAB). The entries are read once at mount: their stored paths
// become folders (a folder that only appears in paths exists too), their
// names get DOS names as on a host folder. Links stored in the archive are
// left out, never followed. A file is read from the archive itself when it is
// opened: libarchive reads ZIP through its central directory with seeks, so
// reaching an entry costs its headers, not the data before it. An archive that
// ends early lists what could be read; data that is missing or damaged is a
// critical read fault, an encrypted entry access denied.
#pragma once

#include <memory>
#include <string>

#include "machine/image_file.h"
#include "machine/stored_tree.h"
#include "machine/volume.h"

namespace machine {

class ArchiveVolume final : public Volume {
 public:
  // The archive in file, or nullptr (with a short reason) when libarchive
  // does not read it as one of the kinds above.
  static std::unique_ptr<ArchiveVolume> Open(std::shared_ptr<ImageFile> file, std::string_view label,
                                             std::string& error);

  VolumeStatus Probe() override { return VolumeStatus::Ok(); }
  VolumeStatus Label(std::string& label) override;
  VolumeStatus List(const DosPath& folder, DirListing& entries) override;
  VolumeStatus Open(const DosPath& folder, std::string_view name,
                    std::unique_ptr<VolumeFile>& file) override;

 private:
  ArchiveVolume(std::shared_ptr<ImageFile> file, std::string_view label);
  std::shared_ptr<ImageFile> file_;
  std::string label_;
  StoredTree tree_;
};

}  // namespace machine
