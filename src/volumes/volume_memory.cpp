/*
 * Answers volume calls from a tree of nodes that the Add methods build and a table of faults keyed
 * by path. Split and Key bring paths given as text, and file names, to capitals, while folders
 * arriving as a DosPath are matched as they stand. List and Open consult the fault table from the
 * root downwards before they look into the tree, so a fault can answer for a path that has no
 * node.
 */
#include "volumes/volume_memory.h"

#include <algorithm>
#include <cstring>

#include "volumes/short_names.h"

namespace volumes {
namespace {

// Empty parts are dropped, so leading, doubled and trailing backslashes do not matter:
// "\pics\a.gif" gives PICS and A.GIF, and "\" gives no parts, which stands for the root.
DosPath Split(std::string_view path) {
  DosPath parts;
  std::string up = UpperAscii(path);
  size_t i = 0;
  while (i < up.size()) {
    size_t j = up.find('\\', i);
    if (j == std::string::npos) j = up.size();
    if (j > i) parts.push_back(up.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

class MemoryFile final : public VolumeFile {
 public:
  // Open passes a copy of the node's content, so an open file keeps its bytes when the tree
  // changes later.
  explicit MemoryFile(std::string content) : content_(std::move(content)) {}
  uint32_t Size() const override { return uint32_t(content_.size()); }
  VolumeStatus ReadAt(uint32_t position, void* buffer, uint16_t count, uint16_t& got) override {
    got = 0;
    if (position < content_.size()) {
      // The minimum is taken in size_t and cannot exceed count, so the narrowing loses nothing: 10
      // bytes read at position 8 with count 4 give 2. At or past the end the read succeeds with 0
      // bytes.
      got = uint16_t(std::min<size_t>(count, content_.size() - position));
      std::memcpy(buffer, content_.data() + position, got);
    }
    return VolumeStatus::Ok();
  }

 private:
  std::string content_;
};

}  // namespace

MemoryVolume::MemoryVolume() { root_.attributes = kAttrDirectory; }

MemoryVolume::Node* MemoryVolume::Node::Child(std::string_view n) const {
  for (const auto& c : children)
    if (c->name == n) return c.get();
  return nullptr;
}

std::string MemoryVolume::Key(const DosPath& folder, std::string_view name) {
  std::string key;
  for (const std::string& p : folder) key.append(1, '\\').append(p);
  if (!name.empty()) key.append(1, '\\').append(UpperAscii(name));
  if (key.empty()) key.push_back('\\');
  return key;
}

// Walks down from the root, creating missing parts as folders. An existing node is reused, so
// adding a path again replaces its attributes but keeps its children.
MemoryVolume::Node* MemoryVolume::Make(std::string_view path, uint8_t attributes, bool directory) {
  DosPath parts = Split(path);
  Node* node = &root_;
  for (size_t i = 0; i < parts.size(); ++i) {
    Node* child = node->Child(parts[i]);
    if (!child) {
      node->children.push_back(std::make_unique<Node>());
      child = node->children.back().get();
      child->name = parts[i];
      child->attributes = kAttrDirectory;
    }
    node = child;
  }
  // Only the last part takes the caller's attributes; this also clears the folder bit it was
  // created with when it is a file.
  node->attributes = directory ? uint8_t(attributes | kAttrDirectory) : attributes;
  return node;
}

MemoryVolume& MemoryVolume::AddDir(std::string_view path, uint8_t attributes) {
  Make(path, attributes, true);
  return *this;
}

MemoryVolume& MemoryVolume::AddFile(std::string_view path, std::string_view content, uint8_t attributes) {
  Make(path, attributes, false)->content = std::string(content);
  return *this;
}

MemoryVolume& MemoryVolume::SetLabel(std::string_view text) {
  label_ = DosLabel(text);
  return *this;
}

MemoryVolume& MemoryVolume::Fail(std::string_view path, VolumeStatus status, int times) {
  faults_[Key(Split(path))] = {status, times};
  return *this;
}

bool MemoryVolume::Faulted(const std::string& key, VolumeStatus& status) {
  auto it = faults_.find(key);
  // A count that has run down to 0 stays in the table but no longer fires; a negative one is never
  // decremented. A fault with times 2 thus answers twice.
  if (it == faults_.end() || it->second.times == 0) return false;
  if (it->second.times > 0) --it->second.times;
  status = it->second.status;
  return true;
}

MemoryVolume::Node* MemoryVolume::Find(const DosPath& folder) const {
  const Node* node = &root_;
  for (const std::string& p : folder) {
    node = node->Child(p);
    if (!node || !(node->attributes & kAttrDirectory)) return nullptr;
  }
  return const_cast<Node*>(node);
}

VolumeStatus MemoryVolume::Probe() {
  VolumeStatus s;
  return Faulted("\\", s) ? s : VolumeStatus::Ok();
}

VolumeStatus MemoryVolume::Label(std::string& label) {
  label.clear();
  // Probing here uses up one count of a root fault, just as a direct Probe does.
  if (VolumeStatus s = Probe(); !s.IsOk()) return s;
  label = label_;
  return VolumeStatus::Ok();
}

VolumeStatus MemoryVolume::List(const DosPath& folder, DirListing& listing) {
  auto made = std::make_shared<std::vector<DirEntry>>();
  // Handed over before any check, so the caller holds an empty listing on failure.
  listing = made;
  std::vector<DirEntry>& entries = *made;
  // Runs ahead of the fault checks and the walk, so entries and faults it adds already affect this
  // listing.
  if (beforeList) beforeList(*this, folder);
  ++listings;
  VolumeStatus s;
  if (Faulted("\\", s)) return s;
  // A fault on a folder on the way shows when DOS walks through it.
  for (size_t i = 1; i <= folder.size(); ++i)
    if (Faulted(Key(DosPath(folder.begin(), folder.begin() + long(i))), s)) return s;
  const Node* node = Find(folder);
  if (!node) return VolumeStatus::Error(kDosPathNotFound);
  if (!folder.empty()) {
    entries.push_back({".", kAttrDirectory, 0});
    entries.push_back({"..", kAttrDirectory, 0});
  }
  for (const auto& c : node->children) entries.push_back({c->name, c->attributes, uint32_t(c->content.size())});
  return VolumeStatus::Ok();
}

VolumeStatus MemoryVolume::Open(const DosPath& folder, std::string_view name, std::unique_ptr<VolumeFile>& file) {
  file.reset();
  VolumeStatus s;
  if (Faulted("\\", s)) return s;
  for (size_t i = 1; i <= folder.size(); ++i)
    if (Faulted(Key(DosPath(folder.begin(), folder.begin() + long(i))), s)) return s;
  // Checked after the folders above, so a fault there answers first and leaves this one's count
  // untouched.
  if (Faulted(Key(folder, name), s)) return s;
  const Node* dir = Find(folder);
  if (!dir) return VolumeStatus::Error(kDosPathNotFound);
  const Node* node = dir->Child(UpperAscii(name));
  if (!node) return VolumeStatus::Error(kDosFileNotFound);
  if (node->attributes & (kAttrDirectory | kAttrLabel)) return VolumeStatus::Error(kDosAccessDenied);
  file = std::make_unique<MemoryFile>(node->content);
  return VolumeStatus::Ok();
}

}  // namespace volumes
