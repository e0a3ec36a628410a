// Drives made of files: FAT images (hand-made here, or by mkfs.fat and
// mcopy), ISO images (xorriso) and archives (libarchive's writer, lha, gcab),
// what DOS sees of each, and damaged ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <lzma.h>

#include "fat_image.h"
#include "support/image_files.h"
#include "volumes/image_file.h"
#include "volumes/volume_archive.h"
#include "volumes/volume_image.h"
#include "volumes/volume_zip.h"

namespace {

using volumes::ArchiveVolume;
using volumes::ImageFile;
using volumes::kAttrHidden;
using volumes::kAttrReadOnly;
using volumes::kAttrSystem;
using volumes::kCriticalReadFault;
using volumes::OpenImageVolume;
using volumes::Volume;
using volumes::VolumeFile;
using volumes::ZipVolume;
using Lines = std::vector<std::string>;
using testing_support::HaveTool;
using testing_support::Listing;
using testing_support::ReadHostFile;
using testing_support::ReadVolumeFile;
using testing_support::Shell;
using testing_support::StoredEntry;
using testing_support::TempDir;
using testing_support::WriteArchive;
using testing_support::WriteFile;
using Kind = StoredEntry::Kind;

const std::string kReadFault = "failed 2 11";
const std::string kAccessDenied = "failed 1 5";

std::unique_ptr<Volume> Mount(const std::string& path, std::string_view label = {}) {
  std::string error;
  std::unique_ptr<Volume> v = OpenImageVolume(path, label, error);
  EXPECT_NE(v, nullptr) << path << ": " << error;
  return v;
}

std::string LabelOf(Volume& v) {
  std::string label = "?";
  EXPECT_TRUE(v.Label(label).IsOk());
  return label;
}

std::string Pattern(size_t n, char seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + i % 251);
  return s;
}

// --- FAT images ---------------------------------------------------------

TEST(FatImage, NamesAttributesAndOrderAsOnTheDiskWithoutDeletedLongNameOrLabelEntries) {
  TempDir dir;
  fatimage::Floppy f("PICTURES");
  const std::string big = Pattern(1500, 'a');  // three clusters
  f.AddFile(0, "B.GIF", big);
  uint16_t gifs = f.AddDir(0, "GIFS", kAttrHidden);
  f.AddFile(0, "A.PCX", "pcx", kAttrHidden | kAttrSystem | kAttrReadOnly);
  uint8_t e[32];
  fatimage::Floppy::Entry(e, "GONE.GIF", 0x20, 0, 0);
  e[0] = 0xE5;  // deleted
  f.AddEntry(0, e);
  fatimage::Floppy::Entry(e, "AXXXXXXX.XXX", 0x0F, 0, 0);  // a long-name entry
  f.AddEntry(0, e);
  fatimage::Floppy::Entry(e, "XSTART.GIF", 0x20, 0, 0);
  e[0] = 0x05;  // a name whose first character is E5h
  f.AddEntry(0, e);
  f.AddFile(gifs, "C.GIF", "see");
  ASSERT_TRUE(f.Save(dir / "disk.img"));

  auto v = Mount(dir / "disk.img");
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->Probe().IsOk());
  EXPECT_EQ(LabelOf(*v), "PICTURES   ");
  EXPECT_EQ(Listing(*v, {}), (Lines{"B.GIF 20 1500", "GIFS 12 0", "A.PCX 07 3", "\xE5START.GIF 20 0"}));
  EXPECT_EQ(Listing(*v, {"GIFS"}), (Lines{". 10 0", ".. 10 0", "C.GIF 20 3"}));
  EXPECT_EQ(ReadVolumeFile(*v, {}, "B.GIF"), big);
  EXPECT_EQ(ReadVolumeFile(*v, {"GIFS"}, "C.GIF"), "see");
  EXPECT_EQ(ReadVolumeFile(*v, {}, "GIFS"), kAccessDenied);
  EXPECT_EQ(ReadVolumeFile(*v, {}, "NONE.GIF"), "failed 1 2");
  EXPECT_EQ(Listing(*v, {"NONE"}), Lines{"failed 1 3"});
  EXPECT_EQ(Listing(*v, {"B.GIF"}), Lines{"failed 1 3"});

  // --label wins; without a label entry the boot sector's label counts.
  EXPECT_EQ(LabelOf(*Mount(dir / "disk.img", "other")), "OTHER      ");
  f.bytes[size_t(fatimage::Floppy::kRootStart) * 512] = 0xE5;  // the label entry deleted
  ASSERT_TRUE(f.Save(dir / "boot.img"));
  EXPECT_EQ(LabelOf(*Mount(dir / "boot.img")), "PICTURES   ");
  ASSERT_TRUE(fatimage::Floppy().Save(dir / "plain.img"));
  EXPECT_EQ(LabelOf(*Mount(dir / "plain.img")), "");
}

TEST(FatImage, BrokenChainsEndTheFileAndCrossLinksReadTheSameClusters) {
  TempDir dir;
  fatimage::Floppy f;
  const std::string data = Pattern(2048, 'x');  // four clusters
  uint16_t loop = f.AddFile(0, "LOOP.GIF", data);
  f.SetFat(uint16_t(loop + 1), loop);  // the second cluster leads back to the first
  uint16_t outside = f.AddFile(0, "OUT.GIF", data);
  f.SetFat(uint16_t(outside + 1), 4000);  // past the last cluster of the disk
  uint16_t shared = f.AddFile(0, "ONE.GIF", data);
  uint8_t e[32];
  fatimage::Floppy::Entry(e, "TWO.GIF", 0x20, shared, 2048);
  f.AddEntry(0, e);
  fatimage::Floppy::Entry(e, "HUGE.GIF", 0x20, f.AddFile(0, "SMALL.GIF", "GIF89a"), 0xFFFFFFFF);
  f.AddEntry(0, e);
  ASSERT_TRUE(f.Save(dir / "disk.img"));

  auto v = Mount(dir / "disk.img");
  ASSERT_TRUE(v);
  EXPECT_EQ(ReadVolumeFile(*v, {}, "LOOP.GIF"), data.substr(0, 1024));
  EXPECT_EQ(ReadVolumeFile(*v, {}, "OUT.GIF"), data.substr(0, 1024));
  EXPECT_EQ(ReadVolumeFile(*v, {}, "ONE.GIF"), data);
  EXPECT_EQ(ReadVolumeFile(*v, {}, "TWO.GIF"), data);
  // A declared size of 4 GB: the file is as long as its chain.
  std::unique_ptr<VolumeFile> huge;
  ASSERT_TRUE(v->Open({}, "HUGE.GIF", huge).IsOk());
  EXPECT_EQ(huge->Size(), 0xFFFFFFFFu);
  EXPECT_EQ(ReadVolumeFile(*v, {}, "HUGE.GIF").substr(0, 6), "GIF89a");
  EXPECT_EQ(ReadVolumeFile(*v, {}, "HUGE.GIF").size(), 512u);
}

TEST(FatImage, DirectoriesThatLoopEndAndNeverHang) {
  TempDir dir;
  fatimage::Floppy f;
  uint16_t sub = f.AddDir(0, "SUB");
  uint8_t e[32];
  fatimage::Floppy::Entry(e, "SELF", 0x10, sub, 0);  // a folder that is its own parent
  f.AddEntry(sub, e);
  f.AddFile(sub, "PIC.GIF", "gif");
  uint16_t chain = f.AddDir(0, "CHAIN");
  for (int i = 0; i < 20; ++i) f.AddFile(chain, "F" + std::to_string(i) + ".GIF", "x");  // two clusters
  f.SetFat(f.Fat(chain), chain);  // its second cluster leads back to the first
  ASSERT_TRUE(f.Save(dir / "disk.img"));

  auto v = Mount(dir / "disk.img");
  ASSERT_TRUE(v);
  const Lines inSub = {". 10 0", ".. 10 0", "SELF 10 0", "PIC.GIF 20 3"};
  EXPECT_EQ(Listing(*v, {"SUB"}), inSub);
  EXPECT_EQ(Listing(*v, {"SUB", "SELF", "SELF", "SELF"}), inSub);
  EXPECT_EQ(ReadVolumeFile(*v, {"SUB", "SELF"}, "PIC.GIF"), "gif");
  EXPECT_EQ(Listing(*v, {"CHAIN"}).size(), 22u);
}

TEST(FatImage, ACutShortImageListsWhatItHoldsAndMissingDataIsAReadFault) {
  TempDir dir;
  fatimage::Floppy f("CUT");
  f.AddFile(0, "FIRST.GIF", Pattern(600, 'f'));
  f.AddFile(0, "LAST.GIF", Pattern(600, 'l'));
  // The image ends after the third cluster: LAST.GIF's second half is gone.
  f.bytes.resize((size_t(fatimage::Floppy::kDataStart) + 3) * 512);
  ASSERT_TRUE(f.Save(dir / "cut.img"));
  auto v = Mount(dir / "cut.img");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}), (Lines{"FIRST.GIF 20 600", "LAST.GIF 20 600"}));
  EXPECT_EQ(ReadVolumeFile(*v, {}, "FIRST.GIF"), Pattern(600, 'f'));
  // A read that reaches the missing sector fails as a whole; one before it reads.
  EXPECT_EQ(ReadVolumeFile(*v, {}, "LAST.GIF"), kReadFault);
  std::unique_ptr<VolumeFile> last;
  ASSERT_TRUE(v->Open({}, "LAST.GIF", last).IsOk());
  char buffer[512];
  uint16_t got = 0;
  EXPECT_TRUE(last->ReadAt(0, buffer, 512, got).IsOk());
  EXPECT_EQ(std::string(buffer, got), Pattern(600, 'l').substr(0, 512));
  EXPECT_EQ(last->ReadAt(500, buffer, 100, got).code, kCriticalReadFault);

  // Cut inside the root directory: the root cannot be read.
  f.bytes.resize((size_t(fatimage::Floppy::kRootStart) + 1) * 512);
  ASSERT_TRUE(f.Save(dir / "cut.img"));
  v = Mount(dir / "cut.img");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}), Lines{kReadFault});
  EXPECT_FALSE(v->Probe().IsOk());
}

TEST(FatImage, ABiosParameterBlockWithNonsenseIsRefused) {
  TempDir dir;
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"bytes a sector", 0x0B, {0xF4, 0x01}, "bad BIOS parameter block"},
      {"sectors a cluster", 0x0D, {3}, "bad BIOS parameter block"},
      {"no reserved sector", 0x0E, {0, 0}, "bad BIOS parameter block"},
      {"no FAT", 0x10, {0}, "bad BIOS parameter block"},
      {"no root entries", 0x11, {0, 0}, "bad BIOS parameter block"},
      {"no sectors", 0x13, {0, 0}, "bad BIOS parameter block"},
      {"media byte", 0x15, {0x12}, "bad BIOS parameter block"},
      {"a FAT too small", 0x16, {1, 0}, "bad BIOS parameter block"},
      {"fewer sectors than the FATs", 0x13, {20, 0}, "bad BIOS parameter block"},
      {"FAT32 (no sectors a FAT)", 0x16, {0, 0}, "not a FAT12 or FAT16 file system"},
  };
  for (const Case& c : cases) {
    fatimage::Floppy f;
    std::memcpy(f.bytes.data() + c.offset, c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(f.Save(dir / "bad.img"));
    std::string error;
    EXPECT_EQ(OpenImageVolume(dir / "bad.img", {}, error), nullptr) << c.what;
    EXPECT_EQ(error, std::string("not a readable FAT disk image (") + c.error + ")") << c.what;
  }
}

TEST(FatImage, MadeByMkfsAndMcopyIncludingFat16AndAPartitionedDisk) {
  SKIP_WITHOUT("mkfs.fat");
  SKIP_WITHOUT("mcopy");
  TempDir dir;
  WriteFile(dir / "in/Long Picture Name.gif", "long");
  WriteFile(dir / "in/short.gif", "short");
  WriteFile(dir / "in/gone.gif", "gone");
  WriteFile(dir / "in/sub/deep.pcx", "deep");
  struct Case {
    const char* what;
    std::string make;
  } cases[] = {
      {"floppy", "mkfs.fat -C -n FLOPPY " + (dir / "f.img") + " 1440"},
      {"FAT16 superfloppy", "mkfs.fat -C -F 16 -n FLOPPY " + (dir / "f.img") + " 16384"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "f.img");
    ASSERT_TRUE(Shell(c.make)) << c.what;
    const std::string img = "-i " + (dir / "f.img");
    ASSERT_TRUE(Shell("mcopy -s " + img + " " + (dir / "in") + "/* ::/")) << c.what;
    ASSERT_TRUE(Shell("mdel " + img + " ::/gone.gif")) << c.what;
    ASSERT_TRUE(Shell("mattrib " + img + " +h ::/short.gif")) << c.what;
    for (int partitioned = 0; partitioned < 2; ++partitioned) {
      std::string path = dir / "f.img";
      if (partitioned) {
        // A hard disk: the partition table in sector 0, the FAT16 partition from sector 1.
        std::string mbr(512, '\0');
        mbr[0x1BE + 4] = 0x06;
        mbr[0x1BE + 8] = 1;
        mbr[510] = char(0x55);
        mbr[511] = char(0xAA);
        path = dir / "hd.img";
        WriteFile(path, mbr + ReadHostFile(dir / "f.img"));
      }
      auto v = Mount(path);
      ASSERT_TRUE(v) << c.what;
      EXPECT_EQ(LabelOf(*v), "FLOPPY     ") << c.what;
      Lines root = Listing(*v, {});
      std::sort(root.begin(), root.end());  // mcopy's order follows the host's
      EXPECT_EQ(root, (Lines{"LONGPI~1.GIF 20 4", "SHORT.GIF 22 5", "SUB 10 0"})) << c.what;
      EXPECT_EQ(Listing(*v, {"SUB"}), (Lines{". 10 0", ".. 10 0", "DEEP.PCX 20 4"})) << c.what;
      EXPECT_EQ(ReadVolumeFile(*v, {}, "LONGPI~1.GIF"), "long") << c.what;
      EXPECT_EQ(ReadVolumeFile(*v, {"SUB"}, "DEEP.PCX"), "deep") << c.what;
    }
  }
}

// --- ISO images ---------------------------------------------------------

void IsoTree(const TempDir& dir) {
  WriteFile(dir / "in/Long Picture Name.gif", "long");
  WriteFile(dir / "in/short.gif", Pattern(5000, 's'));
  WriteFile(dir / "in/sub/deep.pcx", "deep");
}

TEST(IsoImage, RockRidgeOrJolietNamesGetAliasesAsOnAHostFolder) {
  SKIP_WITHOUT("xorriso");
  TempDir dir;
  IsoTree(dir);
  for (const char* names : {"-R -J", "-R", "-J"}) {
    std::filesystem::remove(dir / "cd.iso");
    ASSERT_TRUE(
        Shell("xorriso -as mkisofs " + std::string(names) + " -V PICS_CD -o " + (dir / "cd.iso") + " " + (dir / "in")))
        << names;
    auto v = Mount(dir / "cd.iso");
    ASSERT_TRUE(v) << names;
    EXPECT_EQ(LabelOf(*v), "PICS_CD    ") << names;
    EXPECT_EQ(Listing(*v, {}), (Lines{"LONGPI~1.GIF 01 4", "SHORT.GIF 01 5000", "SUB 10 0"})) << names;
    EXPECT_EQ(Listing(*v, {"SUB"}), (Lines{". 10 0", ".. 10 0", "DEEP.PCX 01 4"})) << names;
    EXPECT_EQ(ReadVolumeFile(*v, {}, "SHORT.GIF"), Pattern(5000, 's')) << names;
    EXPECT_EQ(ReadVolumeFile(*v, {"SUB"}, "DEEP.PCX"), "deep") << names;
    EXPECT_EQ(LabelOf(*Mount(dir / "cd.iso", "mine")), "MINE       ") << names;
  }
}

TEST(IsoImage, ACutShortImageAndADirectoryThatPointsBackUp) {
  SKIP_WITHOUT("xorriso");
  TempDir dir;
  IsoTree(dir);
  ASSERT_TRUE(Shell("xorriso -as mkisofs -R -o " + (dir / "cd.iso") + " " + (dir / "in")));
  std::string image = ReadHostFile(dir / "cd.iso");
  // The file data of SHORT.GIF: find it, cut the image in its middle.
  size_t data = image.find(Pattern(5000, 's'));
  ASSERT_NE(data, std::string::npos);
  WriteFile(dir / "cut.iso", image.substr(0, data + 2500));
  auto v = Mount(dir / "cut.iso");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}).size(), 3u);
  std::string read = ReadVolumeFile(*v, {}, "SHORT.GIF");
  EXPECT_EQ(read.substr(read.size() - kReadFault.size()), kReadFault);

  // SUB's record in the root points at the root itself.
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(image[at])) | uint32_t(uint8_t(image[at + 1])) << 8 |
           uint32_t(uint8_t(image[at + 2])) << 16 | uint32_t(uint8_t(image[at + 3])) << 24;
  };
  uint32_t root = le32(16 * 2048 + 156 + 2);
  size_t sub = image.find("\x03SUB", size_t(root) * 2048);
  ASSERT_NE(sub, std::string::npos);
  size_t record = sub - 32;
  for (int i = 0; i < 4; ++i) {
    image[record + 2 + i] = char(root >> (8 * i));
    image[record + 9 - i] = char(root >> (8 * i));
  }
  WriteFile(dir / "loop.iso", image);
  v = Mount(dir / "loop.iso");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}).size(), 3u);
  EXPECT_EQ(Listing(*v, {"SUB"}), Lines{kReadFault});
}

// --- Archives -----------------------------------------------------------

const std::vector<StoredEntry> kStored = {
    {"pics/one.gif", "one"},
    {"pics/deep/er/two.gif", "two"},  // deep and er only appear in paths
    {"Long Picture Name.gif", Pattern(70000, 'L')},
    {"empty/", "", Kind::kDir},
    {"link.gif", "pics/one.gif", Kind::kSymlink},
    {"../escape.gif", "up"},
    {"/abs.gif", "abs"},
    {"C:drive.gif", "drive"},
};

TEST(Archive, StoredPathsBecomeFoldersNamesStayInsideLinksAreLeftOut) {
  TempDir dir;
  struct Case {
    const char* format;
    const char* filter;
  } cases[] = {{"zip", ""}, {"7zip", ""}, {"tar", ""}, {"tar", "gzip"}, {"tar", "bzip2"}, {"tar", "xz"}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.format) + "+" + c.filter;
    const std::string path = dir / ("a." + what);
    std::vector<StoredEntry> entries = kStored;
    const bool tar = std::string(c.format) == "tar";
    // A backslash is a name's character in tar; ZIP readers take it as a separator.
    if (tar) entries.push_back({"hard.gif", "pics/one.gif", Kind::kHardlink});
    if (tar) entries.push_back({"back\\slash.gif", "back"});
    ASSERT_TRUE(WriteArchive(path, c.format, entries, c.filter)) << what;
    auto v = Mount(path);
    ASSERT_TRUE(v) << what;
    EXPECT_EQ(LabelOf(*v), "") << what;
    Lines root = Listing(*v, {});
    std::sort(root.begin(), root.end());  // 7z keeps empty folders after the files
    Lines expected = {"ABS.GIF 20 3",          "C_DRIV~1.GIF 20 5", "EMPTY 10 0",
                      "LONGPI~1.GIF 20 70000", "PICS 10 0",         "_~1 10 0"};
    if (tar) expected.insert(expected.begin() + 1, "BACK_S~1.GIF 20 4");
    EXPECT_EQ(root, expected) << what;
    EXPECT_EQ(Listing(*v, {"PICS"}), (Lines{". 10 0", ".. 10 0", "ONE.GIF 20 3", "DEEP 10 0"})) << what;
    EXPECT_EQ(Listing(*v, {"PICS", "DEEP", "ER"}), (Lines{". 10 0", ".. 10 0", "TWO.GIF 20 3"})) << what;
    EXPECT_EQ(Listing(*v, {"EMPTY"}), (Lines{". 10 0", ".. 10 0"})) << what;
    EXPECT_EQ(ReadVolumeFile(*v, {"PICS", "DEEP", "ER"}, "TWO.GIF"), "two") << what;
    EXPECT_EQ(ReadVolumeFile(*v, {"_~1"}, "ESCAPE.GIF"), "up") << what;
    EXPECT_EQ(ReadVolumeFile(*v, {}, "LONGPI~1.GIF"), Pattern(70000, 'L')) << what;
    EXPECT_EQ(ReadVolumeFile(*v, {}, "PICS"), kAccessDenied) << what;
    EXPECT_EQ(LabelOf(*Mount(path, "zipped")), "ZIPPED     ") << what;
  }
}

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (char& c : s) c = char((seed = seed * 1103515245 + 12345) >> 23);
  return s;
}

const struct ArchiveKind {
  const char* format;
  const char* filter;
} kArchiveKinds[] = {{"zip", ""}, {"7zip", ""}, {"tar", ""}, {"tar", "gzip"}, {"tar", "bzip2"}, {"tar", "xz"}};

// Every kind read at any position, forward and back, gives the bytes
// stored: from the entry where it stands, from what a file or the volume
// kept, or from a pass over the archive.
TEST(Archive, ReadsAtAnyPositionForwardAndBack) {
  TempDir dir;
  const std::string data = Pattern(100000, 'r');
  for (const ArchiveKind& k : kArchiveKinds) {
    const std::string what = std::string(k.format) + "+" + k.filter, path = dir / ("a." + what);
    ASSERT_TRUE(WriteArchive(path, k.format, {{"first.gif", "1"}, {"big.gif", data}, {"last.gif", "3"}}, k.filter))
        << what;
    auto v = Mount(path);
    ASSERT_TRUE(v) << what;
    for (int round = 0; round < 2; ++round) {
      std::unique_ptr<VolumeFile> file;
      ASSERT_TRUE(v->Open({}, "BIG.GIF", file).IsOk()) << what;
      EXPECT_EQ(file->Size(), 100000u);
      for (uint32_t at : {90000u, 10u, 50000u, 50010u, 0u, 99990u, 100000u}) {
        char buffer[64];
        uint16_t got = 0;
        ASSERT_TRUE(file->ReadAt(at, buffer, sizeof buffer, got).IsOk()) << what << " " << at;
        size_t expected = std::min<size_t>(sizeof buffer, data.size() - at);
        EXPECT_EQ(std::string(buffer, got), data.substr(at, expected)) << what << " " << at;
      }
    }
    EXPECT_EQ(ReadVolumeFile(*v, {}, "LAST.GIF"), "3") << what;
    EXPECT_EQ(ReadVolumeFile(*v, {}, "FIRST.GIF"), "1") << what;
  }
}

// An archive compressed as a whole (or a solid 7z) is decompressed once: a
// picture after a large entry costs no pass over the archive once mounted
// (the mount pass kept it) or once read (an animation that loops, a picture
// drawn after its header was read), and files read one after another go on
// from where the last one ended.
TEST(Archive, EachEntryIsDecompressedOnce) {
  TempDir dir;
  // (Not larger: libarchive 3.6 cannot read the entry after one of a few
  // megabytes back from a 7z that it wrote itself.)
  const std::string big = Pattern(1000000, 'b'), small = Pattern(20000, 's'), anim = Pattern(150000, 'a');
  for (const ArchiveKind& k : kArchiveKinds) {
    const std::string what = std::string(k.format) + "+" + k.filter, path = dir / ("a." + what);
    ASSERT_TRUE(WriteArchive(path, k.format, {{"big.bin", big}, {"small.gif", small}, {"anim.gif", anim}}, k.filter))
        << what;
    std::string error;
    std::shared_ptr<ImageFile> image = ImageFile::Open(path, error);
    ASSERT_TRUE(image) << error;
    std::unique_ptr<Volume> v = ArchiveVolume::Mount(image, {}, error);
    ASSERT_TRUE(v) << what << ": " << error;
    const bool wholeCompressed = std::string(k.filter) != "";
    const uint64_t mounted = image->BytesRead();
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "SMALL.GIF") == small) << what;
    if (wholeCompressed) {
      EXPECT_EQ(image->BytesRead(), mounted) << what;  // kept from the mount pass
    }
    // A picture's header read, its file closed, the picture read again whole.
    std::unique_ptr<VolumeFile> file;
    ASSERT_TRUE(v->Open({}, "ANIM.GIF", file).IsOk());
    char buffer[1000];
    uint16_t got;
    ASSERT_TRUE(file->ReadAt(0, buffer, 11, got).IsOk());
    EXPECT_EQ(std::string(buffer, got), anim.substr(0, 11)) << what;
    file.reset();
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "ANIM.GIF") == anim) << what;
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "SMALL.GIF") == small) << what;
    // An animation that loops reads its file from the start again and again.
    ASSERT_TRUE(v->Open({}, "ANIM.GIF", file).IsOk());
    const uint64_t before = image->BytesRead();
    for (int loop = 0; loop < 3; ++loop)
      for (uint32_t at = 0; at < anim.size(); at += sizeof buffer)
        ASSERT_TRUE(file->ReadAt(at, buffer, 1000, got).IsOk());
    EXPECT_EQ(image->BytesRead(), before) << what;
    // All of it: at most one pass over the archive after the mount.
    EXPECT_LE(image->BytesRead() - mounted, image->Size()) << what;
  }
}

// An entry too large to be kept by the volume (over 16 MB) but read whole is
// still read again from what its file kept, the same bytes.
TEST(Archive, AnEntryTooLargeToKeepReadsTheSameWhenOpenedAgain) {
  TempDir dir;
  const std::string large = Pattern(17 << 20, 'l');
  ASSERT_TRUE(WriteArchive(dir / "a.tar.gz", "tar", {{"large.gif", large}, {"small.gif", "small"}}, "gzip"));
  std::string error;
  std::shared_ptr<ImageFile> image = ImageFile::Open(dir / "a.tar.gz", error);
  ASSERT_TRUE(image) << error;
  std::unique_ptr<Volume> v = ArchiveVolume::Mount(image, {}, error);
  ASSERT_TRUE(v) << error;
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "LARGE.GIF", 32 << 20) == large);
  const uint64_t before = image->BytesRead();
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "LARGE.GIF", 32 << 20) == large);
  EXPECT_EQ(image->BytesRead(), before);
  EXPECT_EQ(ReadVolumeFile(*v, {}, "SMALL.GIF"), "small");
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "LARGE.GIF", 32 << 20) == large);
}

// An xz block header that asks for a 512 MB dictionary: decompressing it
// would take that much memory. What comes before it lists and reads; the
// entry that reaches into it is a read fault, and nothing is listed after it.
TEST(Archive, ADictionaryLargerThanTheMemoryLimitIsAReadFault) {
  SKIP_WITHOUT("xz");
  TempDir dir;
  const std::string pad = Noise(100000, 9);
  ASSERT_TRUE(WriteArchive(dir / "a.tar", "tar", {{"a.gif", "first"}, {"pad.bin", pad}, {"late.gif", "late"}}));
  ASSERT_TRUE(Shell("xz --block-size=64KiB -c " + (dir / "a.tar") + " > " + (dir / "a.tar.xz")));
  std::string xz = ReadHostFile(dir / "a.tar.xz");
  auto u8 = [&](size_t at) { return uint8_t(xz[at]); };
  auto varint = [&](size_t& at) {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      v |= uint64_t(u8(at) & 0x7F) << shift;
      if (!(u8(at++) & 0x80)) return v;
    }
  };
  // The index (behind the stream footer) gives the first block's size.
  const size_t footer = xz.size() - 12;
  const uint32_t backward = (uint32_t(u8(footer + 4)) | uint32_t(u8(footer + 5)) << 8 | uint32_t(u8(footer + 6)) << 16 |
                             uint32_t(u8(footer + 7)) << 24);
  size_t at = footer - (size_t(backward) + 1) * 4 + 1;
  ASSERT_GE(varint(at), 2u);  // blocks
  const uint64_t unpadded = varint(at);
  const size_t block = 12 + size_t((unpadded + 3) & ~uint64_t(3));
  const size_t headerSize = (size_t(u8(block)) + 1) * 4;
  const uint8_t flags = u8(block + 1);
  at = block + 2;
  if (flags & 0x40) varint(at);
  if (flags & 0x80) varint(at);
  ASSERT_EQ(varint(at), 0x21u);  // LZMA2
  ASSERT_EQ(varint(at), 1u);
  xz[at] = char(34);  // 2 << 28 bytes of dictionary
  uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(&xz[block]), headerSize - 4, 0);
  for (int i = 0; i < 4; ++i) xz[block + headerSize - 4 + i] = char(crc >> (8 * i));
  WriteFile(dir / "forged.tar.xz", xz);

  auto v = Mount(dir / "forged.tar.xz");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}), (Lines{"A.GIF 20 5", "PAD.BIN 20 100000"}));
  EXPECT_EQ(ReadVolumeFile(*v, {}, "A.GIF"), "first");
  std::string read = ReadVolumeFile(*v, {}, "PAD.BIN");
  ASSERT_GE(read.size(), kReadFault.size());
  EXPECT_EQ(read.substr(read.size() - kReadFault.size()), kReadFault);
  // The same file with its true dictionary reads whole.
  auto whole = Mount(dir / "a.tar.xz");
  ASSERT_TRUE(whole);
  EXPECT_EQ(ReadVolumeFile(*whole, {}, "LATE.GIF"), "late");
  EXPECT_TRUE(ReadVolumeFile(*whole, {}, "PAD.BIN") == pad);
}

// Names of every length up to two words and a bit, ASCII, with a whole
// UTF-8 character, or with a byte that starts none, at every place.
TEST(Archive, ZipNamesAreUtf8OrNot) {
  for (size_t length = 0; length <= 20; ++length) {
    const std::string ascii(length, 'a');
    EXPECT_TRUE(volumes::IsUtf8(ascii)) << length;
    for (size_t at = 0; at < length; ++at) {
      std::string bad = ascii;
      bad[at] = '\x82';  // a continuation byte with nothing before it
      EXPECT_FALSE(volumes::IsUtf8(bad)) << length << " " << at;
      if (at + 1 < length) {
        std::string good = ascii;
        good[at] = '\xC3', good[at + 1] = '\xA9';  // é
        EXPECT_TRUE(volumes::IsUtf8(good)) << length << " " << at;
        good.resize(at + 1);  // é cut after its first byte
        EXPECT_FALSE(volumes::IsUtf8(good)) << length << " " << at;
      }
    }
  }
}

TEST(Archive, ZipsOfEveryLayoutReadWhereTheirCentralDirectorySays) {
  TempDir dir;
  const std::string a = Pattern(3000, 'a'), b = Pattern(3000, 'b');
  WriteFile(dir / "a.gif", a);
  WriteFile(dir / "b.gif", b);
  ASSERT_TRUE(WriteArchive(dir / "plain.zip", "zip", {{"a.gif", a}, {"b.gif", b}}));
  // A program before the archive moves every offset.
  WriteFile(dir / "sfx.zip", std::string(777, 'x') + ReadHostFile(dir / "plain.zip"));
  struct Case {
    const char* what;
    const char* tool;  // needed to make it, or nullptr
    std::string make;  // a shell command in dir
  } cases[] = {
      {"libarchive's writer", nullptr, "cp plain.zip made.zip"},
      {"self-extractor", nullptr, "cp sfx.zip made.zip"},
      // Written to a pipe: a data descriptor after each entry's data, ZIP64 extra fields.
      {"streamed", "python3",
       "python3 -c 'import sys, zipfile\n"
       "z = zipfile.ZipFile(sys.stdout.buffer, \"w\", zipfile.ZIP_DEFLATED)\n"
       "for n in (\"a.gif\", \"b.gif\"):\n"
       "  with z.open(n, \"w\", force_zip64=True) as f: f.write(open(n, \"rb\").read())\n"
       "z.close()' | cat > made.zip"},
      {"ZIP64 end records", "zip", "zip -q -fz made.zip a.gif b.gif"},
  };
  for (const Case& c : cases) {
    if (c.tool && !HaveTool(c.tool)) {
      std::printf("%s: %s is not installed (make deps installs it): skipped\n", c.what, c.tool);
      continue;
    }
    std::filesystem::remove(dir / "made.zip");
    ASSERT_TRUE(Shell("cd " + dir.path.string() + " && " + c.make)) << c.what;
    auto v = Mount(dir / "made.zip");
    ASSERT_TRUE(v) << c.what;
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "B.GIF") == b) << c.what;
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "A.GIF") == a) << c.what;
  }
}

// The central directory is read a piece at a time: records that cross from
// one piece to the next, a record longer than a piece (its name in a field
// at its end) and an archive comment longer than the end record is first
// looked for in are all read,
// and a directory in another order than the local headers lists the files
// in the order of the headers all the same.
TEST(Archive, ZipDirectoriesReadInPiecesListInTheOrderOfTheLocalHeaders) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  ASSERT_TRUE(Shell("cd " + dir.path.string() +
                    " && python3 -c 'import struct, zipfile, zlib\n"
                    "for name, reverse in ((\"order.zip\", False), (\"reverse.zip\", True)):\n"
                    "  z = zipfile.ZipFile(name, \"w\")\n"
                    "  for i in range(400):\n"
                    "    info = zipfile.ZipInfo(\"%03d\" % i + \"x\" * (3000 if i == 200 else 150) + \".gif\")\n"
                    "    if i == 200:\n"
                    "      # The name to list comes after 3,000 of its own and 64,000 bytes of another field.\n"
                    "      raw = info.filename.encode()\n"
                    "      info.extra = struct.pack(\"<HH\", 0xCAFE, 64000) + bytes(64000) + struct.pack(\"<HHBI\", "
                    "0x7075, 16, 1, zlib.crc32(raw)) + b\"unicode.gif\"\n"
                    "    z.writestr(info, \"GIF89a %d\" % i)\n"
                    "  if reverse: z.filelist.reverse()\n"
                    "  z.comment = b\"z\" * 5000\n"
                    "  z.close()\n'"));
  Lines expected;
  for (int i = 0; i < 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03dXXX~1.GIF", i);
    expected.push_back(std::string(name) + " 20 " +
                       std::to_string(std::string("GIF89a ").size() + std::to_string(i).size()));
  }
  expected[200] = "UNICODE.GIF 20 10";
  for (const char* name : {"order.zip", "reverse.zip"}) {
    std::string error;
    std::shared_ptr<ImageFile> image = ImageFile::Open(dir / name, error);
    ASSERT_TRUE(image) << error;
    std::unique_ptr<Volume> v = ZipVolume::Mount(image, {});
    ASSERT_TRUE(v) << name;
    EXPECT_EQ(Listing(*v, {}), expected) << name;
    for (int i : {0, 200, 201, 399})
      EXPECT_EQ(ReadVolumeFile(*v, {}, expected[size_t(i)].substr(0, expected[size_t(i)].find(' '))),
                "GIF89a " + std::to_string(i))
          << name;
  }
}

// A ZIP entry is read from its local header with reads of the size it needs:
// a small picture of a large ZIP costs little more than its own bytes, and
// an entry whose data does not match its CRC is a read fault at its end.
TEST(Archive, ZipEntriesAreReadWithReadsOfTheirSizeAndCheckedByTheirCrc) {
  TempDir dir;
  std::vector<StoredEntry> entries;
  for (int i = 0; i < 50; ++i) entries.push_back({"big" + std::to_string(i) + ".bin", Noise(20000, uint32_t(i))});
  entries.push_back({"small.gif", "GIF89a small"});
  entries.push_back({"last.bin", Noise(300000, 99)});
  ASSERT_TRUE(WriteArchive(dir / "a.zip", "zip", entries));
  // The program's own ZIP reader, and the archive module's.
  for (bool own : {true, false}) {
    std::string error;
    std::shared_ptr<ImageFile> image = ImageFile::Open(dir / "a.zip", error);
    ASSERT_TRUE(image) << error;
    std::unique_ptr<Volume> v;
    if (own) v = ZipVolume::Mount(image, {});
    else v = ArchiveVolume::Mount(image, {}, error);
    ASSERT_TRUE(v) << own << error;
    uint64_t before = image->BytesRead();
    EXPECT_EQ(ReadVolumeFile(*v, {}, "SMALL.GIF"), "GIF89a small") << own;
    EXPECT_LE(image->BytesRead() - before, 1024u) << own;
    before = image->BytesRead();
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "LAST.BIN") == entries.back().content) << own;
    EXPECT_LE(image->BytesRead() - before, 300000u + 1024u) << own;
  }

  // A byte of LAST.BIN's data changed (noise is stored as it is, deflated).
  std::string zip = ReadHostFile(dir / "a.zip");
  size_t at = zip.find(entries.back().content.substr(150000, 64));
  ASSERT_NE(at, std::string::npos);
  zip[at] = char(zip[at] ^ 0x55);
  WriteFile(dir / "bad.zip", zip);
  auto bad = Mount(dir / "bad.zip");
  ASSERT_TRUE(bad);
  std::string read = ReadVolumeFile(*bad, {}, "LAST.BIN");
  ASSERT_GE(read.size(), kReadFault.size());
  EXPECT_EQ(read.substr(read.size() - kReadFault.size()), kReadFault);
  EXPECT_EQ(ReadVolumeFile(*bad, {}, "SMALL.GIF"), "GIF89a small");
}

// A small deflated entry that is damaged halfway still gives what it holds
// up to the damage, and then the read fault, as a big one does.
TEST(Archive, ADamagedSmallZipEntryGivesWhatItHoldsBeforeTheDamage) {
  TempDir dir;
  std::string text = Noise(100000, 7);
  for (char& c : text) c = char('a' + (c & 15));  // deflated by codes, not stored
  ASSERT_TRUE(WriteArchive(dir / "a.zip", "zip", {{"text.txt", text}}));
  std::string zip = ReadHostFile(dir / "a.zip");
  ASSERT_LT(zip.size(), text.size());
  const size_t data = 30 + std::string("text.txt").size();  // after the first local header
  const size_t middle = data + (zip.size() - data) / 4;
  for (size_t i = 0; i < 64; ++i) zip[middle + i] = char(zip[middle + i] ^ 0xA5);
  WriteFile(dir / "bad.zip", zip);
  auto bad = Mount(dir / "bad.zip");
  ASSERT_TRUE(bad);
  const std::string read = ReadVolumeFile(*bad, {}, "TEXT.TXT");
  ASSERT_GT(read.size(), 4096 + kReadFault.size());
  EXPECT_EQ(read.substr(0, 4096), text.substr(0, 4096));
  EXPECT_EQ(read.substr(read.size() - kReadFault.size()), kReadFault);
}

// A ZIP of stored and deflated files (encrypted ones among them) is the
// program's own to read; one with a file of another method goes whole to the
// archive reader, which reads that file through libarchive and the rest as
// the program does.
TEST(Archive, AZipWithAFileOfAnotherMethodGoesWholeToTheArchiveReader) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  const std::string a = Pattern(5000, 'a'), b = Pattern(7000, 'b');
  WriteFile(dir / "a.gif", a);
  WriteFile(dir / "b.gif", b);
  ASSERT_TRUE(Shell("cd " + dir.path.string() +
                    " && python3 -c 'import zipfile\n"
                    "for name, method in ((\"own.zip\", zipfile.ZIP_STORED), (\"other.zip\", zipfile.ZIP_BZIP2)):\n"
                    "  with zipfile.ZipFile(name, \"w\") as z:\n"
                    "    z.write(\"a.gif\", \"A.GIF\", zipfile.ZIP_DEFLATED)\n"
                    "    z.write(\"b.gif\", \"SUB/B.GIF\", method)\n'"));
  for (const char* name : {"own.zip", "other.zip"}) {
    std::string error;
    std::shared_ptr<ImageFile> image = ImageFile::Open(dir / name, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(ZipVolume::Mount(image, {}) != nullptr, std::string(name) == "own.zip") << name;
    auto v = Mount(dir / name);
    ASSERT_TRUE(v) << name;
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "A.GIF") == a) << name;
    EXPECT_TRUE(ReadVolumeFile(*v, {"SUB"}, "B.GIF") == b) << name;
  }
}

// A tar whose last member is a ZIP ends in that ZIP's central directory: it
// is still the tar, with the ZIP one of its files.
TEST(Archive, ATarThatEndsInAZipIsTheTar) {
  TempDir dir;
  ASSERT_TRUE(WriteArchive(dir / "inner.zip", "zip", {{"inner.gif", "inner"}}));
  const std::string inner = ReadHostFile(dir / "inner.zip");
  ASSERT_TRUE(WriteArchive(dir / "outer.tar", "tar", {{"outer.gif", "outer"}, {"inner.zip", inner}}));
  auto v = Mount(dir / "outer.tar");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}), (Lines{"OUTER.GIF 20 5", "INNER.ZIP 20 " + std::to_string(inner.size())}));
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "INNER.ZIP") == inner);
}

TEST(Archive, EncryptedEntriesAreAccessDenied) {
  TempDir dir;
  ASSERT_TRUE(WriteArchive(dir / "secret.zip", "zip", {{"secret.gif", "GIF89a secret"}}, "", "password"));
  auto v = Mount(dir / "secret.zip");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}), Lines{"SECRET.GIF 20 13"});
  EXPECT_EQ(ReadVolumeFile(*v, {}, "SECRET.GIF"), kAccessDenied);
}

TEST(Archive, ACutShortArchiveListsWhatItHoldsAndMissingDataIsAReadFault) {
  TempDir dir;
  // Data that does not compress, so that a cut in the archive is a cut in it.
  std::string last(50000, 0);
  uint32_t seed = 1;
  for (char& c : last) c = char((seed = seed * 1103515245 + 12345) >> 23);
  for (const char* format : {"zip", "tar"}) {
    const std::string path = dir / (std::string("whole.") + format);
    ASSERT_TRUE(WriteArchive(path, format, {{"a.gif", "first"}, {"b.gif", last}}));
    std::string bytes = ReadHostFile(path);
    // Cut in the middle of b.gif's data.
    size_t at = bytes.size() / 2;
    WriteFile(dir / "cut", bytes.substr(0, at + 1000));
    auto v = Mount(dir / "cut");
    ASSERT_TRUE(v) << format;
    Lines listed = Listing(*v, {});
    EXPECT_EQ(listed, (Lines{"A.GIF 20 5", "B.GIF 20 50000"})) << format;
    EXPECT_EQ(ReadVolumeFile(*v, {}, "A.GIF"), "first") << format;
    std::string read = ReadVolumeFile(*v, {}, "B.GIF");
    ASSERT_GE(read.size(), kReadFault.size()) << format;
    EXPECT_EQ(read.substr(read.size() - kReadFault.size()), kReadFault) << format;
  }
}

TEST(Archive, AnEntryDeclaredAt4GbReadsAsFarAsItsDataGoes) {
  TempDir dir;
  ASSERT_TRUE(WriteArchive(dir / "a.tar", "tar", {{"huge.gif", "GIF89a and then some"}}));
  std::string tar = ReadHostFile(dir / "a.tar");
  // The ustar header's size field: 4 GB in octal, and its checksum again.
  std::memcpy(&tar[124], "40000000000", 11);
  std::memset(&tar[148], ' ', 8);
  unsigned sum = 0;
  for (int i = 0; i < 512; ++i) sum += uint8_t(tar[i]);
  std::snprintf(&tar[148], 8, "%06o", sum);
  WriteFile(dir / "huge.tar", tar);
  auto v = Mount(dir / "huge.tar");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}), Lines{"HUGE.GIF 20 4294967295"});
  std::unique_ptr<VolumeFile> file;
  ASSERT_TRUE(v->Open({}, "HUGE.GIF", file).IsOk());
  char head[6];
  uint16_t got = 0;
  ASSERT_TRUE(file->ReadAt(0, head, 6, got).IsOk());
  EXPECT_EQ(std::string(head, got), "GIF89a");
}

TEST(Archive, FiftyThousandEntriesInOneFolder) {
  TempDir dir;
  std::vector<StoredEntry> entries;
  for (int i = 0; i < 50000; ++i) entries.push_back({"many/p" + std::to_string(i) + ".gif", ""});
  ASSERT_TRUE(WriteArchive(dir / "many.zip", "zip", entries));
  auto v = Mount(dir / "many.zip");
  ASSERT_TRUE(v);
  Lines listed = Listing(*v, {"MANY"});
  ASSERT_EQ(listed.size(), 50002u);
  EXPECT_EQ(listed[2], "P0.GIF 20 0");
  EXPECT_EQ(listed.back(), "P49999.GIF 20 0");
}

TEST(Archive, LzhAndCabMadeByTheirTools) {
  TempDir dir;
  WriteFile(dir / "in/one.gif", "one");
  WriteFile(dir / "in/sub/two.gif", Pattern(3000, 't'));
  struct Case {
    const char* tool;
    std::string make;
  } cases[] = {
      {"lha", "cd " + (dir / "in") + " && lha a ../a.lzh one.gif sub/two.gif"},
      {"gcab", "cd " + (dir / "in") + " && gcab -c ../a.cab one.gif sub/two.gif"},
  };
  int made = 0;
  for (const Case& c : cases) {
    if (!HaveTool(c.tool)) {
      std::printf("%s is not installed (make deps installs it): skipped\n", c.tool);
      continue;
    }
    const std::string path = dir / (std::string("a.") + (std::string(c.tool) == "lha" ? "lzh" : "cab"));
    ASSERT_TRUE(Shell(c.make)) << c.tool;
    auto v = Mount(path);
    ASSERT_TRUE(v) << c.tool;
    EXPECT_EQ(Listing(*v, {}), (Lines{"ONE.GIF 20 3", "SUB 10 0"})) << c.tool;
    EXPECT_EQ(ReadVolumeFile(*v, {"SUB"}, "TWO.GIF"), Pattern(3000, 't')) << c.tool;
    ++made;
  }
  if (made == 0) GTEST_SKIP() << "neither lha nor gcab is installed";
}

// Names beyond ASCII as each kind stores them: UTF-8 with the ZIP's flag
// (Python), Info-ZIP's Unicode path field (zip), UTF-16 (7z), code page 437
// without any flag (DOS tools), all listed whatever the program's locale,
// which stays as it was.
TEST(Archive, NamesBeyondAsciiAreListedAndTheLocaleStays) {
  TempDir dir;
  const std::vector<std::string> names = {"café.gif", "Bild für Oma.gif", "日本.gif", "plain.gif"};
  for (const std::string& n : names) WriteFile(dir / ("in/" + n), "GIF89a " + n);
  struct Case {
    const char* what;
    const char* tool;
    std::string make;
    // clang-format off
  } cases[] = {
      {"python", "python3",
       "cd " + (dir / "in") + " && python3 -c 'import sys, zipfile, os\n"
       "z = zipfile.ZipFile(\"../made\", \"w\", zipfile.ZIP_DEFLATED)\n"
       "for n in sorted(os.listdir(\".\")): z.write(n)\n"
       "z.close()'"},
      {"zip", "zip", "cd " + (dir / "in") + " && zip -q ../made.zip * && mv ../made.zip ../made"},
      {"7z", "7zz", "cd " + (dir / "in") + " && 7zz a -bd ../made.7z * >/dev/null && mv ../made.7z ../made"},
      {"cab", "gcab", "cd " + (dir / "in") + " && gcab -c ../made *"},
  };
  // clang-format on
  for (const Case& c : cases) {
    if (!HaveTool(c.tool)) {
      std::printf("%s: %s is not installed: skipped\n", c.what, c.tool);
      continue;
    }
    std::filesystem::remove(dir / "made");
    ASSERT_TRUE(Shell(c.make)) << c.what;
    auto v = Mount(dir / "made");
    ASSERT_TRUE(v) << c.what;
    Lines listed = Listing(*v, {});
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (Lines{"BILDF_~1.GIF 20 24", "CAF_~1.GIF 20 16", "PLAIN.GIF 20 16", "__~1.GIF 20 17"})) << c.what;
    EXPECT_EQ(ReadVolumeFile(*v, {}, "__~1.GIF"), "GIF89a 日本.gif") << c.what;
  }
  // A name in code page 437 without the UTF-8 flag: "caf\x82.gif".
  ASSERT_TRUE(WriteArchive(dir / "dos.zip", "zip", {{"cafX.gif", "dos"}, {"plain.gif", "plain"}}));
  std::string zip = ReadHostFile(dir / "dos.zip");
  for (size_t at = zip.find("cafX"); at != std::string::npos; at = zip.find("cafX", at)) zip[at + 3] = '\x82';
  WriteFile(dir / "dos.zip", zip);
  auto v = Mount(dir / "dos.zip");
  ASSERT_TRUE(v);
  EXPECT_EQ(Listing(*v, {}), (Lines{"CAF_~1.GIF 20 3", "PLAIN.GIF 20 5"}));
  EXPECT_EQ(ReadVolumeFile(*v, {}, "CAF_~1.GIF"), "dos");
  EXPECT_EQ(MB_CUR_MAX, 1u);  // the C locale of this program, untouched
}

// A 7z of two folders, the second's LZMA2 coder asking for a 1 GB
// dictionary: its file is a read fault before anything is decompressed,
// the other reads. With the header packed, the coders inside it are checked
// as well (the archive as 7-Zip makes it by default). The same through the
// program's own reader and through libarchive.
TEST(Archive, A7zFolderThatNeedsMoreMemoryThanAllowedIsAReadFault) {
  SKIP_WITHOUT("7zz");
  TempDir dir;
  const std::string a = Noise(3000, 1), b = Noise(3000, 2);
  WriteFile(dir / "in/a.gif", a);
  WriteFile(dir / "in/b.gif", b);
  ASSERT_TRUE(Shell("cd " + (dir / "in") + " && 7zz a -bd -mhc=off -ms=off ../plain.7z a.gif b.gif"));
  ASSERT_TRUE(Shell("cd " + (dir / "in") + " && 7zz a -bd -ms=off ../packed.7z a.gif b.gif"));
  std::string z = ReadHostFile(dir / "plain.7z");
  auto le64 = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | uint8_t(z[at + i]);
    return v;
  };
  const size_t header = 32 + size_t(le64(12)), size = size_t(le64(20));
  size_t coder = z.find("\x21\x21\x01", header);
  ASSERT_NE(coder, std::string::npos);
  coder = z.find("\x21\x21\x01", coder + 3);  // the second folder's
  ASSERT_LT(coder, header + size);
  z[coder + 3] = char(36);  // 2 << 29 bytes
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) z[at + i] = char(v >> (8 * i));
  };
  put32(28, lzma_crc32(reinterpret_cast<const uint8_t*>(&z[header]), size, 0));
  put32(8, lzma_crc32(reinterpret_cast<const uint8_t*>(&z[12]), 20, 0));
  WriteFile(dir / "forged.7z", z);

  for (const char* name : {"plain.7z", "packed.7z"}) {
    auto v = Mount(dir / name);
    ASSERT_TRUE(v) << name;
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "B.GIF") == b) << name;
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "A.GIF") == a) << name;
  }
  // The program's own 7z reader, and libarchive's behind the check.
  std::string error;
  std::unique_ptr<Volume> readers[] = {Mount(dir / "forged.7z"),
                                       ArchiveVolume::Mount(ImageFile::Open(dir / "forged.7z", error), {}, error)};
  for (std::unique_ptr<Volume>& v : readers) {
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(Listing(*v, {}), (Lines{"A.GIF 20 3000", "B.GIF 20 3000"}));
    EXPECT_EQ(ReadVolumeFile(*v, {}, "B.GIF"), kReadFault);
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "A.GIF") == a);
  }
}

// --- Recognising the kind -----------------------------------------------

TEST(ImageKind, AFileOfNoKnownKindIsRefusedWithAReason) {
  TempDir dir;
  WriteFile(dir / "text.txt", "just some text, not an archive\n");
  WriteFile(dir / "empty", "");
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {dir / "text.txt", "not a folder, disk image or archive that can be read"},
      {dir / "empty", "not a folder, disk image or archive that can be read"},
      {dir / "missing", "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(OpenImageVolume(c.path, {}, error), nullptr) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

}  // namespace
