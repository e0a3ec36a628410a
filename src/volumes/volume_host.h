// A drive over a host folder. Entries are seen through 8.3 names (see
// ShortNames); a folder is read from the host each time DOS lists it, in the
// host's order. Symbolic links are followed; a link that leads nowhere (or
// round in a loop) is left out, and a folder cycle ends at DOS's path length.
// Host errors: a refused folder is access denied, a missing one path not
// found, an I/O error a critical read fault. Hidden and system attributes do
// not exist on the host: names beginning with a dot count as hidden. Times,
// dates and sizes of entries are not read (nothing asks for them), so a
// listing costs one readdir pass, and none while the folder is unchanged.
// When DOS searches a folder for subfolders, those below it are read ahead
// on a few threads (see HostReadAhead).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "volumes/host_folder_read.h"
#include "volumes/short_names.h"
#include "volumes/unique_fd.h"
#include "volumes/volume.h"

namespace volumes {

// What DOS sees of a host error (errno) on reading a folder: refused is access
// denied; missing, not a folder or a link loop path not found; too many open
// files the same; anything else a device failure (a critical read fault).
VolumeStatus HostFolderError(int error);
// The same on opening a file, where a missing name is file not found.
VolumeStatus HostFileError(int error);

class HostFolderVolume final : public Volume {
 public:
  // label: the text of --label, normalised as DOS keeps labels; empty: none.
  // settledMs: how long a folder must have been left alone before its
  // listing is kept, by the clock now. readAheadThreads: 0 reads every
  // folder when it is listed.
  HostFolderVolume(std::string root, std::string_view label, int settledMs = 1000, int readAheadThreads = 3,
                   HostClock now = HostNowNs);

  VolumeStatus Probe() override;
  VolumeStatus Label(std::string& label) override;
  VolumeStatus List(const DosPath& folder, DirListing& entries) override;
  VolumeStatus Open(const DosPath& folder, std::string_view name, std::unique_ptr<VolumeFile>& file) override;
  void ReadAhead(const DosPath& folder) override;
  // Waits until the read-ahead has nothing left to do (tests).
  void WaitForReadAhead();

 private:
  // The host path of a DOS folder, following aliases back.
  VolumeStatus Resolve(const DosPath& folder, std::string& hostPath);
  // Reads a host folder and brings its short names up to date, giving the
  // short name of each entry; openFd: the folder already open, or none.
  VolumeStatus ReadFolder(const std::string& hostPath, HostListing& listing,
                          std::vector<const std::string*>& shortNames, UniqueFd openFd = {});
  // The host name of a DOS name in a host folder (reads the folder when the
  // name is not known yet); nullptr when there is none.
  const std::string_view* HostName(const std::string& hostPath, std::string_view dosName, VolumeStatus& status);

  // The last listing of a folder, reused while the folder's inode, change
  // and modification times stay as they were when it was read. Only a
  // listing of a folder that had been left alone for a while before it was
  // read is kept: a change within the file system's timestamp granularity
  // could not be told apart otherwise.
  struct Listing {
    HostFolderState state;
    DirListing entries;  // with "." and ".." in a subfolder
  };

  std::string root_;
  int64_t settledNs_;
  HostClock now_;
  std::unordered_map<std::string, Listing> listings_;  // by host folder path
  std::string label_;
  std::unordered_map<std::string, ShortNames> names_;  // by host folder path
  std::unique_ptr<char[]> dirBlock_;                   // a block of a folder's entries as the host gives them
  std::unique_ptr<HostReadAhead> ahead_;               // null: no read-ahead
  bool listedFromHost_ = false;                        // the last List read the host
};

}  // namespace volumes
