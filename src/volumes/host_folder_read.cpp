#include "volumes/host_folder_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "volumes/short_names.h"
#include "volumes/unique_fd.h"

namespace volumes {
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
      size_t k = NameHash(names[i]) & mask;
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
    for (size_t k = NameHash(t) & mask; slots[k]; k = (k + 1) & mask) {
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

VolumeStatus ReadHostFolder(int dirFd, char* block, HostListing& listing) {
  listing.text.clear();
  listing.free = nullptr;
  listing.room = 0;
  listing.names.clear();
  listing.attributes.clear();
  // Text blocks grow from 4 KB (more than any host name) to 64 KB, so that
  // small folders stay small while they are kept.
  constexpr size_t kFirstTextBlock = 4 * 1024, kLastTextBlock = 64 * 1024;
  // The entries come in blocks straight from getdents64, as readdir gets
  // them, without its per-entry call.
  std::vector<uint32_t> links;  // entries that are symbolic links
  ssize_t got = 0, at = 0;
  for (;;) {
    if (at >= got) {
      got = ::getdents64(dirFd, block, kHostDirBlock);
      if (got < 0 && errno == EINTR) {
        got = 0;
        continue;
      }
      if (got < 0) return VolumeStatus::Critical(kCriticalReadFault);
      if (got == 0) break;
      at = 0;
    }
    const auto* e = reinterpret_cast<const dirent64*>(block + at);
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
      listing.room = std::max(std::min(kLastTextBlock, kFirstTextBlock << listing.text.size()), length + 1);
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
  return VolumeStatus::Ok();
}

HostFolderState HostFolderState::Of(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

int64_t HostNowNs() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

DirListing DosEntries(const HostListing& read, const std::vector<const std::string*>& shortNames, bool subfolder) {
  const size_t dots = subfolder ? 2 : 0;
  auto made = std::make_shared<std::vector<DirEntry>>(read.names.size() + dots);
  if (dots) {
    (*made)[0] = {".", kAttrDirectory, 0};
    (*made)[1] = {"..", kAttrDirectory, 0};
  }
  for (size_t i = 0; i < read.names.size(); ++i) {
    DirEntry& e = (*made)[dots + i];
    e.name = *shortNames[i];
    e.attributes = read.attributes[i];
  }
  return made;
}

bool HostReadAhead::IsLargeFolder(int dirFd, const char* name) {
  struct stat st;
  return ::fstatat(dirFd, name, &st, 0) == 0 && st.st_size >= kLargeFolder;
}

HostReadAhead::HostReadAhead(int threads, int64_t settledNs, HostClock now)
    : settledNs_(settledNs), now_(now), threadCount_(threads) {}

HostReadAhead::~HostReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool HostReadAhead::Wants(const std::string& hostPath, bool readNow) {
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(hostPath);
  return it == nodes_.end() ? readNow : !it->second.expanded;
}

void HostReadAhead::Below(const std::string& hostPath, size_t dosLength, std::vector<Child> children) {
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(hostPath);
  if (it == nodes_.end()) {
    // A walk from somewhere else: what is left of the last is of no use.
    ++generation_;
    nodes_.clear();
    queue_.clear();
    unclaimed_ = unclaimedEntries_ = 0;
    it = nodes_.try_emplace(hostPath).first;
    it->second.state = State::kTaken;
    it->second.dosLength = dosLength;
  }
  if (it->second.expanded) return;
  Expand(it->second, children);
  // The threads start with the first read-ahead; one that cannot be had
  // leaves its share to the others, or to DOS.
  while (int(threads_.size()) < threadCount_) {
    try {
      threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  work_.notify_all();
}

void HostReadAhead::Expand(Node& node, std::vector<Child>& children) {
  node.expanded = true;
  for (size_t i = 0; i < children.size(); ++i) {
    auto [child, fresh] = nodes_.try_emplace(std::move(children[i].hostPath));
    if (!fresh) continue;
    child->second.key = {!children[i].large, node.key.second};
    child->second.key.second.push_back(uint32_t(i));
    child->second.dosLength = children[i].dosLength;
    queue_.emplace(child->second.key, child->first);
  }
}

std::unique_ptr<HostReadAhead::Folder> HostReadAhead::Take(const std::string& hostPath) {
  std::unique_lock lock(mutex_);
  auto it = nodes_.find(hostPath);
  if (it == nodes_.end()) return nullptr;
  if (it->second.state == State::kQueued) {
    queue_.erase(it->second.key);
    it->second.state = State::kTaken;
    return nullptr;
  }
  // The node stays where it is while the threads add others.
  Node& node = it->second;
  done_.wait(lock, [&] { return node.state != State::kReading; });
  if (node.state != State::kDone) return nullptr;
  node.state = State::kTaken;
  std::unique_ptr<Folder> folder = std::move(node.folder);
  // A thread held back by the window may go on now.
  const bool held = !queue_.empty() && !CanRead();
  --unclaimed_;
  unclaimedEntries_ -= folder ? folder->listing.names.size() : 0;
  if (held && CanRead()) work_.notify_all();
  return folder;
}

void HostReadAhead::WaitIdle() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return reading_ == 0 && (!CanRead() || threads_.empty()); });
}

void HostReadAhead::Run() {
  auto block = std::make_unique_for_overwrite<char[]>(kHostDirBlock);
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stop_ || CanRead(); });
    if (stop_) return;
    // The folder that comes first in the walk.
    auto first = queue_.begin();
    const std::string hostPath = std::move(first->second);
    queue_.erase(first);
    const uint64_t generation = generation_;
    nodes_.at(hostPath).state = State::kReading;
    ++unclaimed_;
    ++reading_;
    const size_t dosLength = nodes_.at(hostPath).dosLength;
    lock.unlock();
    std::vector<Child> children;
    std::unique_ptr<Folder> folder = Read(hostPath, dosLength, block.get(), children);
    lock.lock();
    --reading_;
    auto it = generation_ == generation ? nodes_.find(hostPath) : nodes_.end();
    if (it != nodes_.end()) {
      Node& node = it->second;
      node.state = State::kDone;
      if (folder) unclaimedEntries_ += folder->listing.names.size();
      const size_t waiting = queue_.size();
      if (!node.expanded) Expand(node, children);
      node.folder = std::move(folder);
      if (queue_.size() > waiting && CanRead()) work_.notify_all();
    }
    done_.notify_all();
  }
}

std::unique_ptr<HostReadAhead::Folder> HostReadAhead::Read(const std::string& hostPath, size_t dosLength, char* block,
                                                           std::vector<Child>& children) const {
  const UniqueFd dirFd(::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd) return nullptr;
  auto folder = std::make_unique<Folder>();
  struct stat st;
  if (::fstat(dirFd.Get(), &st) != 0 || !ReadHostFolder(dirFd.Get(), block, folder->listing).IsOk()) return nullptr;
  const HostListing& listing = folder->listing;
  folder->state = HostFolderState::Of(st);
  folder->settled = now_() - std::max(folder->state.mtimeNs, folder->state.ctimeNs) > settledNs_;
  folder->names.Add(listing.names, folder->shortNames);
  folder->entries = DosEntries(listing, folder->shortNames, true);
  // Only below a listing that DOS can keep: one still changing is read again.
  for (size_t i = 0; folder->settled && i < listing.names.size(); ++i) {
    const std::string& dosName = *folder->shortNames[i];
    const size_t length = dosLength + dosName.size() + 1;
    if (!(listing.attributes[i] & kAttrDirectory) || dosName[0] == '.' || length > kMaxDosFolderPath) continue;
    std::string child = hostPath;
    child += '/';
    child += listing.names[i];
    children.push_back({std::move(child), length, IsLargeFolder(dirFd.Get(), listing.names[i].data())});
  }
  return folder;
}

}  // namespace volumes
