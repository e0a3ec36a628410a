/*
 * Drives the command-line parser with made-up argument lists and compares either the filled
 * options or the exact text of the one error line. A small helper turns each list into an
 * argc/argv pair, so every test goes through the same entry point as a real start. The first two
 * tests cover option syntax and defaults, the last two the files and folders behind drives, using
 * real files in a temporary folder. Expected drives are checked by position, which relies on the
 * parser returning them in letter order.
 */
#include "frontend/common/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "fat_image.h"
#include "support/image_files.h"

namespace {

using frontend::Options;

std::optional<Options> Parse(std::initializer_list<std::string> args, std::string& error) {
  // The first word stands for the program name, as in a real argv.
  std::vector<std::string> words = {"picbrowse"};
  words.insert(words.end(), args);
  std::vector<char*> argv;
  // The pointers are taken only once words is complete, since a later insertion could reallocate
  // it and leave them dangling. They stay valid for the call because words outlives it.
  for (auto& w : words) argv.push_back(w.data());
  return frontend::ParseOptions(int(argv.size()), argv.data(), error);
}

TEST(Options, ABadOptionIsOneLineNamingIt) {
  const std::string folder = std::filesystem::temp_directory_path().string();
  struct Case {
    // An initializer_list does not own its strings: they live as long as the cases array below, so
    // a Case must not be copied out to outlive it.
    std::initializer_list<std::string> args;
    std::string error;
  };
  // A switch given a value counts as an unknown option, and the whole word is quoted back. Drive
  // letters are compared without case, so d=empty and D=folder collide.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus' (see --help)"},
      {{"--no-mouse=1"}, "unknown option '--no-mouse=1' (see --help)"},
      {{"--adapter"}, "--adapter needs a value"},
      {{"--adapter", "pga"}, "--adapter: unknown profile 'pga'"},
      {{"--video-memory=256"}, "--video-memory: '256' is not 512 or 1024"},
      {{"--adapter=vga", "--video-memory", "512"},
       "--video-memory: only the svga adapter has a choice of video memory"},
      {{"--graphics", "ascii"}, "--graphics: 'ascii' is not auto, kitty, sixel, iterm or symbols"},
      {{"--drive", "CC"}, "--drive: 'CC' is not X=FOLDER, X=FILE or X=empty with X a letter A..Z"},
      {{"--drive", "1=empty"}, "--drive: '1=empty' is not X=FOLDER, X=FILE or X=empty with X a letter A..Z"},
      {{"--drive", "d=empty", "--drive=D=" + folder}, "--drive: drive D: is given twice"},
      {{"--drive", "D=/no/such/folder"}, "--drive: D=/no/such/folder: no such folder or file"},
      {{"--label", "C:DISK"}, "--label: 'C:DISK' is not X=TEXT with X a letter A..Z"},
      {{"--window", "--script", "x.txt"}, "--window: a script runs headless, without a window"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Options, ValuesEitherWayAndTheDefaultDrivesInLetterOrder) {
  const std::string folder = std::filesystem::temp_directory_path().string();
  std::string error;
  // Mixes the --name=value and --name value forms. The drives come as D then b, and both letters
  // of drives and labels are lower case in places, to show that they end up sorted and in upper
  // case.
  auto o = Parse({"--drive=D=" + folder, "--drive", "b=empty", "--label", "d=PICS", "--adapter=svga", "--video-memory",
                  "512", "--graphics=sixel", "--script", "run.txt", "--no-mouse", "-h", "--version"},
                 error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->adapter, "svga");
  EXPECT_EQ(o->videoMemoryKb, 512);
  EXPECT_EQ(o->graphics, "sixel");
  // No option asks for this directly: it follows from --script.
  EXPECT_EQ(o->frontend, frontend::Frontend::kHeadless);
  EXPECT_EQ(o->script, "run.txt");
  EXPECT_FALSE(o->mouse);
  EXPECT_TRUE(o->help);
  EXPECT_TRUE(o->version);
  ASSERT_EQ(o->labels.size(), 1u);
  EXPECT_EQ(o->labels[0], std::make_pair('D', std::string("PICS")));
  // A: and C: were not given and are filled in by default, so indexes 0 to 3 below are A: to D:.
  std::string letters;
  for (const auto& d : o->drives) letters += d.letter;
  EXPECT_EQ(letters, "ABCD");
  EXPECT_TRUE(o->drives[0].empty);  // A: a floppy drive without a disk
  EXPECT_TRUE(o->drives[1].empty);
  EXPECT_EQ(o->drives[2].path, std::filesystem::current_path().string());
  EXPECT_EQ(o->drives[3].path, folder);
}

// A drive file is read before the start: one of the kinds is taken, any
// other file refused with one line naming it.
TEST(Options, ADriveFileIsTakenOrRefusedByItsContent) {
  testing_support::TempDir dir;
  fatimage::Floppy floppy("DISK");
  ASSERT_TRUE(floppy.Save(dir / "disk.img"));
  fatimage::Floppy bad;
  // FAT allows only powers of two here, so 3 spoils the parameter block of an otherwise ordinary
  // image.
  bad.bytes[0x0D] = 3;  // three sectors a cluster
  ASSERT_TRUE(bad.Save(dir / "bad.img"));
  ASSERT_TRUE(testing_support::WriteArchive(dir / "pics.zip", "zip", {{"a.gif", "GIF89a"}}));
  testing_support::WriteFile(dir / "notes.txt", "not a picture drive\n");
  std::string error;
  auto o = Parse({"--drive", "A=" + (dir / "disk.img"), "--drive", "D=" + (dir / "pics.zip")}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->drives[0].image);
  EXPECT_EQ(o->drives[0].path, dir / "disk.img");
  // Index 2 is D:, because the default C: takes the place between the two given drives.
  EXPECT_TRUE(o->drives[2].image);
  EXPECT_FALSE(o->drives[1].image);  // C: the current folder
  const std::pair<std::string, std::string> refused[] = {
      {dir / "bad.img", "not a readable FAT disk image (bad BIOS parameter block)"},
      {dir / "notes.txt", "not a folder, disk image or archive that can be read"},
  };
  for (const auto& [path, why] : refused) {
    EXPECT_FALSE(Parse({"--drive", "E=" + path}, error)) << path;
    EXPECT_EQ(error, "--drive: E=" + path + ": " + why);
  }
}

// PATH, the one argument without a hyphen, as users type it: a folder, disk
// image or archive becomes drive C:, a picture's folder becomes drive C:, and
// anything else is one line naming the path.
TEST(Options, ThePathArgumentIsDriveC) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir / "pics");
  testing_support::WriteFile(dir / "pics/a.gif", "GIF89a");
  // Without an extension, only the leading GIF87a can mark this file as a picture.
  testing_support::WriteFile(dir / "pics/SHOT", "GIF87a no name of a picture");
  testing_support::WriteFile(dir / "pics/b.PCX", "\x0a\x05");
  ASSERT_TRUE(testing_support::WriteArchive(dir / "pics.zip", "zip", {{"a.gif", "GIF89a"}}));
  testing_support::WriteFile(dir / "notes.txt", "not a picture drive\n");
  struct Taken {
    std::initializer_list<std::string> args;
    std::string path;
    bool image;
  };
  // For a picture the expected path is its parent folder, so pics/a.gif gives pics with image
  // false. Options may stand before or after the path.
  const Taken taken[] = {
      {{dir / "pics"}, dir / "pics", false},
      {{dir / "pics/a.gif"}, dir / "pics", false},
      {{dir / "pics/b.PCX", "--no-mouse"}, dir / "pics", false},
      {{dir / "pics/SHOT"}, dir / "pics", false},
      {{"--window", dir / "pics.zip"}, dir / "pics.zip", true},
      {{"--", dir / "pics"}, dir / "pics", false},
  };
  for (const auto& c : taken) {
    std::string error;
    auto o = Parse(c.args, error);
    ASSERT_TRUE(o) << error;
    std::string letters;
    for (const auto& d : o->drives) letters += d.letter;
    // Stops here on a mismatch, as index 1 below is C: only when the drives are exactly A: and C:.
    ASSERT_EQ(letters, "AC") << c.path;
    EXPECT_EQ(o->drives[1].path, c.path);
    EXPECT_EQ(o->drives[1].image, c.image) << c.path;
  }
  struct Refused {
    std::initializer_list<std::string> args;
    std::string error;
  };
  // The message is joined to the file name in one literal, so dir / "none: ..." is the full path
  // followed by the reason. With two paths the second is named. After "--" the word -x is a path,
  // hence a missing file and not an unknown option.
  const Refused refused[] = {
      {{dir / "none"}, dir / "none: no such folder or file"},
      {{dir / "notes.txt"}, dir / "notes.txt: not a folder, disk image or archive that can be read"},
      {{dir / "pics", dir / "pics.zip"}, dir / "pics.zip: one PATH only (see --help)"},
      {{"--drive", "c=empty", dir / "pics"}, dir / "pics: drive C: is given twice (by the path and by --drive)"},
      {{"--", "-x"}, "-x: no such folder or file"},
      {{""}, "an empty PATH names no folder or file"},
  };
  for (const auto& c : refused) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
