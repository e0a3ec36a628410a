#include "machine/volume_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

namespace machine {
namespace {

class HostFile final : public VolumeFile {
 public:
  HostFile(int fd, uint32_t size) : fd_(fd), size_(size) {}
  ~HostFile() override { ::close(fd_); }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  uint32_t Size() const override { return size_; }
  VolumeStatus ReadAt(uint32_t position, void* buffer, uint16_t count, uint16_t& got) override {
    got = 0;
    while (got < count) {
      ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + got, count - got, off_t(position) + got);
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
  int fd_;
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

HostFolderVolume::HostFolderVolume(std::string root, std::string_view label, int settledMs)
    : root_(std::move(root)), settledNs_(int64_t(settledMs) * 1'000'000), label_(DosLabel(label)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  if (root_.empty()) root_.push_back('.');
}

VolumeStatus HostFolderVolume::Probe() {
  struct stat st;
  if (::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return VolumeStatus::Critical(kCriticalReadFault);
  return VolumeStatus::Ok();
}

VolumeStatus HostFolderVolume::Label(std::string& label) {
  VolumeStatus probe = Probe();
  label = probe.ok() ? label_ : std::string{};
  return probe;
}

namespace {

// An attribute byte no entry has: a link whose target is not known yet.
constexpr uint8_t kUnresolved = 0xFF;

// The attribute of what a name of the folder leads to, following links:
// file, folder, or false when it leads nowhere, loops, or is neither.
bool FollowedAttribute(int dirFd, const char* name, uint8_t& attributes) {
  struct stat st;
  if (::fstatat(dirFd, name, &st, 0) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    attributes = kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attributes = kAttrArchive;
  } else {
    return false;
  }
  return true;
}

// A quick hash of a name for the link lookup: its length and its first and
// last eight bytes.
size_t QuickHash(std::string_view s) {
  uint64_t a = 0, b = 0;
  if (s.size() >= 8) {
    std::memcpy(&a, s.data(), 8);
    std::memcpy(&b, s.data() + s.size() - 8, 8);
  } else {
    for (char c : s) a = a << 8 | uint8_t(c);
  }
  uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull) ^ s.size()) * 0xFF51AFD7ED558CCDull;
  return size_t(h ^ (h >> 29));
}

// Gives the links of a listing their attributes, or kUnresolved for those
// that lead nowhere. A link to a name of the same folder (most links of a
// man page folder) takes the kind that the listing gives that name, when
// the listing knows it: one readlink instead of a path walk to the target.
void ResolveLinks(int dirFd, const std::vector<std::string_view>& names, std::vector<uint8_t>& attributes,
                  const std::vector<uint32_t>& links) {
  std::vector<uint32_t> slots;  // entry + 1 by name hash; 0: free
  size_t mask = 0;
  if (links.size() >= 32) {
    size_t capacity = 16;
    while (capacity < 2 * names.size()) capacity *= 2;
    slots.assign(capacity, 0);
    mask = capacity - 1;
    for (size_t i = 0; i < names.size(); ++i) {
      size_t k = QuickHash(names[i]) & mask;
      while (slots[k]) k = (k + 1) & mask;
      slots[k] = uint32_t(i + 1);
    }
  }
  auto sameFolderTarget = [&](uint32_t link, uint8_t& found) {
    char target[256];
    const ssize_t n = ::readlinkat(dirFd, names[link].data(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target) return false;
    const std::string_view t(target, size_t(n));
    if (t.find('/') != std::string_view::npos || t == "." || t == "..") return false;
    for (size_t k = QuickHash(t) & mask; slots[k]; k = (k + 1) & mask) {
      const uint32_t e = slots[k] - 1;
      if (names[e] != t) continue;
      if (attributes[e] == kUnresolved) return false;  // a link to a link
      found = attributes[e] & kAttrDirectory ? kAttrDirectory : kAttrArchive;
      return true;
    }
    return false;
  };
  // The attributes stay as the listing gave them until every link is done,
  // so that the links can be followed side by side.
  std::vector<uint8_t> kinds(links.size(), kUnresolved);
  auto resolve = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const uint32_t link = links[i];
      uint8_t kind = 0;
      if (!(mask && sameFolderTarget(link, kind)) && !FollowedAttribute(dirFd, names[link].data(), kind)) continue;
      if (names[link][0] == '.') kind |= kAttrHidden;
      kinds[i] = kind;
    }
  };
  // A folder of many links (a man page section) shares them out among a
  // few threads: each link costs a system call.
  constexpr size_t kLinksPerThread = 256;
  constexpr size_t kMaxThreads = 4;
  const size_t parts = std::min(kMaxThreads, links.size() / kLinksPerThread);
  std::vector<std::thread> helpers;
  size_t done = 0;  // links[0, done) are given out
  if (parts > 1) {
    const size_t share = links.size() / parts;
    for (size_t p = 1; p < parts; ++p, done += share) {
      try {
        helpers.emplace_back(resolve, done, done + share);
      } catch (const std::system_error&) {
        break;  // no thread to be had: this thread does the rest
      }
    }
  }
  resolve(done, links.size());
  for (std::thread& t : helpers) t.join();
  for (size_t i = 0; i < links.size(); ++i) attributes[links[i]] = kinds[i];
}

}  // namespace

VolumeStatus HostFolderVolume::ReadFolder(const std::string& hostPath, HostListing& listing, int openFd) {
  listing.text.clear();
  listing.free = nullptr;
  listing.room = 0;
  listing.names.clear();
  listing.attributes.clear();
  constexpr size_t kTextBlock = 64 * 1024;  // more than any host name
  const int dirFd = openFd >= 0 ? openFd : ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return HostFolderError(errno);
  // The entries come in blocks straight from getdents64, as readdir gets
  // them, without its per-entry call.
  constexpr size_t kDirBlock = 64 * 1024;
  if (!dirBlock_) dirBlock_ = std::make_unique_for_overwrite<char[]>(kDirBlock);
  std::vector<uint32_t> links;  // entries that are symbolic links
  ssize_t got = 0, at = 0;
  for (;;) {
    if (at >= got) {
      got = ::getdents64(dirFd, dirBlock_.get(), kDirBlock);
      if (got < 0 && errno == EINTR) {
        got = 0;
        continue;
      }
      if (got < 0) {
        ::close(dirFd);
        return VolumeStatus::Critical(kCriticalReadFault);
      }
      if (got == 0) break;
      at = 0;
    }
    const auto* e = reinterpret_cast<const dirent64*>(dirBlock_.get() + at);
    at += e->d_reclen;
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    uint8_t attributes;
    if (e->d_type == DT_DIR) {
      attributes = kAttrDirectory;
    } else if (e->d_type == DT_REG) {
      attributes = kAttrArchive;
    } else if (e->d_type == DT_LNK) {
      // Followed once the whole folder is listed.
      attributes = kUnresolved;
    } else if (e->d_type == DT_UNKNOWN) {
      // One that leads nowhere or loops is left out.
      if (!FollowedAttribute(dirFd, name, attributes)) continue;
    } else {
      continue;  // devices, pipes and sockets are not files to DOS
    }
    if (name[0] == '.' && attributes != kUnresolved) attributes |= kAttrHidden;
    size_t length = std::strlen(name);
    // Room for the name and its terminating zero, which readlinkat and
    // fstatat need.
    if (listing.room < length + 1) {
      listing.room = std::max(kTextBlock, length + 1);
      listing.text.push_back(std::make_unique_for_overwrite<char[]>(listing.room));
      listing.free = listing.text.back().get();
    }
    std::memcpy(listing.free, name, length + 1);
    if (attributes == kUnresolved) links.push_back(uint32_t(listing.names.size()));
    listing.names.emplace_back(listing.free, length);
    listing.free += length + 1;
    listing.room -= length + 1;
    listing.attributes.push_back(attributes);
  }
  if (!links.empty()) {
    ResolveLinks(dirFd, listing.names, listing.attributes, links);
    // The links that lead nowhere are left out.
    size_t kept = 0;
    for (size_t i = 0; i < listing.names.size(); ++i) {
      if (listing.attributes[i] == kUnresolved) continue;
      listing.names[kept] = listing.names[i];
      listing.attributes[kept++] = listing.attributes[i];
    }
    listing.names.resize(kept);
    listing.attributes.resize(kept);
  }
  ::close(dirFd);
  names_[hostPath].Add(listing.names, listing.shortNames);
  return VolumeStatus::Ok();
}

const std::string_view* HostFolderVolume::HostName(const std::string& hostPath, std::string_view dosName,
                                                   VolumeStatus& status) {
  status = VolumeStatus::Ok();
  if (auto it = names_.find(hostPath); it != names_.end())
    if (const std::string_view* host = it->second.HostOf(dosName)) return host;
  HostListing listing;
  status = ReadFolder(hostPath, listing);
  if (!status.ok()) return nullptr;
  return names_[hostPath].HostOf(dosName);
}

VolumeStatus HostFolderVolume::Resolve(const DosPath& folder, std::string& hostPath) {
  hostPath = root_;
  for (const std::string& part : folder) {
    VolumeStatus status;
    const std::string_view* host = HostName(hostPath, part, status);
    if (!status.ok()) return status;
    if (!host) return VolumeStatus::Error(kDosPathNotFound);
    hostPath += '/';
    hostPath += *host;
  }
  return VolumeStatus::Ok();
}

VolumeStatus HostFolderVolume::List(const DosPath& folder, DirListing& entries) {
  static const DirListing kNone = std::make_shared<const std::vector<DirEntry>>();
  entries = kNone;
  std::string hostPath;
  if (VolumeStatus s = Resolve(folder, hostPath); !s.ok()) return s;
  // The folder's state before it is read: a change during the read shows
  // as a different state next time. A folder with no listing kept is read
  // in any case: it is opened first and its state taken from the open folder.
  struct stat st {};
  int openFd = -1;
  bool known;
  if (listings_.count(hostPath)) {
    known = ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } else {
    openFd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (openFd < 0) return HostFolderError(errno);
    known = ::fstat(openFd, &st) == 0;
  }
  int64_t mtimeNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  int64_t ctimeNs = int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  if (known) {
    auto it = listings_.find(hostPath);
    if (it != listings_.end() && it->second.device == uint64_t(st.st_dev) &&
        it->second.inode == uint64_t(st.st_ino) && it->second.mtimeNs == mtimeNs && it->second.ctimeNs == ctimeNs) {
      entries = it->second.entries;
      return VolumeStatus::Ok();
    }
  }
  HostListing read;
  if (VolumeStatus s = ReadFolder(hostPath, read, openFd); !s.ok()) return s;
  const size_t dots = folder.empty() ? 0 : 2;
  auto made = std::make_shared<std::vector<DirEntry>>(read.names.size() + dots);
  if (dots) {
    (*made)[0] = {".", kAttrDirectory, 0};
    (*made)[1] = {"..", kAttrDirectory, 0};
  }
  for (size_t i = 0; i < read.names.size(); ++i) {
    DirEntry& e = (*made)[dots + i];
    e.name = *read.shortNames[i];
    e.attributes = read.attributes[i];
  }
  entries = made;
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t nowNs = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  // The margin stays well above any timestamp granularity.
  if (known && nowNs - std::max(mtimeNs, ctimeNs) > settledNs_) {
    listings_[hostPath] = {uint64_t(st.st_dev), uint64_t(st.st_ino), mtimeNs, ctimeNs, entries};
  } else {
    listings_.erase(hostPath);
  }
  return VolumeStatus::Ok();
}

VolumeStatus HostFolderVolume::Open(const DosPath& folder, std::string_view name,
                                    std::unique_ptr<VolumeFile>& file) {
  file.reset();
  std::string hostPath;
  if (VolumeStatus s = Resolve(folder, hostPath); !s.ok()) return s;
  VolumeStatus status;
  const std::string_view* host = HostName(hostPath, name, status);
  if (!status.ok()) return status;
  if (!host) return VolumeStatus::Error(kDosFileNotFound);
  std::string path = hostPath;
  path += '/';
  path += *host;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return HostFileError(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return VolumeStatus::Error(kDosAccessDenied);
  }
  uint32_t size = st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size);
  file = std::make_unique<HostFile>(fd, size);
  return VolumeStatus::Ok();
}

}  // namespace machine
