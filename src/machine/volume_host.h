// A drive over a host folder. Entries are seen through 8.3 names (see
// ShortNames); a folder is read from the host each time DOS lists it, in the
// host's order. Symbolic links are followed; a link that leads nowhere (or
// round in a loop) is left out, and a folder cycle ends at DOS's path length.
// Host errors: a refused folder is access denied, a missing one path not
// found, an I/O error a critical read fault. Hidden and system attributes do
// not exist on the host: names beginning with a dot count as hidden. Times,
// dates and sizes of entries are not read (nothing asks for them), so a
// listing costs one readdir pass.
#pragma once

#include <string>
#include <unordered_map>

#include "machine/short_names.h"
#include "machine/volume.h"

namespace machine {

class HostFolderVolume final : public Volume {
 public:
  // label: the text of --label, normalised as DOS keeps labels; empty: none.
  HostFolderVolume(std::string root, std::string_view label);

  VolumeStatus Probe() override;
  VolumeStatus Label(std::string& label) override;
  VolumeStatus List(const DosPath& folder, std::vector<DirEntry>& entries) override;
  VolumeStatus Open(const DosPath& folder, std::string_view name,
                    std::unique_ptr<VolumeFile>& file) override;

 private:
  struct HostEntry {
    std::string name;
    uint8_t attributes;
  };
  // The host path of a DOS folder, following aliases back.
  VolumeStatus Resolve(const DosPath& folder, std::string& hostPath);
  // Reads a host folder and brings its short names up to date.
  VolumeStatus ReadFolder(const std::string& hostPath, std::vector<HostEntry>& entries);
  // The host name of a DOS name in a host folder (reads the folder when the
  // name is not known yet); nullptr when there is none.
  const std::string* HostName(const std::string& hostPath, std::string_view dosName, VolumeStatus& status);

  std::string root_;
  std::string label_;
  std::unordered_map<std::string, ShortNames> names_;  // by host folder path
};

}  // namespace machine
