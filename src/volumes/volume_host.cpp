/*
 * Presents a host folder as a DOS drive. DOS paths are turned into host paths one part at a time
 * through names_, which keeps the short names given in each folder, and files are then read
 * through ordinary descriptors. Listings are kept by host path with the folder's state, and used
 * again while that state is the same and once the folder has been unchanged for a set time. An
 * optional reader fetches subfolders ahead; List takes over its results, and ReadAhead is meant to
 * follow List, whose listedFromHost_ it passes on.
 */
#include "volumes/volume_host.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace volumes {
namespace {

class HostFile final : public VolumeFile {
 public:
  HostFile(UniqueFd fd, uint32_t size) : fd_(std::move(fd)), size_(size) {}

  uint32_t Size() const override { return size_; }
  // pread may give fewer bytes than asked, so it is repeated until the count is met or the file
  // ends; a short got with Ok means the end. Position is widened to off_t before got is added, so
  // offsets near 4 GB do not wrap in 32 bits.
  VolumeStatus ReadAt(uint32_t position, void* buffer, uint16_t count, uint16_t& got) override {
    got = 0;
    while (got < count) {
      ssize_t n = ::pread(fd_.Get(), static_cast<char*>(buffer) + got, count - got, off_t(position) + got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return VolumeStatus::Critical(kCriticalReadFault);
      }
      if (n == 0) break;
      got = uint16_t(got + n);
    }
    return VolumeStatus::Ok();
  }

 private:
  UniqueFd fd_;
  uint32_t size_;
};

}  // namespace

VolumeStatus HostFolderError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return VolumeStatus::Error(kDosAccessDenied);
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return VolumeStatus::Error(kDosPathNotFound);
    case EMFILE:
    case ENFILE:
      return VolumeStatus::Error(kDosTooManyOpenFiles);
    default:
      return VolumeStatus::Critical(kCriticalReadFault);
  }
}

// Differs from HostFolderError where the last part of the path is the file itself: a missing name
// or a link loop is then "file not found" rather than "path not found". Codes not named here are
// answered as for folders.
VolumeStatus HostFileError(int error) {
  switch (error) {
    case ENOENT:
    case ELOOP:
      return VolumeStatus::Error(kDosFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
      return VolumeStatus::Error(kDosPathNotFound);
    default:
      return HostFolderError(error);
  }
}

HostFolderVolume::HostFolderVolume(std::string root, std::string_view label, int settledMs, int readAheadThreads,
                                   HostClock now)
    : root_(std::move(root)), settledNs_(int64_t(settledMs) * 1'000'000), now_(now), label_(DosLabel(label)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  // Trailing slashes go because paths are built by adding '/' and a name, and those strings are
  // the keys of names_ and listings_. "/" itself stays, and an empty root means the current
  // folder.
  if (root_.empty()) root_.push_back('.');
  // On one processor the reads would only take turns with DOS's own work.
  cpu_set_t cpus;
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) < 2) readAheadThreads = 0;
  if (readAheadThreads > 0) ahead_ = std::make_unique<HostReadAhead>(readAheadThreads, settledNs_, now_);
}

VolumeStatus HostFolderVolume::Probe() {
  struct stat st;
  if (::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return VolumeStatus::Critical(kCriticalReadFault);
  return VolumeStatus::Ok();
}

VolumeStatus HostFolderVolume::Label(std::string& label) {
  VolumeStatus probe = Probe();
  label = probe.IsOk() ? label_ : std::string{};
  return probe;
}

VolumeStatus HostFolderVolume::ReadFolder(const std::string& hostPath, HostListing& listing,
                                          std::vector<const std::string*>& shortNames, UniqueFd openFd) {
  UniqueFd dirFd = openFd ? std::move(openFd) : UniqueFd(::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd) return HostFolderError(errno);
  // One block serves all folder reads of this volume, made at the first of them, so two reads must
  // not overlap.
  if (!dirBlock_) dirBlock_ = std::make_unique_for_overwrite<char[]>(kHostDirBlock);
  const VolumeStatus status = ReadHostFolder(dirFd.Get(), dirBlock_.get(), listing);
  dirFd = UniqueFd();
  // Names are added to those the folder already has, and a failed read leaves them untouched.
  if (status.IsOk()) names_[hostPath].Add(listing.names, shortNames);
  return status;
}

// A null result has two meanings: with an Ok status the folder has no such name, otherwise it
// could not be read. A name not yet known causes one fresh read of the folder, so a file made
// since the last listing is found.
const std::string_view* HostFolderVolume::HostName(const std::string& hostPath, std::string_view dosName,
                                                   VolumeStatus& status) {
  status = VolumeStatus::Ok();
  if (auto it = names_.find(hostPath); it != names_.end())
    if (const std::string_view* host = it->second.HostOf(dosName)) return host;
  HostListing listing;
  std::vector<const std::string*> shortNames;
  status = ReadFolder(hostPath, listing, shortNames);
  if (!status.IsOk()) return nullptr;
  return names_[hostPath].HostOf(dosName);
}

// With root /srv/dos and a part SUB that stands for "sub", the result is /srv/dos/sub. Names
// already known are not checked on the disk, so a path may resolve though its folder is gone; the
// caller's stat or open finds that out.
VolumeStatus HostFolderVolume::Resolve(const DosPath& folder, std::string& hostPath) {
  hostPath = root_;
  for (const std::string& part : folder) {
    VolumeStatus status;
    const std::string_view* host = HostName(hostPath, part, status);
    if (!status.IsOk()) return status;
    if (!host) return VolumeStatus::Error(kDosPathNotFound);
    hostPath += '/';
    hostPath += *host;
  }
  return VolumeStatus::Ok();
}

VolumeStatus HostFolderVolume::List(const DosPath& folder, DirListing& entries) {
  static const DirListing kNone = std::make_shared<const std::vector<DirEntry>>();
  entries = kNone;
  listedFromHost_ = false;
  std::string hostPath;
  if (VolumeStatus s = Resolve(folder, hostPath); !s.IsOk()) return s;
  // The folder's state before it is read: a change during the read shows
  // as a different state next time. A folder with no listing kept is read
  // in any case: it is opened first and its state taken from the open folder.
  // One read ahead counts as kept once it is known to be settled.
  std::unique_ptr<HostReadAhead::Folder> ahead = ahead_ ? ahead_->Take(hostPath) : nullptr;
  if (ahead && ahead->settled && !listings_.count(hostPath)) {
    // try_emplace leaves its argument alone when the key exists, so ahead->names is moved from
    // just when the folder is new here.
    auto [it, fresh] = names_.try_emplace(hostPath, std::move(ahead->names));
    // A folder DOS has seen before keeps the short names it gave then.
    if (!fresh) {
      it->second.Add(ahead->listing.names, ahead->shortNames);
      // The flag is true because only folders below a listed one are read ahead, never the root;
      // the direct read below passes !folder.empty() for the same purpose.
      ahead->entries = DosEntries(ahead->listing, ahead->shortNames, true);
    }
    // Not yet the answer: the state is compared with the disk below like that of any kept listing,
    // so a folder changed since it was read ahead is read again.
    listings_[hostPath] = {ahead->state, std::move(ahead->entries)};
  }
  struct stat st {};
  UniqueFd openFd;
  bool known;
  if (listings_.count(hostPath)) {
    // A kept listing costs one stat and no open. If the stat fails, known is false and ReadFolder
    // below opens the path itself and reports the error.
    known = ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } else {
    openFd = UniqueFd(::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!openFd) return HostFolderError(errno);
    known = ::fstat(openFd.Get(), &st) == 0;
  }
  const HostFolderState state = HostFolderState::Of(st);
  if (known) {
    auto it = listings_.find(hostPath);
    if (it != listings_.end() && it->second.state == state) {
      entries = it->second.entries;
      return VolumeStatus::Ok();
    }
  }
  HostListing read;
  std::vector<const std::string*> shortNames;
  if (VolumeStatus s = ReadFolder(hostPath, read, shortNames, std::move(openFd)); !s.IsOk()) return s;
  entries = DosEntries(read, shortNames, !folder.empty());
  listedFromHost_ = true;
  // The margin stays well above any timestamp granularity.
  if (known && now_() - std::max(state.mtimeNs, state.ctimeNs) > settledNs_) {
    listings_[hostPath] = {state, entries};
  } else {
    listings_.erase(hostPath);
  }
  return VolumeStatus::Ok();
}

// Queues the subfolders of a folder just listed. It is a help only, so whatever fails here ends it
// silently and the folders are read when DOS asks for them.
void HostFolderVolume::ReadAhead(const DosPath& folder) {
  std::string hostPath;
  if (!ahead_ || !Resolve(folder, hostPath).IsOk() || !ahead_->Wants(hostPath, listedFromHost_)) return;
  // Only below a listing that is kept: one still changing is read again.
  auto listing = listings_.find(hostPath);
  auto names = names_.find(hostPath);
  if (listing == listings_.end() || names == names_.end()) return;
  size_t dosLength = 0;
  // Each part counts with one separator: A and SUB give 2 + 4 = 6, and a child DATA makes 11, the
  // length held against kMaxDosFolderPath.
  for (const std::string& part : folder) dosLength += part.size() + 1;
  std::vector<HostReadAhead::Child> children;
  for (const DirEntry& e : *listing->second.entries) {
    const size_t length = dosLength + e.name.Size() + 1;
    if (!(e.attributes & kAttrDirectory) || e.name[0] == '.' || length > kMaxDosFolderPath) continue;
    const std::string_view* host = names->second.HostOf(e.name);
    if (!host) continue;
    std::string child = hostPath;
    child += '/';
    child += *host;
    const bool large = HostReadAhead::IsLargeFolder(AT_FDCWD, child.c_str());
    children.push_back({std::move(child), length, large});
  }
  ahead_->Below(hostPath, dosLength, std::move(children));
}

void HostFolderVolume::WaitForReadAhead() {
  if (ahead_) ahead_->WaitIdle();
}

VolumeStatus HostFolderVolume::Open(const DosPath& folder, std::string_view name, std::unique_ptr<VolumeFile>& file) {
  file.reset();
  std::string hostPath;
  if (VolumeStatus s = Resolve(folder, hostPath); !s.IsOk()) return s;
  VolumeStatus status;
  const std::string_view* host = HostName(hostPath, name, status);
  if (!status.IsOk()) return status;
  if (!host) return VolumeStatus::Error(kDosFileNotFound);
  std::string path = hostPath;
  path += '/';
  path += *host;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the check on the
  // open descriptor then refuses whatever is not a regular file, folders included.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return HostFileError(errno);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return VolumeStatus::Error(kDosAccessDenied);
  // DOS sizes have 32 bits, so a 5 GB file is shown as 4,294,967,295 bytes.
  uint32_t size = st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size);
  file = std::make_unique<HostFile>(std::move(fd), size);
  return VolumeStatus::Ok();
}

}  // namespace volumes
