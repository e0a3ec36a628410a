// Drives made of files, browsed as a user would: from the drive menu to the
// tree, the file list and a picture, on every kind (FAT image, ISO image,
// ZIP, 7z (libarchive's and 7-Zip's, read by the program and through
// libarchive), compressed tar, LZH, CAB); and damaged ones that still end well.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/browser_run.h"
#include "fat_image.h"
#include "frontend/common/drives.h"
#include "frontend/common/options.h"
#include "support/image_files.h"
#include "volumes/volume_image.h"

namespace {

using testing_support::HaveTool;
using testing_support::Shell;
using testing_support::StoredEntry;
using testing_support::TempDir;
using testing_support::WriteFile;

// Drive D: from a file; A: without a disk, C: an empty memory drive.
e2e::Mount DriveFile(const std::string& path) {
  return [path](machine::Pc& pc) {
    pc.dos.Mount('A', std::make_unique<volumes::NoMediumVolume>());
    e2e::MountMemory(pc, 'C');
    std::string error;
    auto v = volumes::OpenImageVolume(path, {}, error);
    ASSERT_NE(v, nullptr) << path << ": " << error;
    pc.dos.Mount('D', std::move(v));
  };
}

// Drive D: from a file as the command line gives it: the file opened once by
// the check of the option, and that volume mounted; A: without a disk, C: an
// empty folder.
e2e::Mount DriveOption(const TempDir& dir, const std::string& path) {
  std::filesystem::create_directories(dir.path / "empty");
  std::vector<std::string> words = {"picbrowse", "--drive",  "A=empty", "--drive", "C=" + (dir / "empty"),
                                    "--drive",   "D=" + path};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  std::string error;
  auto options = frontend::ParseOptions(int(argv.size()), argv.data(), error);
  EXPECT_TRUE(options) << path << ": " << error;
  auto shared = std::make_shared<frontend::Options>(options.value_or(frontend::Options{}));
  return [shared](machine::Pc& pc) { frontend::AttachDrives(pc, *shared); };
}

// The drive menu, D:, its folder PICS, the file list, the first picture in
// mode 13, dumped; then back to the file list.
std::string BrowseScript(const std::string& dump, const std::string& label) {
  return "key Enter\n"
         "expect 12 31 \" D:  " +
         label +
         "\"\n"
         "key Down\nkey Down\nkey Enter\n"
         "expect 3 8 Select a directory and press enter (or click twice)...\n"
         "expect 8 10 D:\\\n"
         "expect 9 10 └───PICS\n"
         "key Down\nkey Enter\n"
         "expect 3 4 Select a file for display and press enter (or click twice)...\n"
         "expect 8 6 FIRST.GIF\n"
         "expect 9 6 LONGPI~1.GIF\n"
         "key Enter\n"
         "expect 13 51  Width:            64\n"
         "key Enter\n"
         "expect-mode 13\n"
         "picture " +
         dump +
         "\n"
         "key Space\n"
         "expect 8 6 FIRST.GIF\n";
}

TEST(DriveFiles, EachKindFromTheDriveMenuToAPicture) {
  TempDir dir;
  const std::string first = e2e::SmallGif(64, 40), second = e2e::SmallGif(48, 30);
  WriteFile(dir / "in/pics/first.gif", first);
  WriteFile(dir / "in/pics/Long Picture Name.gif", second);
  const std::vector<StoredEntry> stored = {{"pics/first.gif", first}, {"pics/Long Picture Name.gif", second}};

  // The same pictures on a memory drive give the picture to compare with.
  auto memory = [&](machine::Pc& pc) {
    pc.dos.Mount('A', std::make_unique<volumes::NoMediumVolume>());
    e2e::MountMemory(pc, 'C');
    volumes::MemoryVolume* d = e2e::MountMemory(pc, 'D');
    d->SetLabel("MEMORY");
    d->AddFile("\\PICS\\FIRST.GIF", first).AddFile("\\PICS\\LONGPI~1.GIF", second);
  };
  const std::string reference = dir / "reference.ppm";
  auto r = e2e::RunBrowser(BrowseScript(reference, "MEMORY"), memory);
  ASSERT_EQ(r.status, 0) << r.output;

  struct Kind {
    const char* what;
    const char* tool;  // needed to make it, or nullptr
    std::function<bool(const std::string&)> make;
    const char* label;
  };
  const std::string in = dir / "in";
  // clang-format off
  const Kind kinds[] = {
      {"FAT floppy", nullptr,
       [&](const std::string& path) {
         fatimage::Floppy f("FLOPPY");
         uint16_t pics = f.AddDir(0, "PICS");
         f.AddFile(pics, "FIRST.GIF", first);
         f.AddFile(pics, "LONGPI~1.GIF", second);
         return f.Save(path);
       },
       "FLOPPY"},
      {"zip", nullptr, [&](const std::string& path) { return testing_support::WriteArchive(path, "zip", stored); }, ""},
      {"7z", nullptr, [&](const std::string& path) { return testing_support::WriteArchive(path, "7zip", stored); }, ""},
      {"tar", nullptr, [&](const std::string& path) { return testing_support::WriteArchive(path, "tar", stored); },
       ""},
      {"tar.gz", nullptr,
       [&](const std::string& path) { return testing_support::WriteArchive(path, "tar", stored, "gzip"); }, ""},
      {"tar.bz2", nullptr,
       [&](const std::string& path) { return testing_support::WriteArchive(path, "tar", stored, "bzip2"); }, ""},
      {"tar.xz", nullptr,
       [&](const std::string& path) { return testing_support::WriteArchive(path, "tar", stored, "xz"); }, ""},
      {"infozip", "zip",
       [&](const std::string& path) {
         return Shell("cd " + in + " && zip -q -r " + path + ".zip pics && mv " + path + ".zip " + path);
       },
       ""},
      {"7zz", "7zz",
       [&](const std::string& path) {
         return Shell("cd " + in + " && 7zz a -bd -mf=BCJ -ms=on " + path + ".7z pics && mv " + path + ".7z " + path);
       },
       ""},
      {"7zz-ppmd", "7zz",
       [&](const std::string& path) {
         return Shell("cd " + in + " && 7zz a -bd -m0=PPMd " + path + ".7z pics && mv " + path + ".7z " + path);
       },
       ""},
      {"iso", "xorriso",
       [&](const std::string& path) { return Shell("xorriso -as mkisofs -R -J -V CDROM -o " + path + " " + in); },
       "CDROM"},
      {"lzh", "lha",
       [&](const std::string& path) {
         return Shell("cd " + in + " && lha a " + path + " pics/first.gif 'pics/Long Picture Name.gif'");
       },
       ""},
      {"cab", "gcab",
       [&](const std::string& path) {
         return Shell("cd " + in + " && gcab -c " + path + " pics/first.gif 'pics/Long Picture Name.gif'");
       },
       ""},
  };
  // clang-format on
  for (const Kind& k : kinds) {
    if (k.tool && !HaveTool(k.tool)) {
      std::printf("%s: %s is not installed (make deps installs it): skipped\n", k.what, k.tool);
      continue;
    }
    const std::string path = dir / (std::string("drive.") + k.what);
    ASSERT_TRUE(k.make(path)) << k.what;
    const std::string dump = dir / (std::string(k.what) + ".ppm");
    // Mounted by itself, and as the command line mounts it.
    r = e2e::RunBrowser(BrowseScript(dump, k.label), DriveFile(path));
    EXPECT_EQ(r.status, 0) << k.what << "\n" << r.output;
    EXPECT_EQ(testing_support::ReadHostFile(dump), testing_support::ReadHostFile(reference)) << k.what;
    std::filesystem::remove(dump);
    r = e2e::RunBrowser(BrowseScript(dump, k.label), DriveOption(dir, path));
    EXPECT_EQ(r.status, 0) << k.what << " from the command line\n" << r.output;
    EXPECT_EQ(testing_support::ReadHostFile(dump), testing_support::ReadHostFile(reference)) << k.what;
  }
}

TEST(DriveFiles, AFolderThatContainsItselfEndsTheTreeAtThePathLength) {
  TempDir dir;
  fatimage::Floppy f;
  uint16_t loop = f.AddDir(0, "LOOP");
  uint8_t e[32];
  fatimage::Floppy::Entry(e, "AGAIN", 0x10, loop, 0);
  f.AddEntry(loop, e);
  f.AddFile(loop, "PIC.GIF", e2e::SmallGif());
  ASSERT_TRUE(f.Save(dir / "loop.img"));
  const std::string script =
      "key Enter\nkey Down\nkey Down\nkey Enter\n"
      "expect 3 8 Select a directory and press enter (or click twice)...\n"
      "expect 9 10 └───LOOP\n"
      "expect 10 10 \"    └───AGAIN \"\n"
      "expect 11 10 \"        └───AGAIN \"\n";
  auto r = e2e::RunBrowser(script, DriveFile(dir / "loop.img"));
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(DriveFiles, APictureWhoseDataIsMissingShowsTheUsualMessage) {
  TempDir dir;
  const std::string gif = e2e::SmallGif(64, 40);
  fatimage::Floppy f;
  uint16_t pics = f.AddDir(0, "PICS");
  f.AddFile(pics, "CUT.GIF", gif);
  // The image ends within the picture's data.
  f.bytes.resize((size_t(fatimage::Floppy::kDataStart) + 1) * 512 + 20);
  ASSERT_TRUE(f.Save(dir / "cut.img"));
  auto r = e2e::RunBrowser(
      "key Enter\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Enter\n"
      "expect 8 6 CUT.GIF\n"
      "key Enter\n"
      "expect 13 51  Width:            64\n"
      "key Enter\n"
      "expect 13 10 The file is not a GIF file, please try again.\n",
      DriveFile(dir / "cut.img"));
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
