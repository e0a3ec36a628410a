// gzip-compressed tar drives: made by the tools people use, made here of
// members of every header and length, and damaged; each read against the
// bytes it was made of.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/image_files.h"
#include "volumes/volume_image.h"

namespace {

using testing_support::HaveTool;
using testing_support::Listing;
using testing_support::ReadHostFile;
using testing_support::ReadVolumeFile;
using testing_support::Shell;
using testing_support::TempDir;
using testing_support::WriteArchive;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;

const std::string kReadFault = "failed 2 11";

std::unique_ptr<volumes::Volume> Mount(const std::string& path) {
  std::string error;
  std::unique_ptr<volumes::Volume> v = volumes::OpenImageVolume(path, {}, error);
  EXPECT_NE(v, nullptr) << path << ": " << error;
  return v;
}

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (char& c : s) c = char((seed = seed * 1103515245 + 12345) >> 23);
  return s;
}

void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

uint32_t Crc(const std::string& s) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

// Header flags of a gzip member.
constexpr uint8_t kHeaderCrc = 2, kExtra = 4, kName = 8, kComment = 16;

// One gzip member of `data` with the optional header fields of `flags`. A
// full flush after `flushAt` bytes starts a new deflate block on a byte
// boundary; where it stands in the member goes to *blockAt.
std::string GzipMember(const std::string& data, uint8_t flags = 0, size_t flushAt = std::string::npos,
                       size_t* blockAt = nullptr) {
  std::string out = {'\x1F', '\x8B', 8, char(flags), 0, 0, 0, 0, 0, 3};
  if (flags & kExtra) out += std::string("\x06\x00PB\x02\x00ok", 8);
  if (flags & kName) out += std::string("a.tar", 6);
  if (flags & kComment) out += std::string("made here", 10);
  if (flags & kHeaderCrc) {
    const uint32_t crc = Crc(out);
    out += char(crc), out += char(crc >> 8);
  }
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  auto deflate = [&](const char* p, size_t n, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    z.avail_in = uInt(n);
    int r;
    do {
      unsigned char buffer[16384];
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      r = ::deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
  };
  size_t split = 0;
  if (flushAt < data.size()) {
    deflate(data.data(), flushAt, Z_FULL_FLUSH);
    split = flushAt;
    if (blockAt) *blockAt = out.size();
  }
  deflate(data.data() + split, data.size() - split, Z_FINISH);
  deflateEnd(&z);
  PutLe32(out, Crc(data));
  PutLe32(out, uint32_t(data.size()));
  return out;
}

// The files of a folder on the host, as DOS names them: folder, name, bytes.
struct HostFile {
  volumes::DosPath folder;
  std::string name, data;
};

std::vector<HostFile> FilesOf(const std::filesystem::path& root) {
  std::vector<HostFile> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    HostFile f;
    for (const auto& part : e.path().parent_path().lexically_relative(root)) {
      std::string s = part.string();
      std::transform(s.begin(), s.end(), s.begin(), ::toupper);
      if (s != ".") f.folder.push_back(s);
    }
    f.name = e.path().filename().string();
    std::transform(f.name.begin(), f.name.end(), f.name.begin(), ::toupper);
    f.data = ReadHostFile(e.path().string());
    files.push_back(std::move(f));
  }
  return files;
}

// The folder the archives of these tests are made of: a file of noise that
// deflate hardly shrinks (several blocks, more than one read of decoded
// data), one that it does, small and empty ones, a folder in a folder.
std::vector<HostFile> MakeFolder(const TempDir& dir) {
  WriteFile(dir / "in/pics/noise.gif", Noise(300000, 1));
  WriteFile(dir / "in/pics/a.gif", "GIF89a small");
  std::string pattern(70000, 0);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = char('b' + i % 251);
  WriteFile(dir / "in/b.pcx", pattern);
  WriteFile(dir / "in/deep/er/c.gif", Noise(5000, 2));
  WriteFile(dir / "in/empty.gif", "");
  return FilesOf(dir.path / "in");
}

void ExpectFolder(volumes::Volume& v, const std::vector<HostFile>& files, const std::string& what) {
  Lines root = Listing(v, {});
  std::sort(root.begin(), root.end());
  EXPECT_EQ(root, (Lines{"B.PCX 20 70000", "DEEP 10 0", "EMPTY.GIF 20 0", "PICS 10 0"})) << what;
  for (const HostFile& f : files) EXPECT_TRUE(ReadVolumeFile(v, f.folder, f.name) == f.data) << what << " " << f.name;
}

// A tar.gz as the tools make it reads as the folder it was made of: GNU tar
// with gzip, gzip on its own (named .tgz), bsdtar, Python's tarfile, and
// each followed by bytes that are no gzip member, which gzip itself ignores.
TEST(TarGzip, MadeByTheToolsReadsAsTheFolder) {
  TempDir dir;
  const std::vector<HostFile> files = MakeFolder(dir);
  const std::string in = "cd " + (dir / "in") + " && ";
  const std::string what = " pics b.pcx deep empty.gif";
  const std::string python =
      "/usr/bin/python3 -c 'import sys, tarfile\nwith tarfile.open(sys.argv[1], \"w:gz\") as t:\n"
      "  for p in sys.argv[2:]: t.add(p)' ";
  struct Case {
    const char* tool;
    std::string file, make;
  } cases[] = {
      {"tar", "gnu.tar.gz", in + "tar -czf ../gnu.tar.gz" + what},
      {"gzip", "piped.tgz", in + "tar -cf -" + what + " | gzip -9 > ../piped.tgz"},
      {"bsdtar", "bsd.tar.gz", in + "bsdtar -czf ../bsd.tar.gz" + what},
      {"python3", "python.tar.gz", in + python + "../python.tar.gz" + what},
  };
  int made = 0;
  for (const Case& c : cases) {
    if (!HaveTool(c.tool)) {
      std::printf("%s is not installed (make deps installs it): skipped\n", c.tool);
      continue;
    }
    ASSERT_TRUE(Shell(c.make)) << c.tool;
    auto v = Mount(dir / c.file);
    ASSERT_TRUE(v) << c.file;
    ExpectFolder(*v, files, c.file);
    const std::string bytes = ReadHostFile(dir / c.file);
    for (const std::string& tail : {std::string(5000, '\0'), std::string("not a member")}) {
      WriteFile(dir / "tail.tar.gz", bytes + tail);
      auto padded = Mount(dir / "tail.tar.gz");
      ASSERT_TRUE(padded) << c.file;
      ExpectFolder(*padded, files, c.file + " with bytes after it");
    }
    ++made;
  }
  if (made == 0) GTEST_SKIP() << "none of the tools is installed";
}

// gzip members one after another make one stream: the tar cut into members
// of every length from 0 bytes up (their headers and trailers falling across
// the reads of the file anywhere), with each optional header field, the
// header's CRC among them.
TEST(TarGzip, MembersOfAnyLengthAndHeaderMakeOneStream) {
  TempDir dir;
  const std::vector<HostFile> files = MakeFolder(dir);
  ASSERT_TRUE(Shell("cd " + (dir / "in") + " && tar -cf ../whole.tar pics b.pcx deep empty.gif"));
  const std::string tar = ReadHostFile(dir / "whole.tar");
  const size_t lengths[] = {0, 1, 700, 4096, 13, 30011, 0, 65536, 2, 9000};
  const uint8_t headers[] = {0, kName, kExtra | kComment, kHeaderCrc, kHeaderCrc | kExtra | kName | kComment};
  std::string gz;
  for (size_t at = 0, i = 0; at < tar.size(); ++i) {
    const size_t n = std::min(lengths[i % std::size(lengths)], tar.size() - at);
    gz += GzipMember(tar.substr(at, n), headers[i % std::size(headers)]);
    at += n;
  }
  WriteFile(dir / "members.tar.gz", gz);
  auto v = Mount(dir / "members.tar.gz");
  ASSERT_TRUE(v);
  ExpectFolder(*v, files, "members");
}

// What a read gave is the data whole, or a start of it and then the read fault.
bool WholeOrCutByAFault(const std::string& read, const std::string& data, bool& faulted) {
  faulted = read.size() >= kReadFault.size() &&
            read.compare(read.size() - kReadFault.size(), kReadFault.size(), kReadFault) == 0;
  const size_t n = faulted ? read.size() - kReadFault.size() : read.size();
  return faulted ? n <= data.size() && data.compare(0, n, read, 0, n) == 0 : read == data;
}

// A tar.gz damaged in the middle of its data or in its trailer: what comes
// before the damage reads, and nothing read through the damage comes back
// as if it were sound: a file reaching into it is a read fault, one after it
// is not listed or a read fault. A wrong CRC or length (in the trailer,
// after all the data) counts as damage too.
TEST(TarGzip, DamageIsAReadFaultNeverWrongData) {
  TempDir dir;
  const std::string first = "first", middle = Noise(200000, 3), last = "last";
  ASSERT_TRUE(WriteArchive(dir / "a.tar", "tar", {{"first.gif", first}, {"middle.gif", middle}, {"last.gif", last}}));
  const std::string tar = ReadHostFile(dir / "a.tar");
  size_t block = 0;
  // A new deflate block in the middle of middle.gif.
  const std::string sound = GzipMember(tar, 0, tar.find(middle) + middle.size() / 2, &block);
  ASSERT_GT(block, 0u);
  struct Case {
    const char* what;
    std::string bytes;
    bool middleFaults;  // the damage stands in the middle of middle.gif
  } cases[] = {
      {"cut where a block starts", sound.substr(0, block), true},
      {"cut inside a block", sound.substr(0, block + 1000), true},
      {"a block of the reserved type", sound.substr(0, block) + '\x06' + sound.substr(block + 1), true},
      {"cut in the trailer", sound.substr(0, sound.size() - 3), false},
      {"a wrong CRC",
       sound.substr(0, sound.size() - 8) + char(~sound[sound.size() - 8]) + sound.substr(sound.size() - 7), false},
      {"a wrong length", sound.substr(0, sound.size() - 1) + char(sound.back() + 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "damaged.tar.gz", c.bytes);
    auto v = Mount(dir / "damaged.tar.gz");
    ASSERT_TRUE(v);
    Lines listed = Listing(*v, {});
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(Lines(listed.begin(), listed.begin() + 2), (Lines{"FIRST.GIF 20 5", "MIDDLE.GIF 20 200000"}));
    EXPECT_EQ(ReadVolumeFile(*v, {}, "FIRST.GIF"), first);
    bool faulted = false;
    EXPECT_TRUE(WholeOrCutByAFault(ReadVolumeFile(*v, {}, "MIDDLE.GIF"), middle, faulted));
    if (c.middleFaults) {
      EXPECT_TRUE(faulted);
    }
    EXPECT_NE(ReadVolumeFile(*v, {}, "LAST.GIF"), last);
  }
  // The same stream undamaged reads whole.
  WriteFile(dir / "sound.tar.gz", sound);
  auto v = Mount(dir / "sound.tar.gz");
  ASSERT_TRUE(v);
  EXPECT_TRUE(ReadVolumeFile(*v, {}, "MIDDLE.GIF") == middle);
  EXPECT_EQ(ReadVolumeFile(*v, {}, "LAST.GIF"), last);
}

}  // namespace
