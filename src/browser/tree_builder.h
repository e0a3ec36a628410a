// Walks a drive's directory tree depth-first into the two tree tables: a
// display line drawn with box characters and the full path of each directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/services.h"

namespace browser {

inline constexpr int kTreeCapacity = 450;
inline constexpr size_t kSearchBufferSize = 65;
inline constexpr size_t kLineBufferSize = 63;
inline constexpr size_t kPathLimit = 63;

class TreeBuilder {
 public:
  explicit TreeBuilder(dosfs::Services& dos) : dos_(dos) {}

  // n: in, a line whose display line is in the table (1 for the root, whose
  // line the caller set to the drive, a colon and a backslash); out, the last
  // line of the subtree below it. Directories whose full path would not fit
  // in 63 characters are left out, so no line carries a cut path.
  void BuildTree(std::vector<std::string>& lines, std::vector<std::string>& paths, int16_t& n);

  // True when the last top-level walk met more directories than the tables hold.
  bool Cut() const { return cut_; }

 private:
  // Steps of one level of the walk.
  void StartWalk(int16_t n);
  // The directory's name and its pattern at the end of the search buffer.
  void AppendToSearch(std::string_view name);
  // The names (12-character records) of the subdirectories under the
  // search spec that the tables can hold; parent: the spec up to its pattern.
  std::vector<std::string> ReadChildren(const std::string& spec, const std::string& parent);
  // Their display lines and paths, inserted after line n.
  void InsertChildLines(std::vector<std::string>& lines, std::vector<std::string>& paths, int16_t n,
                        const std::vector<std::string>& names, const std::string& parent);
  // Each of the m children in turn, from line n + 1; n becomes the last line
  // of the subtree.
  void WalkChildren(std::vector<std::string>& lines, std::vector<std::string>& paths, int16_t& n, int16_t m,
                    const std::string& saved);

  dosfs::Services& dos_;
  // Walk state shared by all levels of one top-level call.
  std::string search_;  // empty between walks, else 65 characters
  std::string line_;
  int depth_ = 0;
  int capacity_ = kTreeCapacity;
  size_t position_ = 0;
  int stored_ = 0;  // entries 1..stored_ of the tables belong to this walk
  bool cut_ = false;
};

}  // namespace browser
