#include "browser/tree_builder.h"

#include <array>
#include <span>

#include "browser/trim.h"
#include "dosfs/strings.h"
#include "textui/look.h"

namespace browser {
namespace {

using textui::kBranch;
using textui::kHorizontal;
using textui::kLastBranch;
using textui::kVertical;

// Writes text into buf at pos without changing the buffer's length.
void Overwrite(std::string& buf, size_t pos, std::string_view text) {
  for (size_t i = 0; i < text.size() && pos + i < buf.size(); ++i) buf[pos + i] = text[i];
}

const std::string kTreeChars = {' ', char(kVertical), char(kBranch), char(kLastBranch), char(kHorizontal)};

}  // namespace


void TreeBuilder::BuildTree(std::vector<std::string>& lines, std::vector<std::string>& paths, int16_t& n) {
  const bool topLevel = search_.empty();
  if (topLevel) {
    depth_ = 1;
    capacity_ = kTreeCapacity;
    line_.assign(kLineBufferSize, ' ');
    search_.assign(kSearchBufferSize, ' ');
    position_ = 0;
    stored_ = n;
    cut_ = false;
  } else {
    position_ = search_.find('*');
    if (position_ == std::string::npos) position_ = TrimRight(search_).size();
    for (size_t i = position_; i < search_.size(); ++i) search_[i] = ' ';
  }

  // The directory's name: what its line holds after the tree characters. A
  // name cut at the line's end is taken whole from its path instead.
  std::string name;
  if (topLevel) {
    const std::string& line = lines[size_t(n)];
    int p = dosfs::FirstNotIn(1, line, kTreeChars);
    name = p > 0 ? TrimRight(line.substr(size_t(p - 1))) : std::string();
  } else {
    const std::string& path = paths[size_t(n)];
    size_t slash = path.rfind('\\');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  }

  bool searchable = position_ + name.size() + 4 <= kSearchBufferSize && !name.empty();
  std::string saved;
  int16_t m = 0;
  if (searchable) {
    Overwrite(search_, position_, name);
    position_ = search_.find(' ');
    if (position_ > 0 && search_[position_ - 1] == '\\') Overwrite(search_, position_, "*.*");
    else Overwrite(search_, position_, "\\*.*");
    saved = search_;
    const std::string spec = TrimRight(search_);
    m = dos_.CountDirs(spec);
    if (m > 0) {
      std::vector<dosfs::NameRecord> records(static_cast<size_t>(m));
      for (auto& r : records) r.fill(' ');
      dos_.ReadDirNames(spec, std::span<dosfs::NameRecord>(records));
      const std::string parent = search_.substr(0, search_.find('*'));
      // Children that can be held: a name was read, the full path fits, and
      // the name has room on its line (it starts at column 4 x depth + 1).
      std::vector<std::string> names;
      const bool nameFits = size_t(4 * depth_) < kLineBufferSize;
      for (const auto& r : records) {
        if (!nameFits) break;
        std::string child = TrimRight(std::string(r.begin(), r.end()));
        if (child.empty()) continue;
        if (parent.size() + child.size() > kPathLimit) continue;
        names.push_back(std::string(r.begin(), r.end()));
      }
      m = int16_t(names.size());
      for (int j = 1; j <= m; ++j) {
        const int p = n + j;
        const int room = capacity_ - p;
        if (room < 1) {
          // No room from here on: these children are not stored (and the
          // line above them may lie past the table's end).
          cut_ = true;
          break;
        }
        line_.assign(kLineBufferSize, ' ');
        const std::string& above = lines[size_t(p - 1)];
        for (int i = 0; i <= depth_ - 2; ++i) {
          size_t col = size_t(4 * i);
          if (col < above.size() && (uint8_t(above[col]) == kVertical || uint8_t(above[col]) == kBranch) && col < line_.size())
            line_[col] = char(kVertical);
        }
        const char connector[4] = {char(j == m ? kLastBranch : kBranch), char(kHorizontal), char(kHorizontal),
                                   char(kHorizontal)};
        Overwrite(line_, size_t(4 * (depth_ - 1)), std::string_view(connector, 4));
        Overwrite(line_, size_t(4 * depth_), names[size_t(j - 1)]);
        std::string text = TrimRight(line_);
        if (stored_ >= capacity_) cut_ = true;  // the entry at the end falls off
        dosfs::InsertString(lines, size_t(p), text, room);
        std::string path = TrimRight(parent + names[size_t(j - 1)]);
        dosfs::InsertString(paths, size_t(p), path, room);
        stored_ = std::min(stored_ + 1, capacity_);
      }
    }
  }

  if (m > 0) {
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

  --depth_;
  if (depth_ == 0) {
    search_.clear();
    line_.clear();
  }
}

}  // namespace browser
