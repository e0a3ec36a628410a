// Drive files made to hurt, small: a path of very many levels, ISO
// directories whose extents overlap, FAT directories that share one chain,
// and names chosen to share a hash. Each mounts, lists what a sound reader
// can stand behind, and stays bounded.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "fat_image.h"
#include "support/hostile_files.h"
#include "support/image_files.h"
#include "volumes/short_names.h"
#include "volumes/stored_tree.h"
#include "volumes/volume_image.h"

namespace {

using volumes::DirListing;
using volumes::DosPath;
using volumes::NameHash;
using volumes::NameHashKey;
using volumes::OpenImageVolume;
using volumes::ShortNames;
using volumes::StoredTree;
using volumes::Volume;
using Lines = std::vector<std::string>;
using testing_support::CollidingNames;
using testing_support::CrossLinkedFat;
using testing_support::Listing;
using testing_support::OverlappingIso;
using testing_support::ReadVolumeFile;
using testing_support::TempDir;
using testing_support::WriteDeepTar;
using testing_support::WriteFile;

const std::string kReadFault = "failed 2 11";

std::unique_ptr<Volume> Mount(const std::string& path) {
  std::string error;
  std::unique_ptr<Volume> v = OpenImageVolume(path, {}, error);
  EXPECT_NE(v, nullptr) << path << ": " << error;
  return v;
}

// --- Deep and large stored trees ------------------------------------------

// Folders go as deep as a DOS path can reach (32 of them in 64 characters),
// and no deeper; a file in the deepest folder is still listed. A path of
// 300,000 levels mounts, lists its first 32 folders and is taken down again
// without a stack of its depth.
TEST(StoredTreeBounds, FoldersGoAsDeepAsDosReachesAndNoDeeper) {
  TempDir dir;
  struct Case {
    size_t levels;
    bool fileListed;
  } cases[] = {{31, true}, {32, true}, {33, false}, {300000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    const std::string path = dir / ("deep" + std::to_string(c.levels) + ".tar.gz");
    ASSERT_TRUE(WriteDeepTar(path, c.levels));
    auto v = Mount(path);
    ASSERT_TRUE(v);
    DosPath at;
    const size_t folders = std::min<size_t>(c.levels, StoredTree::kMaxDepth);
    for (size_t depth = 0; depth < folders; ++depth) {
      Lines listed = Listing(*v, at);
      ASSERT_EQ(listed.back(), "A 10 0") << "depth " << depth;
      at.push_back("A");
    }
    Lines expected = {". 10 0", ".. 10 0"};
    if (c.fileListed) expected.push_back("X.GIF 20 6");
    EXPECT_EQ(Listing(*v, at), expected);
    if (c.fileListed) {
      EXPECT_EQ(ReadVolumeFile(*v, at, "X.GIF"), "GIF89a");
    }
  }
}

// The tree holds at most kMaxEntries entries: later names are left out,
// names already in are still found, and the tree says it was cut.
TEST(StoredTreeBounds, EntriesPastTheCapAreLeftOut) {
  StoredTree tree;
  ASSERT_NE(tree.AddPath("pics/", true), nullptr);
  for (size_t i = 0; i < StoredTree::kMaxEntries + 1000; ++i)
    tree.AddPath("pics/p" + std::to_string(i) + ".gif", false);
  EXPECT_TRUE(tree.Cut());
  EXPECT_EQ(tree.Size(), StoredTree::kMaxEntries);
  EXPECT_NE(tree.AddPath("pics/p0.gif", false), nullptr);  // in before the cap
  EXPECT_EQ(tree.AddPath("other/p0.gif", false), nullptr);
  tree.Finish();
  DirListing listed;
  ASSERT_TRUE(tree.List({"PICS"}, listed).IsOk());
  EXPECT_EQ(listed->size(), 2 + StoredTree::kMaxEntries - 1);
  EXPECT_EQ((*listed)[2].name, "P0.GIF");
  StoredTree::Node* node;
  EXPECT_TRUE(tree.Find({"PICS"}, "P1.GIF", node).IsOk());
}

// A name is found again however the names came: in byte order (found by a
// binary search), out of it (found in the table), or first one then the
// other; a name again gives the same node, a file where a folder was (or
// the reverse) none, and each folder keeps its names in the order they
// first came.
TEST(StoredTreeBounds, NamesInAnyOrderAreEachMadeOnce) {
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    StoredTree tree;
    StoredTree::Node* sub = tree.AddPath("sub/", true);
    ASSERT_NE(sub, nullptr);
    std::map<std::pair<StoredTree::Node*, std::string>, std::pair<StoredTree::Node*, bool>> made;
    std::map<StoredTree::Node*, std::vector<std::string>> order{{&tree.Root(), {"sub"}}, {sub, {}}};
    made[{&tree.Root(), "sub"}] = {sub, true};
    // Some rounds start with a run of names in order.
    int next = 0;
    const int run = round % 2 == 0 ? 30 : 0;
    for (int step = 0; step < 400; ++step) {
      StoredTree::Node* folder = rng() % 3 == 0 ? &tree.Root() : sub;
      const int number = step < run ? next++ : int(rng() % 80);
      // Stems in byte order (a byte above 0x7F last), one longer than a word.
      static const char* const kStems[] = {"n", "na-long-stem-", "nb", "n\xE9"};
      const std::string name = kStems[number / 20] + std::to_string(100 + number % 20).substr(1);
      const bool directory = rng() % 5 == 0;
      StoredTree::Node* got = tree.AddChild(*folder, name, directory);
      auto key = std::make_pair(folder, name);
      auto it = made.find(key);
      if (it == made.end()) {
        ASSERT_NE(got, nullptr) << name;
        made[key] = {got, directory};
        order[folder].push_back(name);
      } else if (it->second.second == directory) {
        EXPECT_EQ(got, it->second.first) << name;
      } else {
        EXPECT_EQ(got, nullptr) << name;
      }
    }
    for (auto& [folder, names] : order) {
      const auto children = tree.Children(*folder);
      ASSERT_EQ(children.size(), names.size());
      for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(children[i]->name, names[i]);
    }
  }
}

// --- ISO directories whose extents overlap ----------------------------------

// Each sector is read as a directory once: folders whose extents cover the
// root's sectors again are read faults, not copies of the root.
TEST(IsoBounds, DirectoriesWhoseExtentsOverlapOneReadBeforeAreReadFaults) {
  TempDir dir;
  constexpr uint32_t kFolders = 200;
  WriteFile(dir / "overlap.iso", OverlappingIso(kFolders));
  auto v = Mount(dir / "overlap.iso");
  ASSERT_TRUE(v);
  Lines root = Listing(*v, {});
  ASSERT_EQ(root.size(), kFolders);
  EXPECT_EQ(root.front(), "D0001 10 0");
  for (const char* folder : {"D0001", "D0100", "D0200"}) EXPECT_EQ(Listing(*v, {folder}), Lines{kReadFault}) << folder;
}

// --- FAT directories that share clusters ------------------------------------

// A directory starts where a chain starts: the folder at the chain's start
// lists all of it, those that start inside it are read faults.
TEST(FatBounds, FoldersThatStartInsideAnotherChainAreReadFaults) {
  TempDir dir;
  constexpr uint32_t kClusters = 600, kFolders = 100;
  WriteFile(dir / "cross.img", CrossLinkedFat(512, 1, kClusters, kFolders));
  auto v = Mount(dir / "cross.img");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}).size(), kFolders);
  Lines whole = Listing(*v, {"D00000"});
  ASSERT_EQ(whole.size(), kClusters * 512 / 32);
  EXPECT_EQ(whole.front(), "F0000000.GIF 20 0");
  for (const char* folder : {"D00001", "D00050", "D00099"})
    EXPECT_EQ(Listing(*v, {folder}), Lines{kReadFault}) << folder;
}

// Two folders whose chains run into one cluster: each ends before it, so
// neither lists the other's entries; a directory is at most 65,536 entries.
TEST(FatBounds, ChainsThatMeetEndBeforeTheSharedClusterAndDirectoriesStopAt65536Entries) {
  TempDir dir;
  fatimage::Floppy f;
  uint16_t a = f.AddDir(0, "A"), b = f.AddDir(0, "B");
  for (int i = 0; i < 20; ++i) f.AddFile(a, "A" + std::to_string(i) + ".GIF", "a");  // two clusters
  for (int i = 0; i < 20; ++i) f.AddFile(b, "B" + std::to_string(i) + ".GIF", "b");
  f.SetFat(b, f.Fat(a));  // B's first cluster leads into A's second
  ASSERT_TRUE(f.Save(dir / "meet.img"));
  auto v = Mount(dir / "meet.img");
  ASSERT_TRUE(v);
  Lines inA = Listing(*v, {"A"}), inB = Listing(*v, {"B"});
  EXPECT_EQ(inA.size(), 16u);  // ".", ".." and the 14 entries of the first cluster
  EXPECT_EQ(inA.back(), "A13.GIF 20 1");
  EXPECT_EQ(inB.size(), 16u);
  EXPECT_EQ(inB.back(), "B13.GIF 20 1");

  // 40 clusters of 2,048 entries in one chain: 81,920 entries, 65,536 listed.
  WriteFile(dir / "long.img", CrossLinkedFat(512, 128, 40, 1));
  v = Mount(dir / "long.img");
  ASSERT_TRUE(v);
  Lines listed = Listing(*v, {"D00000"});
  ASSERT_EQ(listed.size(), 65536u);
  EXPECT_EQ(listed.back(), "F0065535.GIF 20 0");
}

// --- Names chosen to share a hash -----------------------------------------

// Names that all had one hash under the fixed-seed hash of old spread out
// under the run's key: no lookup walks more than a short run of slots.
TEST(ShortNameFlood, NamesMadeToShareAHashDoNotPileUp) {
  const std::vector<std::string> names = CollidingNames(5000, false);
  ShortNames table;
  table.Add({names.begin(), names.end()});
  ASSERT_EQ(table.Size(), names.size());
  EXPECT_LT(table.LongestProbe(), 256u);
  for (size_t i = 0; i < names.size(); i += 499) {
    const std::string* alias = table.ShortOf(names[i]);
    ASSERT_NE(alias, nullptr);
    ASSERT_NE(table.HostOf(*alias), nullptr);
    EXPECT_EQ(*table.HostOf(*alias), names[i]);
  }
}

// The short names do not depend on the key: tables under different keys
// give every name the same alias.
TEST(ShortNameFlood, AliasesAreTheSameUnderAnyKey) {
  std::vector<std::string> names = CollidingNames(300, true);
  for (const char* n : {"Photo.gif", "photo.gif", "PHOTO.GIF", "My Holiday Picture.gif", "My Holiday Pictures.gif",
                        ".hidden", "caf\xC3\xA9.gif", "README"})
    names.push_back(n);
  NameHashKey other;
  for (unsigned char i = 0; i < sizeof other.bytes; ++i) other.bytes[i] = static_cast<unsigned char>(i * 37 + 1);
  ShortNames underRun, underOther(other);
  std::vector<const std::string*> a, b;
  underRun.Add({names.begin(), names.end()}, a);
  underOther.Add({names.begin(), names.end()}, b);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(*a[i], *b[i]) << names[i];
  EXPECT_NE(NameHash("photo.gif", other), NameHash("photo.gif"));
}

}  // namespace
