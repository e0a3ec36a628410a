// The tree builder over in-memory drives: box-character lines, full paths,
// directory order, capacity and the limits of its buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/tree_builder.h"
#include "dosfs/services.h"
#include "support/fake_host.h"
#include "volumes/volume_memory.h"

namespace {

using volumes::MemoryVolume;

const std::string kBar = "\xB3";              // │
const std::string kTee = "\xC3\xC4\xC4\xC4";  // ├───
const std::string kEll = "\xC0\xC4\xC4\xC4";  // └───

// A PC with drives C and D on memory volumes, and a tree builder on its DOS.
struct TreePc : testing_support::TestPc {
  MemoryVolume* c = nullptr;
  MemoryVolume* d = nullptr;
  dosfs::Services dos{pc};
  browser::TreeBuilder tree{dos};
  std::vector<std::string> lines = std::vector<std::string>(browser::kTreeCapacity + 1);
  std::vector<std::string> paths = std::vector<std::string>(browser::kTreeCapacity + 1);
  // Every directory the test made, as a full DOS path ("C:\A\B").
  std::set<std::string> made;

  TreePc() {
    auto v = std::make_unique<MemoryVolume>();
    c = v.get();
    pc.dos.Mount('C', std::move(v));
    auto w = std::make_unique<MemoryVolume>();
    d = w.get();
    pc.dos.Mount('D', std::move(w));
  }

  void Dir(const std::string& path, char drive = 'C') {
    (drive == 'C' ? c : d)->AddDir(path);
    for (size_t i = 1; i <= path.size(); ++i)
      if (i == path.size() || path[i] == '\\') made.insert(std::string(1, drive) + ":" + path.substr(0, i));
  }

  // Scans a drive as the directory screen does; the number of lines.
  int Scan(char drive = 'C') {
    const std::string root = std::string(1, drive) + ":";
    lines[1] = root + "\\";
    int16_t n = 1;
    tree.BuildTree(lines, paths, n);
    paths[1] = root;
    return n;
  }
};

// The depth of a directory from its full path: C: is 0, C:\A is 1.
int DepthOf(const std::string& path) { return int(std::count(path.begin(), path.end(), '\\')); }

// Every stored line of 2..n is sound: at most 63 characters; its path names
// a directory the test made, one level below the path of the nearest line
// above it that is one level up; before the name the line holds only tree
// characters (the connector where it fits), and the name it shows is the
// path's last part, cut only at column 63. Returns the first fault, or "".
std::string CheckTree(const TreePc& t, int n) {
  if (t.lines.size() != size_t(browser::kTreeCapacity + 1) || t.paths.size() != t.lines.size())
    return "the tables changed size";
  if (n < 1 || n > browser::kTreeCapacity) return "count " + std::to_string(n);
  for (int k = 2; k <= n; ++k) {
    const std::string& line = t.lines[size_t(k)];
    const std::string& path = t.paths[size_t(k)];
    const std::string where = "line " + std::to_string(k) + " \"" + line + "\" path \"" + path + "\": ";
    if (line.size() > browser::kLineBufferSize) return where + "longer than 63";
    if (path.size() > browser::kPathLimit) return where + "path longer than 63";
    if (!t.made.count(path)) return where + "names no directory";
    const int depth = DepthOf(path);
    int parent = k - 1;
    while (parent >= 1 && DepthOf(t.paths[size_t(parent)]) != depth - 1) --parent;
    if (parent < 1) return where + "no parent line";
    const std::string parentPath = t.paths[size_t(parent)] + "\\";
    if (path.compare(0, parentPath.size(), parentPath) != 0) return where + "not below line " + std::to_string(parent);
    const std::string name = path.substr(parentPath.size());
    const size_t nameColumn = size_t(4 * depth);
    const std::string before = line.substr(0, std::min(nameColumn, line.size()));
    if (before.find_first_not_of(" \xB3\xC3\xC0\xC4") != std::string::npos) return where + "a name before its column";
    const std::string connector = line.size() > nameColumn - 4 ? line.substr(nameColumn - 4, 4) : "";
    if (nameColumn <= browser::kLineBufferSize && connector != kTee && connector != kEll) return where + "no connector";
    const std::string shown = line.size() > nameColumn ? line.substr(nameColumn) : "";
    const size_t room = nameColumn < browser::kLineBufferSize ? browser::kLineBufferSize - nameColumn : 0;
    if (shown != name.substr(0, room)) return where + "shows another name";
  }
  return "";
}

TEST(BuildTree, TheExampleTreeLineByLine) {
  TreePc t;
  for (const char* p : {"\\DOS", "\\IMAGES\\SCANS", "\\IMAGES\\ICONS", "\\UTIL\\VIEWERS"}) t.Dir(p);
  const int n = t.Scan();
  ASSERT_EQ(n, 7);
  const std::vector<std::string> lines = {"C:\\",
                                          kTee + "DOS",
                                          kTee + "IMAGES",
                                          kBar + "   " + kTee + "SCANS",
                                          kBar + "   " + kEll + "ICONS",
                                          kEll + "UTIL",
                                          "    " + kEll + "VIEWERS"};
  const std::vector<std::string> paths = {
      "C:", "C:\\DOS", "C:\\IMAGES", "C:\\IMAGES\\SCANS", "C:\\IMAGES\\ICONS", "C:\\UTIL", "C:\\UTIL\\VIEWERS"};
  for (int k = 1; k <= n; ++k) {
    EXPECT_EQ(t.lines[size_t(k)], lines[size_t(k - 1)]) << "line " << k;
    EXPECT_EQ(t.paths[size_t(k)], paths[size_t(k - 1)]) << "path " << k;
  }
  EXPECT_FALSE(t.tree.Cut());
}

TEST(BuildTree, SmallTreesAndOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> dirs;   // added in this order
    std::vector<std::string> lines;  // lines 2..n
  };
  const std::vector<Case> cases = {
      {"no subdirectories", {}, {}},
      {"one child", {"\\ONLY"}, {kEll + "ONLY"}},
      {"directory order, not sorted", {"\\ZED", "\\ALPHA", "\\MID.X"}, {kTee + "ZED", kTee + "ALPHA", kEll + "MID.X"}},
      {"dot names skipped", {"\\.GIT", "\\A\\.CACHE", "\\A\\B"}, {kEll + "A", "    " + kEll + "B"}},
      {"bars only under non-last children",
       {"\\A\\X\\Y", "\\B\\Z"},
       {kTee + "A", kBar + "   " + kEll + "X", kBar + "       " + kEll + "Y", kEll + "B", "    " + kEll + "Z"}},
  };
  for (const Case& c : cases) {
    TreePc t;
    for (const auto& d : c.dirs) t.c->AddDir(d);
    const int n = t.Scan();
    ASSERT_EQ(n, int(c.lines.size()) + 1) << c.what;
    EXPECT_EQ(t.lines[1], "C:\\") << c.what;
    EXPECT_EQ(t.paths[1], "C:") << c.what;
    for (int k = 2; k <= n; ++k) EXPECT_EQ(t.lines[size_t(k)], c.lines[size_t(k - 2)]) << c.what << ", line " << k;
  }
}

TEST(BuildTree, TwoScansInARowGiveTheSameTables) {
  TreePc t;
  for (const char* p : {"\\DOS", "\\IMAGES\\SCANS", "\\IMAGES\\ICONS", "\\UTIL\\VIEWERS"}) t.Dir(p);
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 20; ++j) t.Dir("\\BIG" + std::to_string(i) + "\\SUB" + std::to_string(j), 'D');
  const int first = t.Scan('C');
  const std::vector<std::string> lines(t.lines.begin(), t.lines.begin() + first + 1);
  const std::vector<std::string> paths(t.paths.begin(), t.paths.begin() + first + 1);
  // Again on C, then on a drive D too big for the tables, and back to C: whatever the earlier
  // scans left behind the count, entries 1..n come out the same.
  for (char drive : {'C', 'D', 'C'}) {
    const int n = t.Scan(drive);
    if (drive == 'D') {
      EXPECT_LE(n, browser::kTreeCapacity);
      EXPECT_TRUE(t.tree.Cut());
      EXPECT_EQ(CheckTree(t, n), "");
      continue;
    }
    ASSERT_EQ(n, first);
    EXPECT_FALSE(t.tree.Cut());
    EXPECT_EQ(std::vector<std::string>(t.lines.begin(), t.lines.begin() + n + 1), lines);
    EXPECT_EQ(std::vector<std::string>(t.paths.begin(), t.paths.begin() + n + 1), paths);
  }
}

TEST(BuildTree, MoreThan450DirectoriesAreCutSoundly) {
  struct Case {
    const char* what;
    int width, subdirs;  // width directories in the root, each with subdirs children
  };
  const Case cases[] = {{"500 in the root", 500, 0},
                        {"30 with 20 children each", 30, 20},
                        {"449 in the root, each with one child", 449, 1},
                        {"448 in the root: 449 lines, all held", 448, 0},
                        {"449 in the root: one line more than is stored", 449, 0}};
  for (const Case& c : cases) {
    TreePc t;
    for (int i = 0; i < c.width; ++i) {
      const std::string dir = "\\D" + std::to_string(i);
      t.Dir(dir);
      for (int j = 0; j < c.subdirs; ++j) t.Dir(dir + "\\S" + std::to_string(j));
    }
    const int n = t.Scan();
    const int total = 1 + c.width * (1 + c.subdirs);
    EXPECT_EQ(CheckTree(t, n), "") << c.what;
    // An insertion stores a line only at positions up to 449.
    if (total < browser::kTreeCapacity) {
      EXPECT_EQ(n, total) << c.what;
      EXPECT_FALSE(t.tree.Cut()) << c.what;
    } else {
      EXPECT_LE(n, browser::kTreeCapacity) << c.what;
      EXPECT_GE(n, browser::kTreeCapacity - 1) << c.what;
      EXPECT_TRUE(t.tree.Cut()) << c.what;
    }
    // The tables never grow, and nothing is left past the count that a later
    // walk could take for a line of its own.
    EXPECT_EQ(t.lines.size(), size_t(browser::kTreeCapacity + 1)) << c.what;
  }
}

TEST(BuildTree, LongPathsNeverGiveAWrongPath) {
  // Chains of names whose full paths pass 61 and 63 characters at various
  // depths; each chain has a sibling leaf at every level.
  const std::vector<std::vector<std::string>> chains = {
      {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF", "GGGGGGGG", "HHHHHHHH"},
      {"AAAAAAAA.AAA", "BBBBBBBB.BBB", "CCCCCCCC.CCC", "DDDDDDDD.DDD", "EEEEEEEE.EEE"},
      // Full paths of 61 (the longest that can be searched), 63, 65 ...
      {"AAAAAAAA.AAA", "BBBBBBBB.BBB", "CCCCCCCC.CCC", "DDDDDDDD.DDD", "EEEEEE", "F", "G", "H"},
      // ... and of 62 (stored, not searched), 64.
      {"AAAAAAAA.AAA", "BBBBBBBB.BBB", "CCCCCCCC.CCC", "DDDDDDDD.DDD", "EEEEEEE", "F", "G"},
  };
  for (size_t c = 0; c < chains.size(); ++c) {
    const auto& chain = chains[c];
    TreePc t;
    std::string path;
    for (const auto& name : chain) {
      t.Dir(path + "\\LEAF");
      path += "\\" + name;
      t.Dir(path);
    }
    const int n = t.Scan();
    EXPECT_EQ(CheckTree(t, n), "") << "chain " << c;
    // Every directory whose path fits and whose parent could be searched is there.
    std::set<std::string> stored(t.paths.begin() + 2, t.paths.begin() + n + 1);
    for (const auto& p : t.made) {
      const std::string parent = p.substr(0, p.rfind('\\'));
      if (p.size() <= browser::kPathLimit && parent.size() + 4 <= browser::kSearchBufferSize) {
        EXPECT_TRUE(stored.count(p)) << "chain " << c << ": " << p << " missing";
      }
    }
  }
}

TEST(BuildTree, DeepTreesKeepTheirPathsAndLeaveOutWhatHasNoRoom) {
  // One-letter names 20 levels deep: the paths fit, but a name at depth 16
  // or deeper would start past column 63, so those directories are left out.
  TreePc t;
  std::string path;
  for (int depth = 1; depth <= 20; ++depth) {
    path += "\\" + std::string(1, char('A' + depth - 1));
    t.Dir(path);
  }
  t.Dir("\\A\\B\\SIDE");
  const int n = t.Scan();
  ASSERT_EQ(n, 17);  // the root, depths 1 to 15, and SIDE
  EXPECT_EQ(CheckTree(t, n), "");
  std::string want = "C:";
  int k = 2;
  for (int depth = 1; depth <= 15; ++depth, ++k) {
    want += "\\" + std::string(1, char('A' + depth - 1));
    EXPECT_EQ(t.paths[size_t(k)], want) << "depth " << depth;
    EXPECT_LE(t.lines[size_t(k)].size(), browser::kLineBufferSize) << "depth " << depth;
  }
  EXPECT_EQ(t.paths[17], "C:\\A\\B\\SIDE");
  // Depth 15: the name still starts at column 61.
  EXPECT_EQ(t.lines[16].substr(60), "O");
}

}  // namespace
