// 7z drives read by the program's own reader (volume_seven_zip.h) on
// archives that 7-Zip made: every coder liblzma runs, solid and not, empty
// files and folders, names beyond ASCII, each read equal to the same files in
// a host folder; the coders it leaves to libarchive; files kept on the way
// through a solid folder; damaged data found by its CRC.
#include "volumes/seven_zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/image_files.h"
#include "volumes/image_file.h"
#include "volumes/volume_archive.h"
#include "volumes/volume_host.h"
#include "volumes/volume_image.h"
#include "volumes/volume_seven_zip.h"

namespace {

using testing_support::HaveTool;
using testing_support::Listing;
using testing_support::ReadHostFile;
using testing_support::ReadVolumeFile;
using testing_support::Shell;
using testing_support::TempDir;
using testing_support::WriteFile;
using volumes::DosPath;
using volumes::ImageFile;
using volumes::Volume;
using Lines = std::vector<std::string>;

const std::string kReadFault = "failed 2 11";

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (char& c : s) c = char((seed = seed * 1103515245 + 12345) >> 23);
  return s;
}

// Noise with x86 calls in it (E8 and four bytes), which the branch filters change.
std::string Code(size_t n, uint32_t seed) {
  std::string s = Noise(n, seed);
  for (size_t i = 0; i + 5 < n; i += 37) s[i] = char(0xE8), s[i + 3] = 0, s[i + 4] = 0;
  return s;
}

std::shared_ptr<ImageFile> OpenImage(const std::string& path) {
  std::string error;
  std::shared_ptr<ImageFile> file = ImageFile::Open(path, error);
  EXPECT_TRUE(file) << path << ": " << error;
  return file;
}

// Every folder's listing and every file's bytes, walked from the root: the
// listings sorted (the orders of a host folder and an archive differ).
std::vector<std::string> Walk(Volume& v) {
  std::vector<std::string> out;
  std::vector<DosPath> folders = {{}};
  while (!folders.empty()) {
    DosPath folder = folders.back();
    folders.pop_back();
    Lines listed = Listing(v, folder);
    std::sort(listed.begin(), listed.end());
    std::string where;
    for (const std::string& part : folder) where += "\\" + part;
    for (const std::string& line : listed) {
      const std::string name = line.substr(0, line.find(' '));
      if (name == "." || name == "..") continue;
      // (The name and attributes: a host folder lists no sizes here; the
      // bytes read say them.)
      out.push_back(where + "\\" + line.substr(0, line.rfind(' ')));
      if (line.find(" 10 ") != std::string::npos) {
        DosPath sub = folder;
        sub.push_back(name);
        folders.push_back(sub);
      } else {
        const std::string data = ReadVolumeFile(v, folder, name, 1 << 22);
        out.push_back(std::to_string(data.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(data)));
      }
    }
  }
  return out;
}

// The files that each archive holds, in dir/in.
void WriteTree(const TempDir& dir) {
  WriteFile(dir / "in/pics/noise.gif", Noise(300000, 1));
  WriteFile(dir / "in/pics/code.exe", Code(120000, 2));
  WriteFile(dir / "in/pics/text.pcx", std::string(50000, 'p') + Noise(1000, 3));
  WriteFile(dir / "in/pics/café.gif", "GIF89a café");
  WriteFile(dir / "in/pics/日本/絵.gif", Noise(5000, 4));
  WriteFile(dir / "in/empty.gif", "");
  std::filesystem::create_directories(dir.path / "in/nothing/here");
  for (int i = 0; i < 30; ++i) WriteFile(dir / ("in/many/p" + std::to_string(i) + ".gif"), Noise(3000 + i, 10 + i));
}

// 7-Zip's archives of every coder chain the program's reader decodes, and
// two it leaves to libarchive, read equal to the host folder they were made from.
TEST(SevenZip, ArchivesOf7ZipReadAsTheHostFolderTheyWereMadeFrom) {
  if (!HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed (make deps installs it)";
  TempDir dir;
  WriteTree(dir);
  volumes::HostFolderVolume host((dir / "in"), "", 0, 0);
  const std::vector<std::string> expected = Walk(host);
  ASSERT_GT(expected.size(), 40u);
  struct Case {
    const char* options;
    bool ownReader;  // else read through libarchive
  } cases[] = {
      {"", true},                        // LZMA2, solid, the header packed
      {"-ms=off -mhc=off", true},        // a folder a file, the header as it is
      {"-m0=LZMA -ms=on", true},         // LZMA, solid
      {"-mf=BCJ", true},                 // x86 branch filter before LZMA2
      {"-mf=ARM64 -ms=off", true},       // ARM64 branch filter
      {"-mf=Delta:4 -m0=LZMA", true},    // delta before LZMA
      {"-mx=0", true},                   // stored
      {"-mx=0 -mhc=off -ms=off", true},  // stored, the header as it is
      {"-mf=BCJ2", false},               // four streams into one: libarchive's
      {"-m0=PPMd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string path = dir / "made.7z";
    std::filesystem::remove(path);
    ASSERT_TRUE(Shell("cd " + (dir / "in") + " && 7zz a -bd " + c.options + " ../made.7z ."));
    auto own = volumes::SevenZipVolume::Mount(OpenImage(path), {});
    EXPECT_EQ(own != nullptr, c.ownReader);
    std::string error;
    std::unique_ptr<Volume> v = volumes::OpenImageVolume(path, {}, error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(Walk(*v), expected);
  }
}

// Files of a solid folder read in any order give their bytes; going back to
// one the decoder passed on its way costs no read of the archive (it was
// kept), and going on from the file read last starts no pass from the
// folder's start.
TEST(SevenZip, FilesPassedInASolidFolderAreKeptAndReadsGoOnFromTheLast) {
  if (!HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed (make deps installs it)";
  TempDir dir;
  std::vector<std::string> data;
  for (int i = 0; i < 8; ++i) {
    data.push_back(Noise(200000, uint32_t(100 + i)));
    WriteFile(dir / ("in/f" + std::to_string(i) + ".gif"), data.back());
  }
  ASSERT_TRUE(Shell("cd " + (dir / "in") + " && 7zz a -bd -ms=on ../solid.7z f*.gif"));
  std::shared_ptr<ImageFile> image = OpenImage(dir / "solid.7z");
  auto v = volumes::SevenZipVolume::Mount(image, {});
  ASSERT_TRUE(v);
  const uint64_t mounted = image->BytesRead();
  EXPECT_LT(mounted, 64u * 1024);  // the header alone
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "F5.GIF") == data[5]);
  const uint64_t toFifth = image->BytesRead() - mounted;
  // F0 to F4 were passed and kept: no read of the archive.
  for (int i : {4, 0, 2}) EXPECT_TRUE(ReadVolumeFile(*v, {}, "F" + std::to_string(i) + ".GIF") == data[size_t(i)]) << i;
  EXPECT_EQ(image->BytesRead() - mounted, toFifth);
  // F6 goes on where F5 ended: its own packed bytes, not the folder's again.
  const uint64_t before = image->BytesRead();
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "F6.GIF") == data[6]);
  EXPECT_LT(image->BytesRead() - before, toFifth / 2);
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "F7.GIF") == data[7]);
}

// A folder that 7-Zip's threads wrote in blocks, each starting with a
// dictionary reset (every 4 MB with a 1 MB dictionary), stored chunks for the
// noise and LZMA ones for the text: a file near its end is decoded from the
// last block's start, not the folder's, and every file reads as stored.
TEST(SevenZip, AFileFarIntoAFolderIsDecodedFromTheLastDictionaryResetBeforeIt) {
  if (!HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed (make deps installs it)";
  TempDir dir;
  std::vector<std::string> data;
  for (int i = 0; i < 24; ++i) {
    std::string d = Noise(400000, uint32_t(200 + i));
    if (i % 2) std::transform(d.begin(), d.end(), d.begin(), [](char c) { return char('a' + (c & 15)); });
    data.push_back(d);
    WriteFile(dir / ("in/f" + std::to_string(100 + i) + ".gif"), d);
  }
  ASSERT_TRUE(Shell("cd " + (dir / "in") + " && 7zz a -bd -md=1m -mmt=4 -ms=on ../blocks.7z f*.gif"));
  std::shared_ptr<ImageFile> image = OpenImage(dir / "blocks.7z");
  volumes::SevenZipArchive archive;
  ASSERT_TRUE(volumes::ReadSevenZip(*image, 0, archive));
  ASSERT_EQ(archive.folders.size(), 1u);
  const std::vector<volumes::SevenZipRestart> restarts = volumes::SevenZipRestarts(*image, archive, 0);
  EXPECT_GE(restarts.size(), 2u);
  auto v = volumes::SevenZipVolume::Mount(image, {});
  ASSERT_TRUE(v);
  const uint64_t mounted = image->BytesRead();
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "F123.GIF") == data[23]);
  EXPECT_LT(image->BytesRead() - mounted, image->Size() / 2);
  for (int i : {0, 11, 12, 22})
    EXPECT_TRUE(ReadVolumeFile(*v, {}, "F" + std::to_string(100 + i) + ".GIF") == data[size_t(i)]) << i;
}

// A byte of a stored file changed: that file is a read fault at its end
// (its CRC), the other files read; a header whose CRC is wrong is not read
// by the program's reader.
TEST(SevenZip, DamagedDataIsAReadFaultAndADamagedHeaderIsNotRead) {
  if (!HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed (make deps installs it)";
  TempDir dir;
  const std::string a = Noise(30000, 7), b = Noise(30000, 8);
  WriteFile(dir / "in/a.gif", a);
  WriteFile(dir / "in/b.gif", b);
  ASSERT_TRUE(Shell("cd " + (dir / "in") + " && 7zz a -bd -mx=0 -ms=off ../stored.7z a.gif b.gif"));
  std::string z = ReadHostFile(dir / "stored.7z");
  const size_t at = z.find(a.substr(1000, 32));
  ASSERT_NE(at, std::string::npos);
  z[at] = char(z[at] ^ 1);
  WriteFile(dir / "bad-data.7z", z);
  auto v = volumes::SevenZipVolume::Mount(OpenImage(dir / "bad-data.7z"), {});
  ASSERT_TRUE(v);
  const std::string read = ReadVolumeFile(*v, {}, "A.GIF");
  EXPECT_EQ(read.substr(read.size() - kReadFault.size()), kReadFault);
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "B.GIF") == b);

  z = ReadHostFile(dir / "stored.7z");
  z[z.size() - 3] = char(z[z.size() - 3] ^ 1);  // in the header, its CRC now wrong
  WriteFile(dir / "bad-header.7z", z);
  EXPECT_EQ(volumes::SevenZipVolume::Mount(OpenImage(dir / "bad-header.7z"), {}), nullptr);
}

// A 7z made here: the packed streams and the header as given, the CRCs of
// the start header and the header right.
std::string HandMade(const std::string& packed, const std::string& header) {
  auto le = [](uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
    return s;
  };
  auto crc = [](const std::string& b) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(b.data()), uInt(b.size())));
  };
  const std::string start = le(packed.size(), 8) + le(header.size(), 8) + le(crc(header), 4);
  return std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + le(crc(start), 4) + start + packed + header;
}

// A number of the header, as 7z writes one of nine bytes.
std::string Huge(uint64_t v) {
  std::string s(1, char(0xFF));
  for (int i = 0; i < 8; ++i) s += char(v >> (8 * i));
  return s;
}

// Headers made by hand: one stored file that reads, and forged ones whose
// counts claim far more than their bytes hold, refused by the reader
// without doing what they claim (a pass over every claimed item for each
// property would take hours).
TEST(SevenZip, HeadersWhoseCountsClaimMoreThanTheyHoldAreRefused) {
  TempDir dir;
  const std::string streams =
      std::string("\x04\x06\x00\x01\x09\x06\x00", 7) +               // pack info: one stream of 6 bytes
      std::string("\x07\x0B\x01\x00\x01\x01\x00\x0C\x06\x00", 10) +  // one folder: copy, 6 bytes out
      std::string("\x08\x00\x00", 3);                                // a file a folder; the end
  const std::string name = std::string(
      "\x11\x0D\x00"
      "A\0.\0G\0I\0F\0\0\0",
      15);
  const std::string good = "\x01" + streams + std::string("\x05\x01", 2) + name + std::string("\x00\x00", 2);
  WriteFile(dir / "good.7z", HandMade("GIF89a", good));
  auto v = volumes::SevenZipVolume::Mount(OpenImage(dir / "good.7z"), {});
  ASSERT_TRUE(v);
  EXPECT_EQ(ReadVolumeFile(*v, {}, "A.GIF"), "GIF89a");

  // A million files, and as many properties of no bytes after the names'
  // place; each property once looked at every file again.
  std::string many = "\x01" + streams + "\x05" + std::string("\xCF\x40\x42", 3);  // 1,000,000 files
  for (int i = 0; i < 1000000; ++i) many += std::string("\x19\x00", 2);
  many += std::string(2000000, '\x00');
  struct Case {
    const char* what;
    std::string header;
  } cases[] = {
      {"folders", "\x01" + std::string("\x04\x06\x00\x01\x09\x06\x00\x07\x0B", 9) + Huge(uint64_t(1) << 40)},
      {"streams of a folder", "\x01" + streams.substr(0, 17) + "\x08\x0D" + Huge(uint64_t(1) << 40) + "\x09"},
      {"files", "\x01" + streams + "\x05" + Huge(uint64_t(1) << 40) + name},
      {"coders of a folder",
       "\x01" + std::string("\x04\x06\x00\x01\x09\x06\x00\x07\x0B\x01\x00\x40", 12) + std::string(128, '\x01')},
      {"the same property twice", "\x01" + streams + std::string("\x05\x01", 2) + name + name + std::string(2, '\0')},
      {"properties of a million files", many},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "forged.7z", HandMade("GIF89a", c.header));
    EXPECT_EQ(volumes::SevenZipVolume::Mount(OpenImage(dir / "forged.7z"), {}), nullptr) << c.what;
  }
}

TEST(SevenZip, NamesFromUtf16) {
  struct Case {
    std::vector<uint16_t> units;
    std::string utf8;
  } cases[] = {
      {{'a', '.', 'g'}, "a.g"},
      {{0xE9, 0x65E5}, "\xC3\xA9\xE6\x97\xA5"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},          // a pair of surrogates
      {{0xD83D, 'x'}, "\xEF\xBF\xBDx"},                // a high one alone
      {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // in the wrong order
  };
  for (const Case& c : cases) {
    std::string bytes;
    for (uint16_t u : c.units) bytes += char(u & 0xFF), bytes += char(u >> 8);
    EXPECT_EQ(volumes::FromUtf16Le(reinterpret_cast<const unsigned char*>(bytes.data()), c.units.size()), c.utf8);
  }
}

}  // namespace
