#include "browser/tree_builder.h"

#include <algorithm>

#include "browser/trim.h"
#include "dosfs/strings.h"
#include "textui/look.h"

namespace browser {
namespace {

using textui::kBranch;
using textui::kHorizontal;
using textui::kLastBranch;
using textui::kVertical;

// A child's name starts 4 columns right of its parent's, after the connector.
constexpr int kIndent = 4;
// "\*.*" after a directory's name.
constexpr size_t kPatternRoom = 4;

// Writes text into buf at pos without changing the buffer's length.
void Overwrite(std::string& buf, size_t pos, std::string_view text) {
  for (size_t i = 0; i < text.size() && pos + i < buf.size(); ++i) buf[pos + i] = text[i];
}

const std::string kTreeChars = {' ', char(kVertical), char(kBranch), char(kLastBranch), char(kHorizontal)};

// The directory's name on a display line: what follows the tree characters.
std::string NameOnLine(const std::string& line) {
  const int p = dosfs::FirstNotIn(1, line, kTreeChars);
  return p > 0 ? TrimRight(line.substr(size_t(p - 1))) : std::string();
}

// The last part of a full path.
std::string LastPart(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void TreeBuilder::BuildTree(std::vector<std::string>& lines, std::vector<std::string>& paths, int16_t& n) {
  const bool topLevel = search_.empty();
  if (topLevel) {
    StartWalk(n);
  } else {
    // The search buffer holds the parent's spec: cut it back to the parent's path.
    position_ = search_.find('*');
    if (position_ == std::string::npos) position_ = TrimRight(search_).size();
    std::fill(search_.begin() + std::ptrdiff_t(position_), search_.end(), ' ');
  }
  // The directory's name: what its line holds after the tree characters. A
  // name cut at the line's end is taken whole from its path instead.
  const std::string name = topLevel ? NameOnLine(lines[size_t(n)]) : LastPart(paths[size_t(n)]);

  int16_t m = 0;
  std::string saved;
  if (!name.empty() && position_ + name.size() + kPatternRoom <= kSearchBufferSize) {
    AppendToSearch(name);
    saved = search_;
    const std::string parent = search_.substr(0, search_.find('*'));
    const std::vector<std::string> children = ReadChildren(TrimRight(search_), parent);
    m = int16_t(children.size());
    InsertChildLines(lines, paths, n, children, parent);
  }
  if (m > 0) WalkChildren(lines, paths, n, m, saved);

  --depth_;
  if (depth_ == 0) {
    search_.clear();
    line_.clear();
  }
}

void TreeBuilder::StartWalk(int16_t n) {
  depth_ = 1;
  capacity_ = kTreeCapacity;
  line_.assign(kLineBufferSize, ' ');
  search_.assign(kSearchBufferSize, ' ');
  position_ = 0;
  stored_ = n;
  cut_ = false;
}

void TreeBuilder::AppendToSearch(std::string_view name) {
  Overwrite(search_, position_, name);
  position_ = search_.find(' ');
  Overwrite(search_, position_, position_ > 0 && search_[position_ - 1] == '\\' ? "*.*" : "\\*.*");
}

std::vector<std::string> TreeBuilder::ReadChildren(const std::string& spec, const std::string& parent) {
  std::vector<std::string> names;
  // Counted and read in one walk: a folder of files is searched once.
  std::vector<dosfs::NameRecord> records;
  if (dos_.ListDirs(spec, records) <= 0) return names;
  // Children that can be held: a name was read, the full path fits, and the
  // name has room on its line (it starts at column 4 x depth + 1).
  if (size_t(kIndent * depth_) >= kLineBufferSize) return names;
  for (const auto& r : records) {
    std::string child(r.begin(), r.end());
    const size_t length = TrimRight(child).size();
    if (length == 0 || parent.size() + length > kPathLimit) continue;
    names.push_back(std::move(child));
  }
  return names;
}

void TreeBuilder::InsertChildLines(std::vector<std::string>& lines, std::vector<std::string>& paths, int16_t n,
                                   const std::vector<std::string>& names, const std::string& parent) {
  const int m = int(names.size());
  for (int j = 1; j <= m; ++j) {
    const int p = n + j;
    const int room = capacity_ - p;
    if (room < 1) {
      // No room from here on: these children are not stored (and the line
      // above them may lie past the table's end).
      cut_ = true;
      break;
    }
    // The bars of the ancestors that have later siblings, as the line above
    // shows them, then the connector and the name.
    line_.assign(kLineBufferSize, ' ');
    const std::string& above = lines[size_t(p - 1)];
    for (int i = 0; i <= depth_ - 2; ++i) {
      const size_t col = size_t(kIndent * i);
      if (col < above.size() && col < line_.size() &&
          (uint8_t(above[col]) == kVertical || uint8_t(above[col]) == kBranch))
        line_[col] = char(kVertical);
    }
    const char connector[kIndent] = {char(j == m ? kLastBranch : kBranch), char(kHorizontal), char(kHorizontal),
                                     char(kHorizontal)};
    Overwrite(line_, size_t(kIndent * (depth_ - 1)), std::string_view(connector, kIndent));
    Overwrite(line_, size_t(kIndent * depth_), names[size_t(j - 1)]);
    std::string text = TrimRight(line_);
    if (stored_ >= capacity_) cut_ = true;  // the entry at the end falls off
    dosfs::InsertString(lines, size_t(p), text, room);
    std::string path = TrimRight(parent + names[size_t(j - 1)]);
    dosfs::InsertString(paths, size_t(p), path, room);
    stored_ = std::min(stored_ + 1, capacity_);
  }
}

void TreeBuilder::WalkChildren(std::vector<std::string>& lines, std::vector<std::string>& paths, int16_t& n, int16_t m,
                               const std::string& saved) {
  // Walk down into each child; a child's subtree pushes its later siblings down.
  int last = n + m;
  while (n < last) {
    if (n + 1 > stored_) {
      cut_ = true;
      break;
    }
    ++depth_;
    search_ = saved;
    ++n;
    const int16_t before = n;
    BuildTree(lines, paths, n);
    last += n - before;
  }
  n = int16_t(std::min(last, stored_));
}

}  // namespace browser
