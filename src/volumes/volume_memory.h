// An in-memory drive for tests: a tree built in a few lines with any names,
// attributes and directory order, file contents, and injected faults.
//
//   MemoryVolume v;
//   v.SetLabel("PICTURES").AddDir("\\PICS").AddFile("\\PICS\\A.GIF", "GIF89a...");
//   v.AddFile("\\PICS\\SECRET.GIF", "", kAttrHidden);
//   v.Fail("\\BAD", VolumeStatus::Critical(kCriticalReadFault));
//
// Paths are DOS paths from the root without the drive; names are kept in
// capitals and listed in the order they were added.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "volumes/volume.h"

namespace volumes {

class MemoryVolume final : public Volume {
 public:
  MemoryVolume();

  // Adds a folder (and any missing folders above it).
  MemoryVolume& AddDir(std::string_view path, uint8_t attributes = 0);
  // Adds a file (folders above it are added as needed).
  MemoryVolume& AddFile(std::string_view path, std::string_view content = {}, uint8_t attributes = 0);
  // 11 characters are kept as DOS keeps them; empty removes the label.
  MemoryVolume& SetLabel(std::string_view text);
  // Every access that reaches this path (the root is "\\" and also stands
  // for the medium: probing and the label) answers with the status, `times`
  // times (-1: always).
  MemoryVolume& Fail(std::string_view path, VolumeStatus status, int times = -1);
  // Runs before every listing (the folder about to be read): a test can add
  // entries between two searches, as another program would.
  std::function<void(MemoryVolume&, const DosPath&)> beforeList;
  // Number of listings done, for tests of "read once per search".
  int listings = 0;

  VolumeStatus Probe() override;
  VolumeStatus Label(std::string& label) override;
  VolumeStatus List(const DosPath& folder, DirListing& entries) override;
  VolumeStatus Open(const DosPath& folder, std::string_view name, std::unique_ptr<VolumeFile>& file) override;

 private:
  struct Node {
    std::string name;
    uint8_t attributes = 0;
    std::string content;
    std::vector<std::unique_ptr<Node>> children;
    Node* Child(std::string_view n) const;
  };
  struct Fault {
    VolumeStatus status;
    int times;
  };
  Node* Make(std::string_view path, uint8_t attributes, bool directory);
  Node* Find(const DosPath& folder) const;
  bool Faulted(const std::string& key, VolumeStatus& status);
  static std::string Key(const DosPath& folder, std::string_view name = {});

  Node root_;
  std::string label_;
  std::map<std::string, Fault> faults_;
};

}  // namespace volumes
