#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_host.h"
#include "support/hostile_files.h"
#include "volumes/short_names.h"
#include "volumes/volume_host.h"

namespace {

namespace fs = std::filesystem;
using machine::DosAnswer;
using testing_support::TestPc;
using volumes::HostFileError;
using volumes::HostFolderError;
using volumes::HostFolderState;
using volumes::HostFolderVolume;
using volumes::HostNowNs;
using volumes::HostReadAhead;
using volumes::IsValidShortName;
using volumes::kAttrDirectory;
using volumes::kCriticalReadFault;
using volumes::kDosAccessDenied;
using volumes::kDosFileNotFound;
using volumes::kDosPathNotFound;
using volumes::kDosTooManyOpenFiles;
using volumes::ShortNames;
using volumes::UpperAscii;
using volumes::VolumeStatus;
using Names = std::vector<std::string>;

TEST(ShortNames, ValidNamesKeepTheirCapitalsOthersGetAliases) {
  struct Case {
    const char* host;
    const char* shortName;
  } cases[] = {
      {"photo.gif", "PHOTO.GIF"},
      {"README", "README"},
      {"a-b_c!.pcx", "A-B_C!.PCX"},
      {"My Holiday Picture.gif", "MYHOLI~1.GIF"},
      {"a.b.c.gif", "ABC~1.GIF"},  // several dots
      {"toolongext.jpeg", "TOOLON~1.JPE"},
      {"x+y.gif", "X_Y~1.GIF"},           // a character DOS forbids
      {"caf\xC3\xA9.gif", "CAF_~1.GIF"},  // non-ASCII: one '_' a character
      {".hidden", "HIDDEN~1"},
      {"trailing.", "TRAILI~1"},
      {"  .gif", "_~1.GIF"},
      {"abcdefghi", "ABCDEF~1"},
  };
  for (const Case& c : cases) {
    ShortNames names;
    names.Add({c.host});
    ASSERT_NE(names.ShortOf(c.host), nullptr) << c.host;
    EXPECT_EQ(*names.ShortOf(c.host), c.shortName) << c.host;
    EXPECT_TRUE(IsValidShortName(*names.ShortOf(c.host))) << c.host;
    ASSERT_NE(names.HostOf(c.shortName), nullptr) << c.host;
    EXPECT_EQ(*names.HostOf(c.shortName), c.host);
  }
}

TEST(ShortNames, WhatIsAValidShortName) {
  for (const char* name : {"A", "ABCDEFGH", "A.B", "ABCDEFGH.XYZ", "A-1_$.~!@", "{}.()"})
    EXPECT_TRUE(IsValidShortName(name)) << name;
  for (const char* name : {"", ".", ".A", "A.", "ABCDEFGHI", "A.BCDE", "A.B.C", "A..B", "a.b", "A B", "ABCDEFGH.ABCD",
                           "AB+C", "CAF\xC9", "ABCDEFGHIJKLM"})
    EXPECT_FALSE(IsValidShortName(name)) << name;
}

TEST(ShortNames, CaseTwinsGetAliasesWhateverTheHostOrder) {
  Names hosts = {"photo.gif", "Photo.gif", "PHOTO.GIF", "picture one.gif", "picture two.gif"};
  ShortNames first;
  first.Add({hosts.begin(), hosts.end()});
  EXPECT_EQ(*first.ShortOf("PHOTO.GIF"), "PHOTO.GIF");  // the byte-smallest keeps it
  EXPECT_EQ(*first.ShortOf("Photo.gif"), "PHOTO~1.GIF");
  EXPECT_EQ(*first.ShortOf("photo.gif"), "PHOTO~2.GIF");
  EXPECT_EQ(*first.ShortOf("picture one.gif"), "PICTUR~1.GIF");
  EXPECT_EQ(*first.ShortOf("picture two.gif"), "PICTUR~2.GIF");
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(hosts.begin(), hosts.end(), rng);
    ShortNames again;
    again.Add({hosts.begin(), hosts.end()});
    for (const std::string& h : hosts) EXPECT_EQ(*again.ShortOf(h), *first.ShortOf(h)) << h;
  }
}

TEST(ShortNames, StableAndUniqueAsTheFolderChanges) {
  ShortNames names;
  names.Add({"long name.gif"});
  EXPECT_EQ(*names.ShortOf("long name.gif"), "LONGNA~1.GIF");
  // A host file that arrives later with the alias's name cannot have it.
  names.Add({"LONGNA~1.GIF", "long name.gif", "long name 2.gif"});
  EXPECT_EQ(*names.ShortOf("long name.gif"), "LONGNA~1.GIF");
  EXPECT_EQ(*names.ShortOf("LONGNA~1.GIF"), "LONGNA~2.GIF");
  EXPECT_EQ(*names.ShortOf("long name 2.gif"), "LONGNA~3.GIF");
  // Thousands of names of one stem: short names stay valid and unique.
  std::vector<std::string> many;
  for (int i = 0; i < 12000; ++i) many.push_back("picture number " + std::to_string(i) + ".gif");
  ShortNames big;
  big.Add({many.begin(), many.end()});
  std::set<std::string> seen;
  for (const std::string& h : many) {
    const std::string& s = *big.ShortOf(h);
    EXPECT_TRUE(IsValidShortName(s)) << s;
    EXPECT_TRUE(seen.insert(s).second) << s;
  }
}

// Names that agree in their first 31 bytes, a host name in an alias's
// place, and two bases whose aliases meet once the numbers reach 10 and the
// longer basis is cut ("GCLOUD" becomes "GCLOU~10"): every name gets the
// same short name in any host order.
TEST(ShortNames, LongSharedPrefixesAndCutBasesInAnyOrder) {
  const std::pair<std::string, std::string> expected[] = {
      {"GCLOUD~1.GZ", "GCLOUD~1.GZ"},
      {"gclou            .gz", "GCLOU~1.GZ"},
      {"gclou           .gz", "GCLOU~2.GZ"},
      {"gclou          .gz", "GCLOU~3.GZ"},
      {"gclou         .gz", "GCLOU~4.GZ"},
      {"gclou        .gz", "GCLOU~5.GZ"},
      {"gclou       .gz", "GCLOU~6.GZ"},
      {"gclou      .gz", "GCLOU~7.GZ"},
      {"gclou     .gz", "GCLOU~8.GZ"},
      {"gclou    .gz", "GCLOU~9.GZ"},
      {"gclou   .gz", "GCLOU~10.GZ"},
      {"gclou  .gz", "GCLOU~11.GZ"},
      {"gclou .gz", "GCLOU~12.GZ"},
      {"gcloud.1.gz", "GCLOUD~2.GZ"},
      {"gcloud_alpha_compute_instances_create.1.gz", "GCLOUD~3.GZ"},
      {"gcloud_alpha_compute_instances_delete.1.gz", "GCLOUD~4.GZ"},
      {"gcloud_alpha_compute_instances_describe.1.gz", "GCLOUD~5.GZ"},
      {"gcloud_alpha_compute_instances_lis.1.gz", "GCLOUD~6.GZ"},
      {"gcloud_alpha_compute_instances_list-extra.1.gz", "GCLOUD~7.GZ"},
      {"gcloud_alpha_compute_instances_list.1.gz", "GCLOUD~8.GZ"},
      {"gcloud_alpha_compute_instances_list_.1.gz", "GCLOUD~9.GZ"},
      {"gcloud_alpha_compute_instances_reset.1.gz", "GCLOU~13.GZ"},
      {"gcloud_alpha_compute_instances_resume.1.gz", "GCLOU~14.GZ"},
      {"gcloud_alpha_compute_instances_start.1.gz", "GCLOU~15.GZ"},
      {"gcloud_alpha_compute_instances_stop.1.gz", "GCLOU~16.GZ"},
      {"gcloud_alpha_compute_instances_suspend.1.gz", "GCLOU~17.GZ"},
  };
  Names hosts;
  for (const auto& e : expected) hosts.push_back(e.first);
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    std::shuffle(hosts.begin(), hosts.end(), rng);
    ShortNames names;
    names.Add({hosts.begin(), hosts.end()});
    for (const auto& [host, shortName] : expected) EXPECT_EQ(*names.ShortOf(host), shortName) << host;
  }
}

// A folder of a stored tree gets its short names in one go (OfNewFolder):
// the same as a new table gives the same names, in any order, for case
// twins, names in aliases' places, bases cut by long numbers, thousands of
// one stem, names made to share a hash and random mixes of what DOS forbids.
TEST(ShortNames, ANewFolderGetsWhatANewTableGives) {
  std::vector<Names> sets = {
      {"photo.gif", "README", "a-b_c!.pcx", "My Holiday Picture.gif", "a.b.c.gif", "toolongext.jpeg", "x+y.gif",
       "caf\xC3\xA9.gif", ".hidden", "trailing.", "  .gif", "abcdefghi", "..", "...x", "~", "A~1"},
      {"photo.gif", "Photo.gif", "PHOTO.GIF", "pHOTO.gif", "picture one.gif", "picture two.gif", "PICTUR~1.GIF"},
      {"LONGNA~1.GIF", "long name.gif", "long name 2.gif", "LONGNA~3.GIF", "longna~2.gif"},
      {"GCLOUD~1.GZ", "gclou  .gz", "gcloud.1.gz", "gcloud_alpha_compute.1.gz", "gclou .gz", "gcloud_beta.1.gz"},
      // In capitals as DOS tools store them, then a case twin late.
      {"P0000.GIF", "P0001.GIF", "PICTUR~1.GIF", "README", "X"},
      {"P0000.GIF", "P0001.GIF", "PICTUR~1.GIF", "p0000.gif", "picture one.gif"},
  };
  Names many;
  for (int i = 0; i < 12000; ++i) many.push_back("picture number " + std::to_string(i) + ".gif");
  for (int i = 0; i < 40; ++i) many.push_back("PICTUR~" + std::to_string(i * 7) + ".GIF");
  sets.push_back(many);
  sets.push_back(testing_support::CollidingNames(2000, true));
  std::mt19937 rng(5);
  const std::string alphabet = "aAbB.~ _+1\xC3\xA9";
  for (int round = 0; round < 20; ++round) {
    std::set<std::string> unique;
    while (unique.size() < 300) {
      std::string name;
      for (size_t n = 1 + rng() % 14; n > 0; --n) name += alphabet[rng() % alphabet.size()];
      unique.insert(name);
    }
    sets.emplace_back(unique.begin(), unique.end());
  }
  for (size_t k = 0; k < sets.size(); ++k) {
    Names& hosts = sets[k];
    for (int order = 0; order < 2; ++order) {
      if (order == 1) std::shuffle(hosts.begin(), hosts.end(), rng);
      const std::vector<std::string_view> views(hosts.begin(), hosts.end());
      ShortNames table;
      std::vector<const std::string*> expected;
      table.Add(views, expected);
      std::vector<ShortNames::Short> got;
      ShortNames::OfNewFolder(views, got);
      ASSERT_EQ(got.size(), hosts.size());
      for (size_t i = 0; i < hosts.size(); ++i)
        ASSERT_EQ(got[i].View(), *expected[i]) << "set " << k << ": " << hosts[i];
    }
  }
}

// The clock of the drives that judge folders settled in these tests: the
// host's, put ahead as far as a test says, so that a folder just made counts
// as left alone for a while without a wait.
std::atomic<int64_t> clockAheadNs{0};
int64_t TestClock() { return HostNowNs() + clockAheadNs.load(); }
constexpr int64_t kLongAgoNs = 120'000'000;  // well past the drives' 50 ms

// A temporary host folder behind drive C:.
struct HostDrive : ::testing::Test {
  fs::path root;
  fs::path stampFile;  // outside the drive, for WaitPastStamps
  TestPc t;
  void SetUp() override {
    clockAheadNs = 0;
    char tmpl[] = "/tmp/picbrowse-host-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    stampFile = root.string() + ".stamp";
    t.pc.dos.Mount('C', std::make_unique<HostFolderVolume>(root.string(), "photos"));
    t.pc.dos.SetDta({0x5000, 0x200});
  }
  void TearDown() override {
    std::error_code ec;
    for (auto& p : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec))
      if (p.is_directory(ec) && !p.is_symlink(ec)) fs::permissions(p.path(), fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
    fs::remove(stampFile, ec);
    clockAheadNs = 0;
  }
  // Waits until the file system stamps a change later than the last change
  // of these folders (its clock moves in ticks), so that a change made now
  // shows as a new state of each.
  void WaitPastStamps(std::initializer_list<fs::path> folders) {
    int64_t last = 0;
    for (const fs::path& folder : folders) {
      struct stat st;
      ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
      const HostFolderState state = HostFolderState::Of(st);
      last = std::max({last, state.mtimeNs, state.ctimeNs});
    }
    const int fd = ::open(stampFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    for (;;) {
      struct stat st;
      ASSERT_EQ(::futimens(fd, nullptr), 0);
      ASSERT_EQ(::fstat(fd, &st), 0);
      if (HostFolderState::Of(st).ctimeNs > last) break;
      std::this_thread::yield();
    }
    ::close(fd);
  }
  void File(const std::string& rel, const std::string& content = "x") {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << content;
  }
  Names Find(const std::string& spec, uint16_t attributes, uint16_t* error = nullptr) {
    t.pc.memory.WriteBlock(0x5000, 0, spec.c_str(), spec.size() + 1);
    Names out;
    DosAnswer a = t.pc.dos.FindFirst({0x5000, 0}, attributes);
    if (error) *error = a.carry ? a.ax : 0;
    while (!a.carry) {
      char name[13] = {};
      t.pc.memory.ReadBlock(0x5000, 0x200 + 30, name, 12);
      out.push_back(name);
      a = t.pc.dos.FindNext();
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string ReadAll(const std::string& dosName) {
    uint16_t h;
    if (t.pc.files->Open(dosName, h) != 0) return "<error>";
    char buf[64];
    uint16_t got = 0;
    t.pc.files->Read(h, buf, sizeof buf, got);
    t.pc.files->Close(h);
    return std::string(buf, got);
  }
};

TEST_F(HostDrive, EntriesAreSeenThroughEightThreeNames) {
  File("sunset.gif", "sun");
  File("My Holiday Picture.gif", "holiday");
  File("Beach.GIF", "beach-upper");
  File("beach.gif", "beach-lower");
  File(".secret.pcx");
  fs::create_directory(root / "Long Folder Name");
  File("Long Folder Name/inner picture.gif", "inner");
  EXPECT_EQ(Find("C:\\*.*", 0x27), (Names{"BEACH.GIF", "BEACH~1.GIF", "MYHOLI~1.GIF", "SECRET~1.PCX", "SUNSET.GIF"}));
  EXPECT_EQ(Find("C:\\*.*", 0x00),
            (Names{"BEACH.GIF", "BEACH~1.GIF", "MYHOLI~1.GIF", "SUNSET.GIF"}));  // dot-files are hidden
  EXPECT_EQ(Find("C:\\*.*", 0x13),
            (Names{"BEACH.GIF", "BEACH~1.GIF", "LONGFO~1", "MYHOLI~1.GIF", "SECRET~1.PCX", "SUNSET.GIF"}));
  // Aliases lead back to the host entries, in searches and in opening.
  EXPECT_EQ(Find("c:\\longfo~1\\*.gif", 0x27), Names{"INNERP~1.GIF"});
  EXPECT_EQ(ReadAll("C:\\LONGFO~1\\INNERP~1.GIF"), "inner");
  EXPECT_EQ(ReadAll("C:\\MYHOLI~1.GIF"), "holiday");
  EXPECT_EQ(ReadAll("c:\\beach.gif"), "beach-upper");
  EXPECT_EQ(ReadAll("C:\\BEACH~1.GIF"), "beach-lower");
  EXPECT_EQ(ReadAll("C:\\Sunset.Gif"), "sun");
  // "." and ".." open a subfolder's listing, not the root's.
  EXPECT_EQ(Find("C:\\LONGFO~1\\*.*", 0x13), (Names{".", "..", "INNERP~1.GIF"}));
}

TEST_F(HostDrive, AliasesStayForTheRun) {
  File("zebra crossing.gif");
  EXPECT_EQ(Find("C:\\*.GIF", 0x27), Names{"ZEBRAC~1.GIF"});
  File("zebra café.gif");
  File("aaa zebra.gif");
  EXPECT_EQ(Find("C:\\*.GIF", 0x27), (Names{"AAAZEB~1.GIF", "ZEBRAC~1.GIF", "ZEBRAC~2.GIF"}));
  EXPECT_EQ(ReadAll("C:\\ZEBRAC~1.GIF"), "x");
  fs::remove(root / "zebra crossing.gif");
  EXPECT_EQ(Find("C:\\*.GIF", 0x27), (Names{"AAAZEB~1.GIF", "ZEBRAC~2.GIF"}));
  EXPECT_EQ(ReadAll("C:\\ZEBRAC~1.GIF"), "<error>");
}

TEST_F(HostDrive, ASettledFolderListedAgainStillShowsChanges) {
  // A drive that keeps the listing of a folder left alone for 50 ms.
  t.pc.dos.Mount('C', std::make_unique<HostFolderVolume>(root.string(), "", 50, 3, TestClock));
  File("old/a.gif");
  clockAheadNs = kLongAgoNs;
  EXPECT_EQ(Find("C:\\OLD\\*.GIF", 0x27), Names{"A.GIF"});  // read and kept
  EXPECT_EQ(Find("C:\\OLD\\*.GIF", 0x27), Names{"A.GIF"});
  // The host's clock again, and a change stamped later than the kept
  // listing, as it would be after a real wait of 50 ms.
  clockAheadNs = 0;
  WaitPastStamps({root / "old"});
  File("old/b.gif");
  EXPECT_EQ(Find("C:\\OLD\\*.GIF", 0x27), (Names{"A.GIF", "B.GIF"}));
  fs::remove(root / "old/a.gif");
  EXPECT_EQ(Find("C:\\OLD\\*.GIF", 0x27), Names{"B.GIF"});
}

TEST_F(HostDrive, LabelAndProbe) {
  std::string label;
  EXPECT_TRUE(t.pc.dos.VolumeOf(2)->Label(label).IsOk());
  EXPECT_EQ(label, "PHOTOS     ");
  HostFolderVolume unlabelled(root.string(), "");
  EXPECT_TRUE(unlabelled.Label(label).IsOk());
  EXPECT_EQ(label, "");
  HostFolderVolume gone((root / "missing").string(), "X");
  EXPECT_EQ(gone.Probe().kind, VolumeStatus::Kind::kCritical);
}

TEST_F(HostDrive, HostErrorsBecomeDosErrors) {
  uint16_t error = 0;
  Find("C:\\NOPE\\*.*", 0x27, &error);
  EXPECT_EQ(error, kDosPathNotFound);
  File("plain.gif");
  Find("C:\\PLAIN.GIF\\*.*", 0x27, &error);
  EXPECT_EQ(error, kDosPathNotFound);
  EXPECT_EQ(ReadAll("C:\\NOPE.GIF"), "<error>");
}

// The rule behind every host error, whatever the permissions of the run.
TEST(HostErrors, EachErrnoIsTheDosErrorOfFolderAndFile) {
  using Kind = VolumeStatus::Kind;
  struct Want {
    Kind kind;
    uint16_t code;
  };
  const Want kAccessDenied{Kind::kDosError, kDosAccessDenied}, kPathNotFound{Kind::kDosError, kDosPathNotFound},
      kFileNotFound{Kind::kDosError, kDosFileNotFound}, kTooMany{Kind::kDosError, kDosTooManyOpenFiles},
      kReadFault{Kind::kCritical, kCriticalReadFault};
  struct Case {
    int error;
    const char* name;
    Want folder, file;
  };
  const Case cases[] = {
      {EACCES, "EACCES", kAccessDenied, kAccessDenied}, {EPERM, "EPERM", kAccessDenied, kAccessDenied},
      {ENOENT, "ENOENT", kPathNotFound, kFileNotFound}, {ENOTDIR, "ENOTDIR", kPathNotFound, kPathNotFound},
      {EMFILE, "EMFILE", kTooMany, kTooMany},           {EIO, "EIO", kReadFault, kReadFault},
      {ELOOP, "ELOOP", kPathNotFound, kFileNotFound},
  };
  for (const Case& c : cases) {
    const VolumeStatus folder = HostFolderError(c.error), file = HostFileError(c.error);
    EXPECT_EQ(folder.kind, c.folder.kind) << c.name;
    EXPECT_EQ(folder.code, c.folder.code) << c.name;
    EXPECT_EQ(file.kind, c.file.kind) << c.name;
    EXPECT_EQ(file.code, c.file.code) << c.name;
  }
}

// The same rule reached through a real folder. Root reads every folder
// whatever its mode, so a run as root searches in a forked child that has
// become nobody first.
TEST_F(HostDrive, ARefusedFolderIsAccessDenied) {
  File("locked/a.gif");
  File("open/b.gif");
  fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);  // for nobody
  fs::permissions(root / "locked", fs::perms::none);
  // No read-ahead threads: a child of fork has only the thread that forked.
  t.pc.dos.Mount('C', std::make_unique<HostFolderVolume>(root.string(), "", 1000, 0));
  struct Seen {
    uint16_t lockedError = 0, openError = 0;
    uint32_t openNames = 0;
    bool asRoot = true;
  } seen;
  auto search = [&] {
    Seen s;
    s.asRoot = ::geteuid() == 0;
    Find("C:\\LOCKED\\*.*", 0x27, &s.lockedError);
    s.openNames = uint32_t(Find("C:\\OPEN\\*.*", 0x27, &s.openError).size());
    return s;
  };
  if (::geteuid() != 0) {
    seen = search();
  } else {
    const struct passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      if (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0) {
        const Seen s = search();
        if (::write(channel[1], &s, sizeof s) != ssize_t(sizeof s)) ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(channel[1]);
    const ssize_t got = ::read(channel[0], &seen, sizeof seen);
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(got, ssize_t(sizeof seen)) << "the child could not become uid " << uid;
  }
  EXPECT_FALSE(seen.asRoot);
  EXPECT_EQ(seen.lockedError, kDosAccessDenied);
  // The drive itself reads: only the folder is refused.
  EXPECT_EQ(seen.openError, 0);
  EXPECT_EQ(seen.openNames, 1u);
}

TEST_F(HostDrive, LinksAreFollowedAndLoopsEnd) {
  File("real/pic.gif", "pic");
  fs::create_directory_symlink(root / "real", root / "alias");
  fs::create_symlink(root / "real/pic.gif", root / "link.gif");
  fs::create_symlink(root / "self", root / "self");  // a link to itself
  fs::create_symlink(root / "nowhere", root / "dangling.gif");
  fs::create_directory_symlink("..", root / "real/up");  // a folder cycle
  EXPECT_EQ(Find("C:\\*.*", 0x13), (Names{"ALIAS", "LINK.GIF", "REAL"}));
  EXPECT_EQ(ReadAll("C:\\LINK.GIF"), "pic");
  EXPECT_EQ(Find("C:\\ALIAS\\*.GIF", 0x27), Names{"PIC.GIF"});
  // Going round the cycle ends at DOS's path length, with path not found.
  std::string path = "C:";
  uint16_t error = 0;
  int depth = 0;
  for (; depth < 100; ++depth) {
    path += depth % 2 ? "\\UP" : "\\REAL";
    Find(path + "\\*.*", 0x13, &error);
    if (error) break;
  }
  EXPECT_EQ(error, kDosPathNotFound);
  EXPECT_LT(depth, 40);
}

// Links to names of the same folder take their kind from the folder's own
// listing once a folder holds many links; with few, or from elsewhere, each
// is followed on the host. Either way every link ends as the host follows
// it: a file, a folder, or left out.
TEST_F(HostDrive, EveryLinkKindEndsAsTheHostFollowsIt) {
  struct Case {
    const char* name;
    const char* target;  // nullptr: a file of that name; "/": a folder
    // clang-format off
  } cases[] = {
      {"pic.gif", nullptr},       {"sub", "/"},
      {"tofile.gif", "pic.gif"},  // to a file beside it
      {"todir", "sub"},           // to a folder beside it
      {"chain.gif", "tofile.gif"},  // to a link to a file
      {"chain2", "todir"},        // to a link to a folder
      {"zlater", "zzreal"},       {"zzreal", nullptr},  // to a name listed later
      {"missing", "nothere"},     // to no name
      {"todang", "missing"},      // to a link that leads nowhere
      {"loopa", "loopb"},         {"loopb", "loopa"},  // a loop of two
      {"dot", "."},               {"dotdot", ".."},
      {"deeper.gif", "sub/in.gif"},  // into a subfolder
      {"viasub", "sub/../pic.gif"},
      {".hide", "pic.gif"},       // a hidden link
      {"toself", "toself"},
  };
  // clang-format on
  auto listing = [&](const std::string& folder) {
    // (name, attribute) of a search for everything, sorted.
    const std::string spec = "C:\\" + folder + "\\*.*";
    t.pc.memory.WriteBlock(0x5000, 0, spec.c_str(), spec.size() + 1);
    std::vector<std::pair<std::string, int>> out;
    for (DosAnswer a = t.pc.dos.FindFirst({0x5000, 0}, 0x16); !a.carry; a = t.pc.dos.FindNext()) {
      char name[13] = {};
      t.pc.memory.ReadBlock(0x5000, 0x200 + 30, name, 12);
      if (name[0] != '.') out.emplace_back(name, t.pc.memory.Read8(0x5000, 0x200 + 21));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  for (int padding : {0, 40}) {  // 16 links, followed one by one; 56, through the listing
    const std::string folder = "case" + std::to_string(padding);
    const fs::path dir = root / folder;
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub/in.gif") << "x";
    for (const Case& c : cases) {
      if (!c.target) std::ofstream(dir / c.name) << "x";
      else if (std::string(c.target) != "/") fs::create_symlink(c.target, dir / c.name);
    }
    for (int i = 0; i < padding; ++i) fs::create_symlink("pic.gif", dir / ("pad" + std::to_string(i)));
    fs::create_symlink(dir / "sub", dir / "absolute");  // a whole path
    std::vector<std::pair<std::string, int>> expected;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::error_code ec;
      const fs::file_status st = fs::status(entry.path(), ec);
      const std::string name = entry.path().filename().string();
      int attribute = fs::is_directory(st) ? 0x10 : fs::is_regular_file(st) ? 0x20 : -1;
      if (ec || attribute < 0) continue;
      if (name[0] == '.') attribute |= 0x02;
      expected.emplace_back(name[0] == '.' ? "HIDE~1" : UpperAscii(name), attribute);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(UpperAscii(folder)), expected) << folder;
    EXPECT_EQ(ReadAll("C:\\" + UpperAscii(folder) + "\\CHAIN.GIF"), "x");
  }
}

// Every folder of a tree as DOS lists it to a search for subfolders, the
// walk going into each in turn: (folder, entry names with attributes).
using Walk = std::vector<std::pair<std::string, std::vector<std::string>>>;
Walk WalkDrive(TestPc& t, char drive, HostFolderVolume* waitFor) {
  Walk walk;
  std::vector<std::string> folders = {std::string(1, drive) + ":"};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    const std::string spec = folder + "\\*.*";
    t.pc.memory.WriteBlock(0x5000, 0, spec.c_str(), spec.size() + 1);
    std::vector<std::string> entries, subfolders;
    for (DosAnswer a = t.pc.dos.FindFirst({0x5000, 0}, 0x13); !a.carry; a = t.pc.dos.FindNext()) {
      char name[13] = {};
      t.pc.memory.ReadBlock(0x5000, 0x200 + 30, name, 12);
      const uint8_t attribute = t.pc.memory.Read8(0x5000, 0x200 + 21);
      entries.push_back(std::string(name) + "/" + std::to_string(attribute));
      if ((attribute & kAttrDirectory) && name[0] != '.') subfolders.push_back(folder + "\\" + name);
    }
    // The first search has started the read-ahead: let it read all it may.
    if (waitFor) waitFor->WaitForReadAhead(), waitFor = nullptr;
    walk.emplace_back(folder.substr(1), std::move(entries));
    folders.insert(folders.end(), subfolders.rbegin(), subfolders.rend());
  }
  return walk;
}

// A tree with what makes listings differ: aliases and case twins, links to
// folders and files, links that lead nowhere or round, a folder large enough
// to be read first, and folders nested past DOS's path length.
void MakeTree(const fs::path& root) {
  auto file = [](const fs::path& p) { std::ofstream(p) << "x"; };
  fs::create_directories(root / "Long Folder Name/inner folder");
  file(root / "Long Folder Name/Holiday Picture One.gif");
  file(root / "Long Folder Name/holiday picture one.GIF");
  file(root / "Long Folder Name/inner folder/x.gif");
  fs::create_symlink("Long Folder Name", root / "linked folder");
  fs::create_symlink("../Long Folder Name/Holiday Picture One.gif", root / "Long Folder Name/inner folder/up.gif");
  fs::create_symlink("nowhere", root / "Long Folder Name/dangling");
  fs::create_symlink("..", root / "Long Folder Name/inner folder/round");
  fs::create_directories(root / "many");
  for (int i = 0; i < 4000; ++i) file(root / "many" / ("a long picture name " + std::to_string(i) + ".gif"));
  fs::create_directories(root / "many/sub of many");
  fs::path deep = root;
  for (int i = 0; i < 12; ++i) deep /= "level" + std::to_string(i);
  fs::create_directories(deep);
  file(deep / "bottom.gif");
}

TEST_F(HostDrive, AReadAheadListsEveryFolderAsAReadNowWould) {
  MakeTree(root);
  // Listings kept once left alone for 50 ms, read ahead on C: and not on D:.
  auto ahead = std::make_unique<HostFolderVolume>(root.string(), "", 50, 3, TestClock);
  HostFolderVolume* c = ahead.get();
  t.pc.dos.Mount('C', std::move(ahead));
  t.pc.dos.Mount('D', std::make_unique<HostFolderVolume>(root.string(), "", 50, 0, TestClock));
  clockAheadNs = kLongAgoNs;
  const Walk plain = WalkDrive(t, 'D', nullptr);
  const Walk readAhead = WalkDrive(t, 'C', c);
  EXPECT_EQ(readAhead, plain);
  // The walk went through all of it, round the loop as far as DOS can name.
  EXPECT_GT(plain.size(), 30u);
  EXPECT_TRUE(std::any_of(plain.begin(), plain.end(),
                          [](const auto& f) { return f.first == ":\\MANY" && f.second.size() == 4003; }));
}

TEST_F(HostDrive, ChangesAfterAReadAheadShowInTheWalk) {
  for (const char* folder : {"a", "b", "c", "d"}) {
    fs::create_directories(root / folder);
    std::ofstream(root / folder / "old.gif") << "x";
  }
  t.pc.dos.Mount('C', std::make_unique<HostFolderVolume>(root.string(), "", 50, 3, TestClock));
  clockAheadNs = kLongAgoNs;
  auto* c = static_cast<HostFolderVolume*>(t.pc.dos.VolumeOf(2));
  EXPECT_EQ(Find("C:\\*.*", 0x13), (Names{"A", "B", "C", "D"}));
  c->WaitForReadAhead();
  clockAheadNs = 0;
  WaitPastStamps({root, root / "a", root / "b", root / "c", root / "d"});
  std::ofstream(root / "a/new.gif") << "x";
  fs::remove(root / "b/old.gif");
  fs::remove_all(root / "c");
  fs::create_directories(root / "c/other");
  fs::rename(root / "d", root / "e");
  EXPECT_EQ(Find("C:\\A\\*.*", 0x13), (Names{".", "..", "NEW.GIF", "OLD.GIF"}));
  EXPECT_EQ(Find("C:\\B\\*.*", 0x13), (Names{".", ".."}));
  EXPECT_EQ(Find("C:\\C\\*.*", 0x13), (Names{".", "..", "OTHER"}));
  uint16_t error = 0;
  Find("C:\\D\\*.*", 0x13, &error);
  EXPECT_EQ(error, kDosPathNotFound);
}

TEST(HostReadAhead, ReadsNoFurtherAheadThanItsWindow) {
  char tmpl[] = "/tmp/picbrowse-ahead-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  const size_t count = HostReadAhead::kWindow + 40;
  std::vector<HostReadAhead::Child> children;
  for (size_t i = 0; i < count; ++i) {
    fs::create_directory(root / std::to_string(i));
    children.push_back({(root / std::to_string(i)).string(), 8});
  }
  std::vector<std::string> paths;
  for (const auto& child : children) paths.push_back(child.hostPath);
  {
    HostReadAhead ahead(3, 0);
    ahead.Below(root.string(), 0, children);
    ahead.WaitIdle();
    // The folders past the window are still waiting: DOS reads them itself.
    for (size_t i = count; i-- > HostReadAhead::kWindow;) EXPECT_EQ(ahead.Take(paths[i]), nullptr) << i;
    for (size_t i = 0; i < HostReadAhead::kWindow; ++i) {
      const std::unique_ptr<HostReadAhead::Folder> folder = ahead.Take(paths[i]);
      ASSERT_NE(folder, nullptr) << i;
      EXPECT_EQ(folder->entries->size(), 2u);  // "." and ".."
    }
  }
  fs::remove_all(root);
}

}  // namespace
