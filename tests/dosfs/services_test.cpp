/*
 * Runs the disk services on a simulated PC and checks each result together with the error code it
 * leaves behind. Failures start in the volumes, as an ordinary DOS error or as a critical error
 * that the trap catches, and end as one code read through LastDosError. That code is shared state
 * which later calls overwrite, so it is read right after the call it belongs to. Listings come
 * either from a count followed by a read into prepared room, or from a lister that does both in
 * one walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dosfs/services.h"
#include "support/fake_host.h"
#include "volumes/volume_memory.h"

namespace {

using dosfs::NameRecord;
using dosfs::Services;
using machine::FarPtr;
using machine::kCriticalErrorVector;
using machine::Memory;
using machine::PcConfig;
using machine::Regs;
using testing_support::TestPc;
using volumes::DosPath;
using volumes::kAttrHidden;
using volumes::kAttrSystem;
using volumes::kCriticalNotReady;
using volumes::kCriticalReadFault;
using volumes::kCriticalUnknownMedia;
using volumes::kDosAccessDenied;
using volumes::MemoryVolume;
using volumes::NoMediumVolume;
using volumes::VolumeStatus;
using Names = std::vector<std::string>;

// A: without a disk, C: an in-memory volume.
struct Fs {
  explicit Fs(PcConfig config = {}) : t(config), s(t.pc) {
    auto v = std::make_unique<MemoryVolume>();
    // The pointer is taken before the move, since v is null afterwards. The simulated DOS then
    // owns the volume, and c only borrows it for changing the tree or planting failures.
    c = v.get();
    t.pc.dos.Mount('A', std::make_unique<NoMediumVolume>());
    t.pc.dos.Mount('C', std::move(v));
  }
  // The order of these members matters: s is built from t.pc, so t must be constructed first and
  // destroyed last.
  TestPc t;
  Services s;
  MemoryVolume* c;
};

// The length comes from the record itself, so filling blanks stay in the result and the expected
// texts must include them.
std::string Record(const NameRecord& r) { return std::string(r.data(), r.size()); }

TEST(ErrorTables, ConditionsAndCriticalCodes) {
  const int16_t conditions[] = {0,  127, 53, 76, 78, 75, 52, 127, 127, 127, 127, 127, 127, 127, 127, 77, 75,
                                74, 53,  64, 58, 61, 67, 62, 80,  81,  82,  83,  84,  73,  85,  86,  87, 127};
  // The table covers conditions 0 to 33, and a number past its end gives 127 instead of reading
  // beyond it.
  for (int i = 0; i < 34; ++i) EXPECT_EQ(Services::DosErrorCode(i), conditions[i]) << "condition " << i;
  EXPECT_EQ(Services::DosErrorCode(34), 127);
  EXPECT_EQ(Services::DosErrorCode(500), 127);
  const int16_t critical[] = {70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57, 127};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(Services::CriticalErrorCode(i), critical[i]) << "critical " << i;
  EXPECT_EQ(Services::CriticalErrorCode(200), 127);
  Fs f;
  // Condition 18 stands in the table as 53, and critical code 2 below as 71. Both mappings store
  // their result in the same error state.
  f.s.MapDosError(18);
  EXPECT_EQ(f.s.LastDosError(), 53);
  f.s.MapCriticalError(2);
  EXPECT_EQ(f.s.DosError(), 71);
  // True is -1 and false is 0 in these services, so results must not be compared with 1.
  EXPECT_EQ(f.s.IsDosError(), -1);
  f.s.SetDosError(0);
  EXPECT_EQ(f.s.IsDosError(), 0);
}

// The calls leave by different ways: a critical error on the empty A:, a spec refused before any
// search, and ordinary returns. The vector has to be restored on each of them.
TEST(ErrorTrap, VectorIsPutBackAfterEveryRoutine) {
  Fs f;
  FarPtr before = GetVector(f.t.pc.memory, kCriticalErrorVector);
  f.s.DriveReady("A");
  f.s.VolumeLabel("C");
  f.s.CountFiles("A:\\*.*");
  f.s.CountFiles("");
  std::vector<NameRecord> room(2);
  f.s.ReadDirNames("C:\\*.*", room);
  EXPECT_EQ(GetVector(f.t.pc.memory, kCriticalErrorVector), before);
}

TEST(ErrorTrap, GateWithoutRecoveryPointReturnsAFailedCall) {
  Fs f;
  // With false there is no recovery point to jump to, so the gate returns true and the caller must
  // look at the carry flag. With the default argument the same failing call returns false instead.
  f.s.InstallErrorTrap(false);
  Regs r;
  // Function 47h asks for a drive's current directory. It counts drives from 1 for A:, and DS
  // points at the segment for the answer.
  r.SetAh(0x47);
  r.dx = 1;  // A: has no disk
  r.ds = dosfs::kBufferSegment;
  EXPECT_TRUE(f.s.TrappedDosCall(r));
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(f.s.LastDosError(), 71);
  f.s.RemoveErrorTrap();
  f.s.InstallErrorTrap();
  EXPECT_EQ(f.s.LastDosError(), 0);  // installing clears it
  r = {};
  r.SetAh(0x47);
  r.dx = 1;
  EXPECT_FALSE(f.s.TrappedDosCall(r));
  f.s.RemoveErrorTrap();
}

// The version word has the major number in its low byte and the minor in its high byte: 0x1606 is
// 6.22, as 0x16 is 22. Extended error 32 gives 86, which is not what DosErrorCode(32) returns
// (87), so extended numbers are not plain indexes into the condition table. An extended error of 0
// leaves the decision to the critical code.
TEST(ErrorTrap, ExtendedErrorDecidesFromDosThreeOn) {
  struct Case {
    uint16_t version;
    uint16_t extended;
    int16_t expected;
    // clang-format off
  } cases[] = {
      {0x1606, 32, 86},  // sharing violation
      {0x1606, 33, 85},  // lock violation
      {0x1606, 0, 57},   // read fault from the critical table
      {0x0003, 32, 86},
      {0x1E02, 32, 57},  // DOS 2.30: no extended error, the table alone
  };
  // clang-format on
  for (const Case& c : cases) {
    PcConfig config;
    config.dosVersion = c.version;
    Fs f(config);
    // The failure carries a critical code and an extended error at once, so the expected result
    // shows which of the two won.
    f.c->AddDir("\\SHARED").Fail("\\SHARED", VolumeStatus::Critical(kCriticalReadFault, c.extended));
    EXPECT_EQ(f.s.CountFiles("C:\\SHARED\\*.*"), 0);
    EXPECT_EQ(f.s.LastDosError(), c.expected) << "version " << c.version << " extended " << c.extended;
  }
}

// Existing, being ready and having a label are separate answers. A: exists without a disk, and D:
// is ready but has no label, which gives 53. Only the first character of the argument counts, in
// either case, so a whole path works as a drive.
TEST(DriveServices, ExistsReadyAndLabel) {
  Fs f;
  f.c->SetLabel("PHOTOS");
  f.t.pc.dos.Mount('D', std::make_unique<MemoryVolume>());
  struct Case {
    const char* drive;
    int16_t exists, ready;
    int16_t readyError;
    const char* label;
    int16_t labelError;
  } cases[] = {
      {"C", -1, -1, 0, "PHOTOS     ", 0},
      {"c:\\whatever", -1, -1, 0, "PHOTOS     ", 0},
      {"A", -1, 0, 71, "", 71},
      {"a", -1, 0, 71, "", 71},
      {"D", -1, -1, 0, "", 53},
      {"Q", 0, 0, 77, "", 77},
      {"", 0, -1, 0, "PHOTOS     ", 0},  // ready and label: the current drive (C)
      {"1", 0, 0, 77, "", 77},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.s.DriveExists(c.drive), c.exists) << c.drive;
    // A missing drive is an answer and not an error here, so the code stays 0 even for Q, where
    // the two other services report 77.
    EXPECT_EQ(f.s.LastDosError(), 0) << c.drive;
    // Drives count from 0 for A: here, so 2 is C:, unlike the register call for function 47h.
    EXPECT_EQ(f.t.pc.dos.CurrentDrive(), 2) << "the current drive stays C: after " << c.drive;
    EXPECT_EQ(f.s.DriveReady(c.drive), c.ready) << c.drive;
    EXPECT_EQ(f.s.LastDosError(), c.readyError) << c.drive;
    EXPECT_EQ(f.s.VolumeLabel(c.drive), c.label) << c.drive;
    EXPECT_EQ(f.s.LastDosError(), c.labelError) << c.drive;
  }
}

// The failure sits on the root, which both the ready test and the label search run into. Code 13
// is the last entry of the critical table and gives 127. A new Fs for each row keeps one failure
// from reaching the next.
TEST(DriveServices, UnreadableDisksGiveTheirCodes) {
  struct Case {
    uint8_t critical;
    int16_t code;
  } cases[] = {{kCriticalNotReady, 71}, {kCriticalUnknownMedia, 72}, {kCriticalReadFault, 57}, {13, 127}};
  for (const Case& c : cases) {
    Fs f;
    f.c->Fail("\\", VolumeStatus::Critical(c.critical));
    EXPECT_EQ(f.s.DriveReady("C"), 0);
    EXPECT_EQ(f.s.LastDosError(), c.code) << int(c.critical);
    EXPECT_EQ(f.s.VolumeLabel("C"), "");
    EXPECT_EQ(f.s.LastDosError(), c.code) << int(c.critical);
  }
}

// A tree for the listing routines.
struct Listing : ::testing::Test {
  Fs f;
  // Entries are found in the order they are added, and later tests rely on that order.
  // TWELVECH.GIF has exactly 12 characters and fills a record without any blank; ALBUM.GIF is a
  // folder that matches a file pattern.
  void SetUp() override {
    f.c->AddFile("\\PICS\\SUNSET.GIF").AddFile("\\PICS\\HIDDEN.GIF", "", kAttrHidden);
    f.c->AddFile("\\PICS\\SYSTEM.PCX", "", kAttrSystem).AddFile("\\PICS\\README.TXT");
    f.c->AddDir("\\PICS\\ALBUM").AddDir("\\PICS\\SECRET", kAttrHidden).AddFile("\\PICS\\TWELVECH.GIF");
    f.c->AddDir("\\PICS\\.GIT").AddDir("\\EMPTY").AddDir("\\PICS\\ALBUM.GIF");
  }
};

TEST_F(Listing, CountsAndErrors) {
  struct Case {
    const char* spec;
    int16_t exists, files, dirs;
    int16_t existsError, filesError, dirsError;
    // clang-format off
  } cases[] = {
      {"C:\\PICS\\*.GIF", -1, 3, 1, 0, 0, 0},  // ALBUM.GIF is a folder, not a file
      {"C:\\PICS\\*.*", -1, 5, 3, 0, 0, 0},    // hidden and system files count, ".GIT" does not
      {"C:\\PICS\\*.BMP", 0, 0, 0, 53, 0, 0},
      {"C:\\PICS\\NONE.GIF", 0, 0, 0, 0, 0, 0},  // a plain name: DOS error 2, an empty result
      {"C:\\EMPTY\\*.*", 0, 0, 0, 53, 0, 0},     // only "." and ".."
      {"C:\\NOWHERE\\*.*", 0, 0, 0, 76, 76, 76},
      {"A:\\*.*", 0, 0, 0, 71, 71, 71},
      {"", 0, 0, 0, 64, 64, 64},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A pattern without a match is error 53 for FileExists, while the two counters return 0 with
    // no error. A folder or drive that can't be searched is an error for all three.
    EXPECT_EQ(f.s.FileExists(c.spec), c.exists) << c.spec;
    EXPECT_EQ(f.s.LastDosError(), c.existsError) << c.spec;
    EXPECT_EQ(f.s.CountFiles(c.spec), c.files) << c.spec;
    EXPECT_EQ(f.s.LastDosError(), c.filesError) << c.spec;
    EXPECT_EQ(f.s.CountDirs(c.spec), c.dirs) << c.spec;
    EXPECT_EQ(f.s.LastDosError(), c.dirsError) << c.spec;
  }
}

// The one-walk listers agree with counting and then reading: the same
// count and error, and the names the readers write, in the same order.
TEST_F(Listing, ListersGiveTheCountAndTheNamesOfTheTwoWalks) {
  // Names that end in the first eight places, at the eighth and after it.
  for (const char* name : {"A", "AB.C", "ABC.GIF", "ABCDEFG", "ABCDEFGH", "ABCDEFG.GIF", "ABCDEFGH.GI"})
    f.c->AddFile(std::string("\\PICS\\") + name);
  for (const char* spec : {"C:\\PICS\\*.GIF", "C:\\PICS\\*.*", "C:\\PICS\\*.BMP", "C:\\PICS\\NONE.GIF",
                           "C:\\EMPTY\\*.*", "C:\\NOWHERE\\*.*", "A:\\*.*", ""}) {
    const int16_t files = f.s.CountFiles(spec);
    // The error is saved at once, because the reading below overwrites it.
    const int16_t filesError = f.s.LastDosError();
    // Slot 0 holds the spec and the names follow it, hence one slot more than files. Each slot
    // starts with 12 blanks because the reader refuses a shorter one.
    Names read(size_t(files) + 1, std::string(12, ' '));
    read[0] = spec;
    if (files > 0) f.s.ReadFileNames(read, 0);
    // The vector starts with a stale record, so a lister that appended, or left it in place for an
    // empty result, would fail the comparison. The folder list below starts with two.
    std::vector<NameRecord> listed(1);
    EXPECT_EQ(f.s.ListFiles(spec, listed), files) << spec;
    EXPECT_EQ(f.s.LastDosError(), filesError) << spec;
    Names listedNames;
    for (const NameRecord& r : listed) listedNames.push_back(Record(r));
    EXPECT_EQ(listedNames, Names(read.begin() + 1, read.end())) << spec;

    const int16_t dirs = f.s.CountDirs(spec);
    const int16_t dirsError = f.s.LastDosError();
    // The count is held at 0 or more before the conversion, since a negative one would become a
    // huge size.
    std::vector<NameRecord> room(size_t(std::max<int16_t>(dirs, 0)));
    for (auto& r : room) r.fill(' ');
    if (dirs > 0) f.s.ReadDirNames(spec, room);
    std::vector<NameRecord> folders(2);
    EXPECT_EQ(f.s.ListDirs(spec, folders), dirs) << spec;
    EXPECT_EQ(f.s.LastDosError(), dirsError) << spec;
    EXPECT_EQ(folders, room) << spec;
  }
  // A critical error in the walk gives nothing, as the counters do.
  f.c->Fail("\\PICS", VolumeStatus::Critical(kCriticalReadFault));
  std::vector<NameRecord> listed;
  std::vector<NameRecord> folders;
  EXPECT_EQ(f.s.ListFiles("C:\\PICS\\*.GIF", listed), f.s.CountFiles("C:\\PICS\\*.GIF"));
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(f.s.ListDirs("C:\\PICS\\*.*", folders), f.s.CountDirs("C:\\PICS\\*.*"));
  EXPECT_TRUE(folders.empty());
}

TEST_F(Listing, SpecLengthLimit) {
  std::string spec = "C:\\PICS\\*.GIF";
  // The spec has 13 characters, so 65 blanks bring it to 78, the longest that is accepted. One
  // more blank makes 79 and is refused with 64.
  std::string at78 = spec + std::string(78 - spec.size(), ' ');
  // DOS cuts the blanks off the pattern's parts; what matters is the refusal.
  EXPECT_TRUE(f.s.CopySearchSpec(at78));
  EXPECT_FALSE(f.s.CopySearchSpec(at78 + " "));
  EXPECT_EQ(f.s.LastDosError(), 64);
  EXPECT_EQ(f.s.CountFiles(at78 + " "), 0);
  EXPECT_EQ(f.s.LastDosError(), 64);
  char buffer[80];
  // The buffer still holds the accepted spec after two refusals, so a refused spec is not copied
  // even in part. The byte at index 78 is the closing zero.
  f.t.pc.memory.ReadBlock(dosfs::kBufferSegment, dosfs::kPathBuffer, buffer, 79);
  EXPECT_EQ(std::string(buffer, 78), at78);
  EXPECT_EQ(buffer[78], 0);
}

TEST_F(Listing, ReadDirNamesFillsRecords) {
  std::vector<NameRecord> room(3);
  // The marks show that the reader writes the filling blanks itself; a name copied without them
  // would leave # behind it.
  for (auto& r : room) r.fill('#');
  f.s.ReadDirNames("C:\\PICS\\*.*", room);
  EXPECT_EQ(f.s.LastDosError(), 0);
  EXPECT_EQ(Record(room[0]), "ALBUM       ");
  EXPECT_EQ(Record(room[1]), "SECRET      ");
  EXPECT_EQ(Record(room[2]), "ALBUM.GIF   ");
  f.s.ReadDirNames("C:\\EMPTY\\*.*", room);
  // An empty match is error 53 for the reader, although CountDirs reports the same spec as 0
  // without an error. Callers that skip the count have to expect this.
  EXPECT_EQ(f.s.LastDosError(), 53);
  f.s.ReadDirNames("C:\\NOWHERE\\*.*", room);
  EXPECT_EQ(f.s.LastDosError(), 76);
}

TEST_F(Listing, ReadFileNamesFillsSlots) {
  Names array = {"unused", "C:\\PICS\\*.GIF", std::string(12, ' '), std::string(12, ' ') + "tail", std::string(12, ' '),
                 "after"};
  // The second argument is the slot of the spec, and names go into the slots after it. Three files
  // match and fill slots 2 to 4. Slot 5 is shorter than 12 characters but raises no 83, as the
  // search has ended before it is needed.
  f.s.ReadFileNames(array, 1);
  EXPECT_EQ(f.s.LastDosError(), 0);
  EXPECT_EQ(array[1], "C:\\PICS\\*.GIF");
  EXPECT_EQ(array[2], "SUNSET.GIF  ");
  EXPECT_EQ(array[3], "HIDDEN.GIF  tail");  // characters past the twelfth stay
  EXPECT_EQ(array[4], "TWELVECH.GIF");
  EXPECT_EQ(array[5], "after");
  // A slot shorter than 12 stops the reading with 83, names before it kept.
  Names shortSlot = {"C:\\PICS\\*.GIF", std::string(12, ' '), "short", std::string(12, ' ')};
  f.s.ReadFileNames(shortSlot, 0);
  EXPECT_EQ(f.s.LastDosError(), 83);
  EXPECT_EQ(shortSlot[1], "SUNSET.GIF  ");
  EXPECT_EQ(shortSlot[2], "short");
  EXPECT_EQ(shortSlot[3], std::string(12, ' '));
  Names missing = {"C:\\NOWHERE\\*.*", std::string(12, ' ')};
  f.s.ReadFileNames(missing, 0);
  EXPECT_EQ(f.s.LastDosError(), 76);
  // A start beyond the array is refused with 64, the same code as for a bad spec.
  f.s.ReadFileNames(missing, 5);
  EXPECT_EQ(f.s.LastDosError(), 64);
}

TEST_F(Listing, ReadersKeepToTheRoomWhenTheFolderGrew) {
  int16_t dirs = f.s.CountDirs("C:\\PICS\\*.*");
  int16_t files = f.s.CountFiles("C:\\PICS\\*.GIF");
  // Another program adds entries between the count and the read.
  f.c->beforeList = [](MemoryVolume& v, const DosPath&) {
    for (int i = 0; i < 5; ++i) {
      v.AddDir("\\PICS\\NEW" + std::to_string(i));
      v.AddFile("\\PICS\\NEW" + std::to_string(i) + ".GIF");
    }
  };
  // Three folders were counted, so the block has five records and the reader gets a span of the
  // first three. Record 3 is a guard that must keep its marks, while the three names that fit are
  // kept along with error 83.
  std::vector<NameRecord> block(size_t(dirs) + 2);
  for (auto& r : block) r.fill('#');
  f.s.ReadDirNames("C:\\PICS\\*.*", std::span(block).first(size_t(dirs)));
  EXPECT_EQ(f.s.LastDosError(), 83);
  EXPECT_EQ(Record(block[size_t(dirs)]), std::string(12, '#'));  // untouched past the room
  EXPECT_EQ(Record(block[size_t(dirs) - 1]), "ALBUM.GIF   ");
  Names array(size_t(files) + 1, std::string(12, ' '));
  array[0] = "C:\\PICS\\*.GIF";
  f.s.ReadFileNames(array, 0);
  EXPECT_EQ(f.s.LastDosError(), 83);
  EXPECT_EQ(array.size(), size_t(files) + 1);
  EXPECT_EQ(array.back(), "TWELVECH.GIF");
}

TEST_F(Listing, CriticalErrorEndsTheReadersAtTheRecoveryPoint) {
  f.c->Fail("\\PICS", VolumeStatus::Critical(kCriticalReadFault));
  Names array = {"C:\\PICS\\*.GIF", std::string(12, ' ')};
  f.s.ReadFileNames(array, 0);
  EXPECT_EQ(f.s.LastDosError(), 57);
  // The slot keeps its blanks: the walk was abandoned before a name was written.
  EXPECT_EQ(array[1], std::string(12, ' '));
  std::vector<NameRecord> room(1);
  f.s.ReadDirNames("C:\\PICS\\*.*", room);
  EXPECT_EQ(f.s.LastDosError(), 57);
  // A refused folder is an ordinary error: condition 5, code 75.
  f.c->AddDir("\\LOCKED").Fail("\\LOCKED", VolumeStatus::Error(kDosAccessDenied));
  EXPECT_EQ(f.s.CountFiles("C:\\LOCKED\\*.*"), 0);
  EXPECT_EQ(f.s.LastDosError(), 75);
}

TEST_F(Listing, ServiceBuffersLiveInSimulatedMemory) {
  f.s.CountFiles("C:\\PICS\\SUNSET.GIF");
  FarPtr dta = f.t.pc.dos.GetDta();
  // The services leave DOS's transfer area where they last set it: the find area after a file
  // search, the search FCB after a label search. Code that searches by itself can't count on an
  // earlier address.
  EXPECT_EQ(dta, (FarPtr{dosfs::kBufferSegment, dosfs::kFindArea}));
  char name[13] = {};
  // DOS puts the found name at offset 30 of the find area. Reading 12 bytes into 13 zeroed ones
  // keeps the text terminated.
  f.t.pc.memory.ReadBlock(dta.segment, uint16_t(dta.offset + 30), name, 12);
  EXPECT_STREQ(name, "SUNSET.GIF");
  f.s.VolumeLabel("C");
  EXPECT_EQ(f.t.pc.dos.GetDta(), (FarPtr{dosfs::kBufferSegment, dosfs::kSearchFcb}));
  // The FCB is an extended one, marked by 0xFF, with the attribute at offset 6; 8 selects the
  // volume label. Drive 0 means the current drive, and the 11 question marks at offsets 8 to 18
  // match any name.
  f.s.MakeSearchFcb(8);
  const Memory& m = f.t.pc.memory;
  EXPECT_EQ(m.Read8(dosfs::kBufferSegment, dosfs::kSearchFcb), 0xFF);
  EXPECT_EQ(m.Read8(dosfs::kBufferSegment, dosfs::kSearchFcb + 6), 8);
  EXPECT_EQ(m.Read8(dosfs::kBufferSegment, dosfs::kSearchFcb + 7), 0);
  for (int i = 8; i < 19; ++i) EXPECT_EQ(m.Read8(dosfs::kBufferSegment, uint16_t(dosfs::kSearchFcb + i)), '?');
}

}  // namespace
