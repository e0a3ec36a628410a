// Drive files made to hurt, small: a path of very many levels, ISO
// directories whose extents overlap, FAT directories that share one chain,
// and names chosen to share a hash. Each mounts, lists what a sound reader
// can stand behind, and stays bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fat_image.h"
#include "support/hostile_files.h"
#include "support/image_files.h"
#include "volumes/short_names.h"
#include "volumes/stored_tree.h"
#include "volumes/volume_image.h"

namespace {

using namespace volumes;
using namespace testing_support;
using Lines = std::vector<std::string>;

// --- Names chosen to share a hash -----------------------------------------

// Names that all had one hash under the fixed-seed hash of old spread out
// under the run's key: no lookup walks more than a short run of slots.
TEST(ShortNameFlood, NamesMadeToShareAHashDoNotPileUp) {
  const std::vector<std::string> names = CollidingNames(5000, false);
  ShortNames table;
  table.Add({names.begin(), names.end()});
  ASSERT_EQ(table.size(), names.size());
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
