#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fat_image.h"
#include "frontend/common/drives.h"
#include "support/fake_host.h"
#include "support/image_files.h"
#include "volumes/volume.h"

namespace {

namespace fs = std::filesystem;
using volumes::VolumeStatus;

struct TempFolder {
  fs::path path;
  TempFolder() {
    char tmpl[] = "/tmp/picbrowse-drives-XXXXXX";
    if (::mkdtemp(tmpl)) path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(AttachDrives, EmptyDriveAndFolderDriveWithItsLabel) {
  TempFolder folder, plain;
  ASSERT_FALSE(folder.path.empty());
  ASSERT_FALSE(plain.path.empty());
  std::ofstream(folder.path / "sunset picture.gif") << "GIF89a";
  frontend::Options options;
  options.drives = {{'A', true, "", false, {}},
                    {'D', false, folder.path.string(), false, {}},
                    {'E', false, plain.path.string(), false, {}}};
  // The last label of a letter counts; one for a letter without a folder is ignored.
  options.labels = {{'D', "old"}, {'D', "my pics"}, {'A', "floppy"}, {'F', "nothing"}};
  testing_support::TestPc t;
  frontend::AttachDrives(t.pc, options);

  // A: exists, and every access is a critical "drive not ready".
  volumes::Volume* a = t.pc.dos.VolumeOf(0);
  ASSERT_NE(a, nullptr);
  VolumeStatus s = a->Probe();
  EXPECT_EQ(s.kind, VolumeStatus::Kind::kCritical);
  EXPECT_EQ(s.code, volumes::kCriticalNotReady);
  std::string label = "x";
  s = a->Label(label);
  EXPECT_EQ(s.kind, VolumeStatus::Kind::kCritical);
  EXPECT_EQ(s.code, volumes::kCriticalNotReady);

  // D: the folder, its label in DOS form, its long name behind an alias.
  volumes::Volume* d = t.pc.dos.VolumeOf(3);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->Probe().IsOk());
  ASSERT_TRUE(d->Label(label).IsOk());
  EXPECT_EQ(label, "MY PICS    ");
  volumes::DirListing entries;
  ASSERT_TRUE(d->List({}, entries).IsOk());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "SUNSET~1.GIF");

  // E: a folder without a label.
  volumes::Volume* e = t.pc.dos.VolumeOf(4);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->Label(label).IsOk());
  EXPECT_EQ(label, "");

  // Letters not given stay without a drive, F: too despite its label.
  for (uint8_t drive : {uint8_t(1), uint8_t(2), uint8_t(5)}) EXPECT_EQ(t.pc.dos.VolumeOf(drive), nullptr) << int(drive);
}

// A drive file is read once, by the check of the option: the drive mounted is
// that volume, so a file changed or removed after the check is still the one
// that was checked; the label of --label, else the file's own.
TEST(AttachDrives, ADriveFileIsTheVolumeTheOptionCheckOpened) {
  testing_support::TempDir dir;
  ASSERT_TRUE(testing_support::WriteArchive(dir / "pics.zip", "zip", {{"a.gif", "GIF89a"}}));
  ASSERT_TRUE(fatimage::Floppy("FLOPPY").Save(dir / "disk.img"));
  std::vector<std::string> words = {"picbrowse", "--drive", "D=" + (dir / "pics.zip"), "--label",
                                    "D=my pics", "--drive", "E=" + (dir / "disk.img")};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  std::string error;
  auto options = frontend::ParseOptions(int(argv.size()), argv.data(), error);
  ASSERT_TRUE(options) << error;
  fs::remove(dir / "pics.zip");
  testing_support::WriteFile(dir / "other", "no longer an image");
  fs::rename(dir / "other", dir / "disk.img");

  testing_support::TestPc t;
  frontend::AttachDrives(t.pc, *options);
  volumes::Volume* d = t.pc.dos.VolumeOf(3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(testing_support::Listing(*d, {}), std::vector<std::string>{"A.GIF 20 6"});
  EXPECT_EQ(testing_support::ReadVolumeFile(*d, {}, "A.GIF"), "GIF89a");
  std::string label;
  ASSERT_TRUE(d->Label(label).IsOk());
  EXPECT_EQ(label, "MY PICS    ");
  volumes::Volume* e = t.pc.dos.VolumeOf(4);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->Label(label).IsOk());
  EXPECT_EQ(label, "FLOPPY     ");
  EXPECT_EQ(testing_support::Listing(*e, {}), std::vector<std::string>{});
}

}  // namespace
