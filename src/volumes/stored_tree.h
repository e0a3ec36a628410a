// The folder tree of a drive whose names are stored in a file (an ISO image,
// an archive): built once when the drive is mounted, then fixed. Each folder's
// names get DOS short names through ShortNames, as on a host folder, so the
// rules are the same everywhere. Stored names are only ever names inside the
// tree: "..", "C:", backslashes and leading slashes reach no host path.
//
// A stored tree is bounded whatever the file says: folders go no deeper than
// DOS can reach (kMaxDepth: its 64-character folder path holds at most 32
// folders), the tree holds at most kMaxEntries entries, and nothing walks
// it by recursion. What lies beyond those bounds is left out; the rest is
// listed as stored.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "volumes/short_names.h"
#include "volumes/text_store.h"
#include "volumes/volume.h"

namespace volumes {

class StoredTree {
 public:
  // The deepest folder: each folder of a DOS path takes at least two of its
  // 64 characters (a backslash and a name), so one deeper is never reached.
  static constexpr size_t kMaxDepth = kMaxDosFolderPath / 2;
  // Files and folders in all.
  static constexpr size_t kMaxEntries = size_t(1) << 18;

  struct FolderNames;
  struct Node {
    std::string_view name;  // as stored, in the tree's own text blocks
    uint64_t size = 0;
    uint64_t where = 0;  // the volume's own locator: an entry number, a byte offset
    // Of a folder, its number in the tree's table of folders + 1: its
    // depth, its children in stored order, their DOS names, made when it is
    // first looked into, and while building how its names came. Files, most
    // of the nodes, carry none of it (0).
    uint32_t folder = 0;
    uint8_t attributes = 0;
    bool unreadable = false;  // a folder whose own directory could not be read
    bool encrypted = false;   // a file whose data needs a password
  };

  StoredTree();
  ~StoredTree();
  StoredTree(const StoredTree&) = delete;
  StoredTree& operator=(const StoredTree&) = delete;
  Node& Root() { return root_; }
  // Entries in the tree, the root not counted.
  size_t Size() const { return made_; }
  // True when entries were left out for the bounds above.
  bool Cut() const { return cut_; }
  // Room for about this many more entries, when the caller knows.
  void Reserve(size_t entries);

  // The node of a stored path ("a/b/c.gif"; empty and "." parts are skipped),
  // with folders made on the way for names that only appear in paths. The
  // node named before is handed back again (a later entry of the same path
  // replaces the earlier one). nullptr when a file stands where the path
  // needs a folder, the path names no entry, or it lies beyond the bounds.
  Node* AddPath(std::string_view path, bool directory);
  // A child of a folder by its stored name, made when not there yet; nullptr
  // on a clash of file and folder, or beyond the bounds (a folder deeper than
  // kMaxDepth, an entry past kMaxEntries).
  Node* AddChild(Node& folder, std::string_view name, bool directory);
  // A folder's children, in stored order (none of a file).
  std::span<Node* const> Children(const Node& folder) const;
  // Ends the building: call once, when all entries are in. Each folder gets
  // its DOS names when it is first listed or looked into.
  void Finish();

  // The folder of a DOS path.
  VolumeStatus Folder(const DosPath& folder, Node*& node);
  VolumeStatus List(const DosPath& folder, DirListing& entries);
  // An entry of a folder by DOS name.
  VolumeStatus Find(const DosPath& folder, std::string_view name, Node*& node);

 private:
  // The folder's DOS names, made now when it has none yet.
  FolderNames& NamesOf(Node& folder);
  // The folder's entry in the table, made when it has none.
  FolderNames& FolderOf(Node& folder) {
    if (folder.folder == 0) AddFolder(folder);
    return *folders_[folder.folder - 1];
  }
  void AddFolder(Node& folder);
  Node* ChildByDosName(Node& folder, std::string_view name);
  Node* NewNode();

  Node root_;
  std::vector<std::unique_ptr<FolderNames>> folders_;
  // Every node but the root, in blocks that never move; a block's nodes are
  // made as they are needed.
  struct Block {
    Node* nodes = nullptr;
    size_t used = 0, room = 0;
  };
  std::vector<Block> blocks_;
  size_t made_ = 0;
  size_t expected_ = 0;  // the entries in all that Reserve announced
  bool cut_ = false;
  // The stored names, in blocks that never move.
  TextStore text_;
  // While building: the nodes that did not come in byte order of their
  // folder's names, by their folder and stored name, in an open-addressing
  // table under the run's keyed hash, so that no set of names can fill one
  // stretch of it. Each slot keeps part of the hash.
  struct Slot {
    uint32_t tag = 0;   // the hash's low half
    uint32_t node = 0;  // its number in nodes_ + 1; 0: a free slot
  };
  static uint64_t ChildHash(const Node& folder, std::string_view name);
  Node* FindChild(const Node& folder, std::string_view name, uint32_t tag) const;
  void Index(uint32_t number, uint32_t tag);
  // Room in the table for this many nodes in all.
  void GrowIndex(size_t nodes);
  std::vector<Slot> slots_;
  // By number, while building: the nodes in the table and their folders.
  struct Indexed {
    Node* node;
    const Node* folder;
  };
  std::vector<Indexed> nodes_;
  // The folder part of the path added last and its folder: entries of one
  // folder mostly come one after another.
  std::string lastFolderPath_;
  Node* lastFolder_ = nullptr;
};

// A drive whose folders are a StoredTree: the medium is always there, the
// label fixed at mount; a file is opened by the kind of drive.
class StoredTreeVolume : public Volume {
 public:
  VolumeStatus Probe() override { return VolumeStatus::Ok(); }
  VolumeStatus Label(std::string& label) override {
    label = label_;
    return VolumeStatus::Ok();
  }
  VolumeStatus List(const DosPath& folder, DirListing& entries) override { return tree_.List(folder, entries); }
  // A folder, and a file whose data needs a password, are access denied.
  VolumeStatus Open(const DosPath& folder, std::string_view name, std::unique_ptr<VolumeFile>& file) override;

 protected:
  // The file of a node that is a file and can be read.
  virtual std::unique_ptr<VolumeFile> OpenFile(const StoredTree::Node& node) = 0;

  std::string label_;  // as DOS keeps it; empty: none
  StoredTree tree_;
};

}  // namespace volumes
