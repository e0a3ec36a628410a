#include "volumes/stored_tree.h"

#include <algorithm>

#include "volumes/short_names.h"

namespace volumes {

namespace {

// The next part of a stored path that names something (empty and "." parts
// are skipped), taken off its front; empty at the end.
std::string_view NextPart(std::string_view& path) {
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (!part.empty() && part != ".") return part;
  }
  return {};
}

}  // namespace

StoredTree::StoredTree() { root_.attributes = kAttrDirectory; }

StoredTree::Node* StoredTree::NewNode() {
  if (blockRoom_ == 0) {
    // Blocks grow with the tree, so a small archive stays small.
    blockSize_ = std::min<size_t>(std::max<size_t>(made_, 16), 4096);
    blocks_.push_back(std::make_unique<Node[]>(blockSize_));
    blockRoom_ = blockSize_;
  }
  Node* node = blocks_.back().get() + (blockSize_ - blockRoom_);
  --blockRoom_;
  ++made_;
  return node;
}

uint64_t StoredTree::ChildHash(const Node& folder, std::string_view name) {
  return NameHash(name) ^ (uint64_t(uintptr_t(&folder)) * 0x9E3779B97F4A7C15ull);
}

StoredTree::Node* StoredTree::FindChild(const Node& folder, std::string_view name, uint32_t tag) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = tag & mask; slots_[i].node != 0; i = (i + 1) & mask) {
    if (slots_[i].tag != tag) continue;
    Node* n = nodes_[slots_[i].node - 1];
    if (n->parent == &folder && n->name == name) return n;
  }
  return nullptr;
}

void StoredTree::Index(uint32_t number, uint32_t tag) {
  // At most half full: probe runs stay short.
  if ((nodes_.size() + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(std::max<size_t>(slots_.size() * 2, 64));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.node == 0) continue;
      size_t i = s.tag & mask;
      while (slots_[i].node != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = tag & mask;
  while (slots_[i].node != 0) i = (i + 1) & mask;
  slots_[i] = {tag, number + 1};
}

StoredTree::Node* StoredTree::AddChild(Node& folder, std::string_view name, bool directory) {
  const uint32_t tag = uint32_t(ChildHash(folder, name));
  if (Node* known = FindChild(folder, name, tag)) {
    bool isDirectory = (known->attributes & kAttrDirectory) != 0;
    return isDirectory == directory ? known : nullptr;
  }
  if ((directory && folder.depth >= kMaxDepth) || made_ >= kMaxEntries) {
    cut_ = true;
    return nullptr;
  }
  Node* made = NewNode();
  made->name = std::string(name);
  made->attributes = directory ? kAttrDirectory : kAttrArchive;
  made->depth = folder.depth + 1;
  made->parent = &folder;
  folder.children.push_back(made);
  Index(uint32_t(nodes_.size()), tag);
  nodes_.push_back(made);
  return made;
}

StoredTree::Node* StoredTree::AddPath(std::string_view path, bool directory) {
  // The folder of the path added before, when this one names an entry of
  // the same folder.
  const size_t slash = path.rfind('/');
  if (lastFolder_ && slash != std::string_view::npos && path.substr(0, slash) == lastFolderPath_) {
    std::string_view leaf = path.substr(slash + 1);
    if (!leaf.empty() && leaf != ".") return AddChild(*lastFolder_, leaf, directory);
  }
  // Part by part, without a list of the parts: a path may have very many.
  std::string_view rest = path;
  std::string_view part = NextPart(rest);
  if (part.empty()) return nullptr;
  Node* at = &root_;
  Node* folder = nullptr;
  while (at && !part.empty()) {
    std::string_view next = NextPart(rest);
    folder = at;
    at = AddChild(*at, part, !next.empty() || directory);
    part = next;
  }
  // Kept when the last part stands after the last slash, as in the paths
  // that the shortcut above takes.
  lastFolder_ = nullptr;
  if (at && slash != std::string_view::npos && at->name == path.substr(slash + 1)) {
    lastFolderPath_.assign(path.substr(0, slash));
    lastFolder_ = folder;
  }
  return at;
}

void StoredTree::Finish() {
  std::vector<Slot>().swap(slots_);  // their memory too
  std::vector<Node*>().swap(nodes_);
  lastFolder_ = nullptr;
  std::vector<Node*> folders{&root_};
  std::vector<std::string_view> names;
  std::vector<const std::string*> shortNames;
  while (!folders.empty()) {
    Node* folder = folders.back();
    folders.pop_back();
    names.clear();
    for (const auto& child : folder->children) names.push_back(child->name);
    ShortNames table;
    table.Add(names, shortNames);
    folder->byDosName.clear();
    for (size_t i = 0; i < folder->children.size(); ++i) {
      Node* child = folder->children[i];
      child->dosName = *shortNames[i];
      folder->byDosName.push_back(child);
      if (child->attributes & kAttrDirectory) folders.push_back(child);
    }
    std::sort(folder->byDosName.begin(), folder->byDosName.end(),
              [](const Node* a, const Node* b) { return a->dosName < b->dosName; });
  }
}

StoredTree::Node* StoredTree::ChildByDosName(const Node& folder, std::string_view name) {
  auto it = std::lower_bound(folder.byDosName.begin(), folder.byDosName.end(), name,
                             [](const Node* n, std::string_view v) { return n->dosName < v; });
  return it != folder.byDosName.end() && (*it)->dosName == name ? *it : nullptr;
}

VolumeStatus StoredTree::Folder(const DosPath& folder, Node*& node) {
  node = &root_;
  for (const std::string& part : folder) {
    if (node->unreadable) return VolumeStatus::Critical(kCriticalReadFault);
    Node* child = ChildByDosName(*node, part);
    if (!child || !(child->attributes & kAttrDirectory)) return VolumeStatus::Error(kDosPathNotFound);
    node = child;
  }
  if (node->unreadable) return VolumeStatus::Critical(kCriticalReadFault);
  return VolumeStatus::Ok();
}

VolumeStatus StoredTree::List(const DosPath& folder, DirListing& entries) {
  static const DirListing kNone = std::make_shared<const std::vector<DirEntry>>();
  entries = kNone;
  Node* node;
  if (VolumeStatus s = Folder(folder, node); !s.IsOk()) return s;
  if (!node->listing) {
    auto made = std::make_shared<std::vector<DirEntry>>();
    made->reserve(node->children.size() + 2);
    if (node != &root_) {
      made->push_back({".", kAttrDirectory, 0});
      made->push_back({"..", kAttrDirectory, 0});
    }
    for (const auto& child : node->children) {
      bool directory = (child->attributes & kAttrDirectory) != 0;
      uint32_t size = directory ? 0 : uint32_t(std::min<uint64_t>(child->size, UINT32_MAX));
      made->push_back({child->dosName, child->attributes, size});
    }
    node->listing = std::move(made);
  }
  entries = node->listing;
  return VolumeStatus::Ok();
}

VolumeStatus StoredTree::Find(const DosPath& folder, std::string_view name, Node*& node) {
  Node* parent;
  node = nullptr;
  if (VolumeStatus s = Folder(folder, parent); !s.IsOk()) return s;
  node = ChildByDosName(*parent, name);
  return node ? VolumeStatus::Ok() : VolumeStatus::Error(kDosFileNotFound);
}

VolumeStatus StoredTreeVolume::Open(const DosPath& folder, std::string_view name, std::unique_ptr<VolumeFile>& file) {
  file.reset();
  StoredTree::Node* node;
  if (VolumeStatus s = tree_.Find(folder, name, node); !s.IsOk()) return s;
  if ((node->attributes & kAttrDirectory) || node->encrypted) return VolumeStatus::Error(kDosAccessDenied);
  file = OpenFile(*node);
  return VolumeStatus::Ok();
}

}  // namespace volumes
