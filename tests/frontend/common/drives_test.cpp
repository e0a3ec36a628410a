#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/common/drives.h"
#include "volumes/volume.h"
#include "support/fake_host.h"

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
  options.drives = {{'A', true, ""}, {'D', false, folder.path.string()}, {'E', false, plain.path.string()}};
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
  EXPECT_TRUE(d->Probe().ok());
  ASSERT_TRUE(d->Label(label).ok());
  EXPECT_EQ(label, "MY PICS    ");
  volumes::DirListing entries;
  ASSERT_TRUE(d->List({}, entries).ok());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "SUNSET~1.GIF");

  // E: a folder without a label.
  volumes::Volume* e = t.pc.dos.VolumeOf(4);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->Label(label).ok());
  EXPECT_EQ(label, "");

  // Letters not given stay without a drive, F: too despite its label.
  for (uint8_t drive : {uint8_t(1), uint8_t(2), uint8_t(5)}) EXPECT_EQ(t.pc.dos.VolumeOf(drive), nullptr) << int(drive);
}

}  // namespace
