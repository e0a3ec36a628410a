#include "volumes/stored_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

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

// Byte order of two names, compared a word at a time in place: names are
// short, and a call of the library's memcmp for each of the two compares
// an entry takes was a third of mounting an archive.
int CompareNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (uint64_t x, y; i + 8 <= n; i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x), y = __builtin_bswap64(y);
      return x < y ? -1 : 1;
    }
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  return (a.size() > b.size()) - (a.size() < b.size());
}

}  // namespace

// A folder's children, its entries as DOS lists them, and its children by
// DOS name.
struct StoredTree::FolderNames {
  uint32_t depth = 0;           // 0 the root, 1 its folders
  std::vector<Node*> children;  // in stored order; the tree owns them
  DirListing listing;           // "." and ".." first in a subfolder, then the children in stored order
  size_t first = 0;             // where the children start in it
  // A DOS name (at most 12 bytes, never a zero byte) as two numbers whose
  // order is the names' byte order, and the child it names.
  struct Key {
    uint64_t high = 0;
    uint32_t low = 0;
    uint32_t child = 0;
    bool operator<(const Key& o) const { return high != o.high ? high < o.high : low < o.low; }
  };
  static bool KeyOf(std::string_view name, Key& key) {
    if (name.empty() || name.size() > 12) return false;
    unsigned char bytes[12] = {};
    std::memcpy(bytes, name.data(), name.size());
    key.high = 0;
    key.low = 0;
    for (size_t i = 0; i < 8; ++i) key.high = key.high << 8 | bytes[i];
    for (size_t i = 8; i < 12; ++i) key.low = key.low << 8 | bytes[i];
    return true;
  }
  // On the first lookup: whether the listing's names are in byte order
  // already (then it is searched itself), else the children by DOS name.
  enum class Index : uint8_t { kNone, kListing, kKeys };
  Index index = Index::kNone;
  std::vector<Key> byDosName;  // sorted
  // While building: the children [0, inOrder) came in byte order of their
  // stored names and are found by a binary search; only those after them
  // go into the tree's table.
  size_t inOrder = 0;
};

// Nodes are most of a mounted archive's memory: one for each entry.
static_assert(sizeof(void*) != 8 || sizeof(StoredTree::Node) == 40);

StoredTree::StoredTree() {
  root_.attributes = kAttrDirectory;
  FolderOf(root_);
}

StoredTree::~StoredTree() {
  for (Block& b : blocks_) {
    std::destroy_n(b.nodes, b.used);
    std::allocator<Node>().deallocate(b.nodes, b.room);
  }
}

void StoredTree::Reserve(size_t entries) {
  // With room for the folders that only the paths name.
  entries = std::min(entries + entries / 64 + 16, kMaxEntries - std::min(made_, kMaxEntries));
  if (entries == 0) return;
  expected_ = made_ + entries;
  if (blocks_.empty() || blocks_.back().room - blocks_.back().used < entries) {
    blocks_.push_back({std::allocator<Node>().allocate(entries), 0, entries});
  }
}

StoredTree::Node* StoredTree::NewNode() {
  if (blocks_.empty() || blocks_.back().used == blocks_.back().room) {
    // Blocks grow with the tree, so a small archive stays small; the nodes
    // of a block are made one by one, so its unused end is never touched.
    const size_t room = std::min<size_t>(std::max<size_t>(made_, 16), 4096);
    blocks_.push_back({std::allocator<Node>().allocate(room), 0, room});
  }
  Block& b = blocks_.back();
  Node* node = new (b.nodes + b.used) Node();
  ++b.used;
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
    const Indexed& n = nodes_[slots_[i].node - 1];
    if (n.folder == &folder && n.node->name == name) return n.node;
  }
  return nullptr;
}

void StoredTree::GrowIndex(size_t nodes) {
  // At most half full: probe runs stay short.
  size_t capacity = std::max<size_t>(slots_.size(), 64);
  while (nodes * 2 > capacity) capacity *= 2;
  if (capacity == slots_.size()) return;
  std::vector<Slot> old(capacity);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.node == 0) continue;
    size_t i = s.tag & mask;
    while (slots_[i].node != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void StoredTree::Index(uint32_t number, uint32_t tag) {
  GrowIndex(nodes_.size() + 1);
  const size_t mask = slots_.size() - 1;
  size_t i = tag & mask;
  while (slots_[i].node != 0) i = (i + 1) & mask;
  slots_[i] = {tag, number + 1};
}

StoredTree::Node* StoredTree::AddChild(Node& folder, std::string_view name, bool directory) {
  FolderNames& f = FolderOf(folder);
  const std::vector<Node*>& children = f.children;
  // Entries mostly come in byte order of their names: a name after all of
  // the folder's, while they are all in order, is a new one without a look
  // in the table.
  const bool inOrder = f.inOrder == children.size() &&
                       (children.empty() || CompareNames(children.back()->name, name) < 0);
  Node* known = nullptr;
  uint32_t tag = 0;
  if (!inOrder) {
    auto end = children.begin() + ptrdiff_t(f.inOrder);
    auto it =
        std::lower_bound(children.begin(), end, name, [](const Node* n, std::string_view v) { return n->name < v; });
    if (it != end && (*it)->name == name) known = *it;
    tag = uint32_t(ChildHash(folder, name));
    if (!known) known = FindChild(folder, name, tag);
  }
  if (known) {
    bool isDirectory = (known->attributes & kAttrDirectory) != 0;
    return isDirectory == directory ? known : nullptr;
  }
  if ((directory && f.depth >= kMaxDepth) || made_ >= kMaxEntries) {
    cut_ = true;
    return nullptr;
  }
  Node* made = NewNode();
  made->name = text_.Store(name);
  made->attributes = directory ? kAttrDirectory : kAttrArchive;
  if (directory) FolderOf(*made).depth = f.depth + 1;
  std::vector<Node*>& list = f.children;
  if (list.size() == list.capacity() && list.size() >= 64) {
    // A big folder grows toward the entries still to come, not by doubling
    // past them: fewer copies, no room that is never filled.
    const size_t toCome = expected_ > made_ ? expected_ - made_ : 0;
    list.reserve(list.size() + std::clamp(toCome, list.size(), 4 * list.size()));
  }
  list.push_back(made);
  if (inOrder) {
    ++f.inOrder;
  } else {
    Index(uint32_t(nodes_.size()), tag);
    nodes_.push_back({made, &folder});
  }
  return made;
}

std::span<StoredTree::Node* const> StoredTree::Children(const Node& folder) const {
  if (folder.folder == 0) return {};
  return folders_[folder.folder - 1]->children;
}

void StoredTree::AddFolder(Node& folder) {
  folders_.push_back(std::make_unique<FolderNames>());
  folder.folder = uint32_t(folders_.size());
}

StoredTree::Node* StoredTree::AddPath(std::string_view path, bool directory) {
  // The folder of the path added before, when this one names an entry of
  // the same folder: the path is that folder's, a slash and a name.
  if (lastFolder_) {
    const size_t n = lastFolderPath_.size();
    if (path.size() > n + 1 && path[n] == '/' && CompareNames(path.substr(0, n), lastFolderPath_) == 0) {
      std::string_view leaf = path.substr(n + 1);
      if (leaf.find('/') == std::string_view::npos && leaf != ".") return AddChild(*lastFolder_, leaf, directory);
    }
  }
  const size_t slash = path.rfind('/');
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
  std::vector<Indexed>().swap(nodes_);
  lastFolder_ = nullptr;
}

StoredTree::FolderNames& StoredTree::NamesOf(Node& folder) {
  FolderNames* names = &FolderOf(folder);
  if (names->listing) return *names;
  const std::vector<Node*>& children = names->children;
  auto made = std::make_shared<std::vector<DirEntry>>();
  made->reserve(children.size() + 2);
  if (&folder != &root_) {
    made->push_back({".", kAttrDirectory, 0});
    made->push_back({"..", kAttrDirectory, 0});
  }
  names->first = made->size();
  auto add = [&](const Node* child, std::string_view dosName) {
    const bool directory = (child->attributes & kAttrDirectory) != 0;
    const uint32_t size = directory ? 0 : uint32_t(std::min<uint64_t>(child->size, UINT32_MAX));
    made->push_back({dosName, child->attributes, size});
  };
  // Names that are valid short names as they stand (in capitals, as DOS
  // tools store them) are their own short names, as ShortNames gives them.
  if (std::all_of(children.begin(), children.end(), [](const Node* c) { return IsValidShortName(c->name); })) {
    for (const Node* child : children) add(child, child->name);
  } else {
    std::vector<std::string_view> stored;
    stored.reserve(children.size());
    for (const Node* child : children) stored.push_back(child->name);
    // The names of a folder are all different.
    std::vector<ShortNames::Short> shortNames;
    ShortNames::OfNewFolder(stored, shortNames);
    for (size_t i = 0; i < children.size(); ++i) add(children[i], shortNames[i].View());
  }
  names->listing = std::move(made);
  return *names;
}

StoredTree::Node* StoredTree::ChildByDosName(Node& folder, std::string_view name) {
  FolderNames& names = NamesOf(folder);
  const std::vector<DirEntry>& listing = *names.listing;
  const auto first = listing.begin() + ptrdiff_t(names.first);
  if (names.index == FolderNames::Index::kNone) {
    // DOS names of stored names in order mostly come in order themselves.
    const bool inOrder = std::is_sorted(first, listing.end(), [](const DirEntry& a, const DirEntry& b) {
      return CompareNames(a.name, b.name) < 0;
    });
    names.index = inOrder ? FolderNames::Index::kListing : FolderNames::Index::kKeys;
    if (!inOrder) {
      names.byDosName.resize(names.children.size());
      for (size_t i = 0; i < names.children.size(); ++i) {
        FolderNames::KeyOf(listing[names.first + i].name, names.byDosName[i]);
        names.byDosName[i].child = uint32_t(i);
      }
      std::sort(names.byDosName.begin(), names.byDosName.end());
    }
  }
  if (names.index == FolderNames::Index::kListing) {
    auto it = std::lower_bound(first, listing.end(), name,
                               [](const DirEntry& e, std::string_view v) { return CompareNames(e.name, v) < 0; });
    return it != listing.end() && it->name == name ? names.children[size_t(it - first)] : nullptr;
  }
  FolderNames::Key key;
  if (!FolderNames::KeyOf(name, key)) return nullptr;
  auto it = std::lower_bound(names.byDosName.begin(), names.byDosName.end(), key);
  if (it == names.byDosName.end() || it->high != key.high || it->low != key.low) return nullptr;
  return names.children[it->child];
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
  entries = NamesOf(*node).listing;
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
