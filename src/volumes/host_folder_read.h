// Reading host folders for HostFolderVolume: one read of a folder's names and
// kinds, and a read-ahead that reads the subfolders of a folder on a few
// threads while DOS is still busy with earlier ones, as a program walking a
// tree will ask for them next.
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "volumes/short_names.h"
#include "volumes/volume.h"

namespace volumes {

// One read of a host folder: its names (in blocks of text that never move)
// and the attributes of each, in the host's order.
struct HostListing {
  std::vector<std::unique_ptr<char[]>> text;
  char* free = nullptr;  // the unused end of the last text block
  size_t room = 0;       // and its size
  std::vector<std::string_view> names;
  std::vector<uint8_t> attributes;
};

// Reads the open folder dirFd into listing, following its links; block: a
// buffer of kHostDirBlock bytes for the host's entries. dirFd stays open.
inline constexpr size_t kHostDirBlock = 64 * 1024;
VolumeStatus ReadHostFolder(int dirFd, char* block, HostListing& listing);

// What tells one state of a folder from another: its inode and its change
// and modification times.
struct HostFolderState {
  uint64_t device = 0, inode = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  static HostFolderState Of(const struct stat& st);
  bool operator==(const HostFolderState&) const = default;
};

// Wall-clock time in nanoseconds, as the host stamps its folders.
int64_t HostNowNs();
// The clock by which a folder counts as left alone (HostNowNs; tests pass
// their own). The read-ahead threads call it too.
using HostClock = int64_t (*)();

// The entries DOS sees of a folder read: its names as the short names given,
// after "." and ".." in a subfolder.
DirListing DosEntries(const HostListing& read, const std::vector<const std::string*>& shortNames, bool subfolder);

class HostReadAhead {
 public:
  // A subfolder, with the short names of a fresh table and the entries DOS
  // sees through them.
  struct Folder {
    HostFolderState state;  // before the read
    bool settled = false;   // left alone for settledNs before the read ended
    HostListing listing;
    ShortNames names;
    std::vector<const std::string*> shortNames;
    DirListing entries;
  };
  // A subfolder to read ahead: its host path, the length of its DOS path as
  // DOS counts it (each part and its backslash), and whether it is large.
  struct Child {
    std::string hostPath;
    size_t dosLength;
    bool large = false;
  };

  // At most this many folders (and their entries) read and not yet taken:
  // the extra host reads and memory when the walk stops early.
  static constexpr size_t kWindow = 512;
  static constexpr size_t kEntryBudget = 250'000;

  // threads: how many read; settledNs and now as for the volume's kept listings.
  HostReadAhead(int threads, int64_t settledNs, HostClock now = HostNowNs);
  ~HostReadAhead();
  HostReadAhead(const HostReadAhead&) = delete;
  HostReadAhead& operator=(const HostReadAhead&) = delete;

  // True when Below should be told of this folder: its subfolders are not
  // being read ahead yet, and it is part of the present read-ahead or was
  // just read from the host (one whose listing was kept is most likely kept
  // with all below it).
  bool Wants(const std::string& hostPath, bool readNow);
  // Reads the subfolders of a folder that DOS has just listed, in the order
  // given, and theirs in turn, as far as the window allows. A folder outside
  // the present read-ahead starts a new one and drops what is left of the old.
  void Below(const std::string& hostPath, size_t dosLength, std::vector<Child> children);
  // The folder as read ahead, waiting while a thread reads it; nullptr when
  // it was not read ahead (one still waiting its turn is dropped: the caller
  // reads it). Below and Take are called from one thread, DOS's.
  std::unique_ptr<Folder> Take(const std::string& hostPath);
  // Waits until nothing is being read and nothing more can be (tests).
  void WaitIdle();
  // True for a folder (name in the open folder dirFd, or a path from
  // AT_FDCWD) whose entries take enough room on the host to be read first.
  static bool IsLargeFolder(int dirFd, const char* name);

 private:
  // Places in the walk: the child numbers from the read-ahead's first
  // folder down, so that their order is the order of a depth-first walk.
  using Key = std::vector<uint32_t>;
  // The order of reading: large folders first, as one of them can take as
  // long as all the others, then the walk's order.
  using QueueKey = std::pair<bool, Key>;  // (not large, place)
  enum class State : uint8_t { kQueued, kReading, kDone, kTaken };
  struct Node {
    QueueKey key;
    size_t dosLength = 0;
    State state = State::kQueued;
    bool expanded = false;  // its subfolders are queued
    std::unique_ptr<Folder> folder;
  };

  void Run();
  // Reads a folder, and the subfolders to read next.
  std::unique_ptr<Folder> Read(const std::string& hostPath, size_t dosLength, char* block,
                               std::vector<Child>& children) const;
  // Queues the subfolders of a node (under lock).
  void Expand(Node& node, std::vector<Child>& children);
  bool CanRead() const { return !queue_.empty() && unclaimed_ < kWindow && unclaimedEntries_ < kEntryBudget; }

  // A folder whose entries take this many bytes on the host holds thousands.
  static constexpr off_t kLargeFolder = 64 * 1024;

  const int64_t settledNs_;
  const HostClock now_;
  std::mutex mutex_;
  std::condition_variable work_;                 // a folder can be read, or stop
  std::condition_variable done_;                 // a read ended
  std::unordered_map<std::string, Node> nodes_;  // by host path
  std::map<QueueKey, std::string> queue_;        // host paths waiting their turn
  size_t unclaimed_ = 0, unclaimedEntries_ = 0;
  size_t reading_ = 0;
  uint64_t generation_ = 0;  // a new read-ahead drops the reads of the old
  bool stop_ = false;
  std::vector<std::thread> threads_;
  const int threadCount_;
};

}  // namespace volumes
