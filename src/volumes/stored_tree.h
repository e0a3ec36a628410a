// The folder tree of a drive whose names are stored in a file (an ISO image,
// an archive): built once when the drive is mounted, then fixed. Each folder's
// names get DOS short names through ShortNames, as on a host folder, so the
// rules are the same everywhere. Stored names are only ever names inside the
// tree: "..", "C:", backslashes and leading slashes reach no host path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "volumes/volume.h"

namespace volumes {

class StoredTree {
 public:
  struct Node {
    std::string name;     // as stored
    std::string dosName;  // given by Finish
    uint8_t attributes = 0;
    bool unreadable = false;  // a folder whose own directory could not be read
    bool encrypted = false;   // a file whose data needs a password
    uint64_t size = 0;
    uint64_t where = 0;  // the volume's own locator: an entry number, a byte offset
    std::vector<std::unique_ptr<Node>> children;  // in stored order
    std::vector<Node*> byDosName;                 // the same, sorted by DOS name
    DirListing listing;                           // made on the first List
  };

  StoredTree();
  Node& Root() { return root_; }

  // The node of a stored path ("a/b/c.gif"; empty and "." parts are skipped),
  // with folders made on the way for names that only appear in paths. The
  // node named before is handed back again (a later entry of the same path
  // replaces the earlier one). nullptr when a file stands where the path
  // needs a folder, or the path names no entry.
  Node* AddPath(std::string_view path, bool directory);
  // A child of a folder by its stored name, made when not there yet; nullptr
  // on a clash of file and folder.
  Node* AddChild(Node& folder, std::string_view name, bool directory);
  // Gives every name its DOS name. Call once, when all entries are in.
  void Finish();

  // The folder of a DOS path.
  VolumeStatus Folder(const DosPath& folder, Node*& node);
  VolumeStatus List(const DosPath& folder, DirListing& entries);
  // An entry of a folder by DOS name.
  VolumeStatus Find(const DosPath& folder, std::string_view name, Node*& node);

 private:
  static Node* ChildByDosName(const Node& folder, std::string_view name);
  Node root_;
  // While building: the children of each folder by stored name.
  std::unordered_map<const Node*, std::unordered_map<std::string, Node*>> building_;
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
