/*
 * Drives the emulated DOS services against volumes held in memory and checks what they leave in
 * registers, in emulated memory and in the extended error. Most tests build a DosPc, which mounts
 * the drives and points the transfer area at a fixed address; a search spec is then copied into
 * memory, FindFirst starts the search and FindNext carries it on until the carry flag is set. The
 * state of a search lives in the find area, so the SetDta call before a search call decides which
 * search is started or continued. Volume failures take one of two ways: ordinary errors go
 * straight to the caller, critical ones first pass through the handler in the critical error
 * vector. GetExtendedError reports on an earlier call, so it has to be read before another service
 * call can change it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "support/fake_host.h"
#include "volumes/volume_memory.h"

namespace {

using machine::Dos;
using machine::DosAnswer;
using machine::FarPtr;
using machine::FcbPattern;
using machine::FileService;
using machine::kCriticalErrorVector;
using machine::kRoutineSegment;
using machine::MatchesFcbPattern;
using machine::Memory;
using machine::Pc;
using machine::PcConfig;
using machine::Regs;
using machine::SetVector;
namespace find_area = machine::find_area;
using testing_support::TestPc;
using volumes::kAttrArchive;
using volumes::kAttrHidden;
using volumes::kAttrLabel;
using volumes::kAttrReadOnly;
using volumes::kAttrSystem;
using volumes::kCriticalNotReady;
using volumes::kCriticalReadFault;
using volumes::kDosAccessDenied;
using volumes::kDosFailOnCritical;
using volumes::kDosFileNotFound;
using volumes::kDosInvalidDrive;
using volumes::kDosInvalidHandle;
using volumes::kDosNoMoreFiles;
using volumes::kDosPathNotFound;
using volumes::kDosTooManyOpenFiles;
using volumes::MemoryVolume;
using volumes::NoMediumVolume;
using volumes::VolumeStatus;

// The spec text and the find area share a segment, 0x200 bytes apart. A spec of more than 511
// characters, with its terminator, would run into the find area.
constexpr FarPtr kSpec{0x5000, 0x0000};
constexpr FarPtr kDta{0x5000, 0x0200};

// Drive C is an empty volume that each test fills through `c`, and drive A is a drive without a
// disk, there to raise critical errors.
struct DosPc : TestPc {
  // Not owned: the volume belongs to the mounted drive, so the pointer holds only while that mount
  // lasts.
  MemoryVolume* c = nullptr;
  DosPc() {
    auto v = std::make_unique<MemoryVolume>();
    // The raw pointer has to be taken before the move below leaves `v` empty.
    c = v.get();
    pc.dos.Mount('A', std::make_unique<NoMediumVolume>());
    pc.dos.Mount('C', std::move(v));
    pc.dos.SetDta(kDta);
  }
  // Copies the spec with its terminating zero to kSpec, over the spec of the call before. A
  // running search does not mind, as it goes on from its find area and not from this text.
  DosAnswer First(const std::string& spec, uint16_t attributes) {
    pc.memory.WriteBlock(kSpec.segment, kSpec.offset, spec.c_str(), spec.size() + 1);
    return pc.dos.FindFirst(kSpec, attributes);
  }
  // Reads from kDta, whatever transfer area is set at the time, so a test that moves the area must
  // read the name there itself. Thirteen bytes hold 8 + 1 + 3 characters and the terminating zero.
  std::string FoundName() const {
    char name[13] = {};
    pc.memory.ReadBlock(kDta.segment, uint16_t(kDta.offset + find_area::kName), name, 13);
    return name;
  }
  uint8_t FoundAttribute() const { return pc.memory.Read8(kDta.segment, uint16_t(kDta.offset + 21)); }
  // Every name a search finds, in order; error of the first call in `error`.
  std::vector<std::string> All(const std::string& spec, uint16_t attributes, uint16_t* error = nullptr) {
    std::vector<std::string> names;
    DosAnswer a = First(spec, attributes);
    // AX is an error code only when carry is set; a search that starts well reports 0. The error
    // that later ends the loop is not passed on.
    if (error) *error = a.carry ? a.ax : 0;
    while (!a.carry) {
      names.push_back(FoundName());
      a = pc.dos.FindNext();
    }
    return names;
  }
};

using Names = std::vector<std::string>;

TEST(Dos, FindAreaHoldsAttributeAtTwentyOneAndTheNameAtThirty) {
  DosPc t;
  t.c->AddFile("\\PICS\\SUNSET.GIF", "12345", kAttrHidden);
  // The spec is in lower case and the file in capitals, so this also needs the case to be folded.
  // The mask 0x27 has the hidden bit (0x02), without which the file would not be found.
  ASSERT_FALSE(t.First("c:\\pics\\sun*.gif", 0x27).carry);
  const Memory& m = t.pc.memory;
  EXPECT_EQ(m.Read8(kDta.segment, uint16_t(kDta.offset + 21)), kAttrHidden);
  EXPECT_EQ(m.Read32(kDta.segment, uint16_t(kDta.offset + 26)), 5u);
  char name[13];
  m.ReadBlock(kDta.segment, uint16_t(kDta.offset + 30), name, 13);
  // Both strings are built with an explicit length of 11, so the zero after the ten characters of
  // the name takes part in the comparison.
  EXPECT_EQ(std::string(name, 11), std::string("SUNSET.GIF\0", 11));
  EXPECT_EQ(name[10], 0);
  // The reserved bytes carry the search: drive, the pattern in FCB form, the attribute.
  EXPECT_EQ(m.Read8(kDta.segment, kDta.offset), 3);
  char pattern[11];
  m.ReadBlock(kDta.segment, uint16_t(kDta.offset + 1), pattern, 11);
  // The star fills the rest of the eight-character name part: "sun*" becomes SUN and five question
  // marks, followed by GIF.
  EXPECT_EQ(std::string(pattern, 11), "SUN?????GIF");
  EXPECT_EQ(m.Read8(kDta.segment, uint16_t(kDta.offset + 12)), 0x27);
  // Only one file matches, so the second step already ends the search.
  EXPECT_TRUE(t.pc.dos.FindNext().carry);
}

// Hidden, system and directory entries appear only if their bits are in the search attribute,
// while read-only and archive entries appear even with 0x00. For 0x13, which is 0x10 + 0x02 +
// 0x01, the directories and the hidden entries come up but SYS.GIF does not, as 0x04 is missing.
// HDIR.GIF needs both 0x10 and 0x02 and so is left out for 0x10 alone. The value 0x08 finds the
// volume label and no files.
TEST(Dos, AttributeRulesOfTheSearch) {
  DosPc t;
  t.c->SetLabel("DISK");
  t.c->AddFile("\\PLAIN.GIF").AddFile("\\RO.GIF", "", kAttrReadOnly).AddFile("\\HID.GIF", "", kAttrHidden);
  t.c->AddFile("\\SYS.GIF", "", kAttrSystem).AddFile("\\ARC.GIF", "", kAttrArchive);
  t.c->AddDir("\\DIR.GIF").AddDir("\\HDIR.GIF", kAttrHidden);
  struct Case {
    uint16_t attributes;
    Names expected;
  } cases[] = {
      {0x00, {"PLAIN.GIF", "RO.GIF", "ARC.GIF"}},
      {0x27, {"PLAIN.GIF", "RO.GIF", "HID.GIF", "SYS.GIF", "ARC.GIF"}},
      {0x13, {"PLAIN.GIF", "RO.GIF", "HID.GIF", "ARC.GIF", "DIR.GIF", "HDIR.GIF"}},
      {0x10, {"PLAIN.GIF", "RO.GIF", "ARC.GIF", "DIR.GIF"}},
      {0x08, {"DISK"}},
  };
  for (const Case& c : cases) {
    // The label DISK has no extension, so *.GIF would not match it; the label case needs *.*.
    std::string spec = c.attributes == 0x08 ? "C:\\*.*" : "C:\\*.GIF";
    EXPECT_EQ(t.All(spec, c.attributes), c.expected) << "attribute " << c.attributes;
  }
}

TEST(Dos, WildcardsMatchAsOnEightThreeNames) {
  DosPc t;
  for (const char* n : {"A.GIF", "AB.GIF", "ABC.PCX", "README", "ABCDEFGH.GIF", "X.G"})
    t.c->AddFile(std::string("\\") + n);
  struct Case {
    const char* pattern;
    Names expected;
    // clang-format off
  } cases[] = {
      {"*.*", {"A.GIF", "AB.GIF", "ABC.PCX", "README", "ABCDEFGH.GIF", "X.G"}},
      {"*.gif", {"A.GIF", "AB.GIF", "ABCDEFGH.GIF"}},
      {"*", {"README"}},  // no extension part: only names without one
      {"A?.GIF", {"A.GIF", "AB.GIF"}},  // ? matches the padding too
      {"?.*", {"A.GIF", "X.G"}},
      {"*.G*", {"A.GIF", "AB.GIF", "ABCDEFGH.GIF", "X.G"}},
      {"A*B.GIF", {"A.GIF", "AB.GIF", "ABCDEFGH.GIF"}},  // * ends the name part
      {"abcdefghij.gif", {"ABCDEFGH.GIF"}},  // a long name part is cut to 8
      {"readme", {"README"}},
      {"*.PC?", {"ABC.PCX"}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(t.All(std::string("C:\\") + c.pattern, 0x27), c.expected) << c.pattern;
}

TEST(Dos, SearchErrorsAsDosGivesThem) {
  DosPc t;
  t.c->AddFile("\\PICS\\A.GIF");
  struct Case {
    const char* spec;
    uint16_t error;
    // clang-format off
  } cases[] = {
      {"C:\\PICS\\*.PCX", kDosNoMoreFiles},  // wildcard without a match
      {"C:\\PICS\\B.GIF", kDosFileNotFound},  // a plain name that is not there
      {"C:\\NOPE\\*.*", kDosPathNotFound},
      {"C:\\PICS\\A.GIF\\*.*", kDosPathNotFound},  // a file is no folder
      {"Q:\\*.*", kDosPathNotFound},                // no such drive
      {"C:\\PICS\\", kDosPathNotFound},             // no name at all
      {"C:\\..\\*.*", kDosPathNotFound},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Set anew for each case, so a code from the case before cannot pass for this one.
    uint16_t error = 0;
    EXPECT_TRUE(t.All(c.spec, 0x27, &error).empty()) << c.spec;
    EXPECT_EQ(error, c.error) << c.spec;
    // The failed search must leave the same code in the extended error that it returned in AX.
    EXPECT_EQ(t.pc.dos.GetExtendedError().code, c.error) << c.spec;
  }
  // Dots are followed; a relative path starts at the root.
  EXPECT_EQ(t.All("C:\\PICS\\.\\..\\PICS\\*.*", 0x27), Names{"A.GIF"});
  // Without a drive letter the path is taken on the current drive, which is C with the drives
  // mounted here.
  EXPECT_EQ(t.All("PICS\\*.*", 0x27), Names{"A.GIF"});
  EXPECT_EQ(t.All("C:\\PICS\\\\*.GIF", 0x27), Names{"A.GIF"});  // a doubled backslash is one
  // The mask 0x13 includes directories, so the folder itself is the one hit in the root.
  EXPECT_EQ(t.All("C:\\\\*.*", 0x13), Names{"PICS"});
}

TEST(Dos, FindNextWithoutALiveSearchHasNoMoreFiles) {
  DosPc t;
  DosAnswer a = t.pc.dos.FindNext();  // a find area nobody wrote
  EXPECT_TRUE(a.carry);
  EXPECT_EQ(a.ax, kDosNoMoreFiles);
  t.c->AddFile("\\A.GIF");
  ASSERT_FALSE(t.First("C:\\*.*", 0x27).carry);
  // The single file was delivered by FindFirst, so the first FindNext finds nothing. The repeat
  // below checks that a finished search does not start over.
  EXPECT_EQ(t.pc.dos.FindNext().ax, kDosNoMoreFiles);
  EXPECT_EQ(t.pc.dos.FindNext().ax, kDosNoMoreFiles);  // and stays so
}

// Two searches are interleaved by switching the transfer area between their steps. Each must
// continue in its own folder, which fails if the search state is kept in one place for all
// searches or if the second spec disturbs the first.
TEST(Dos, SearchesInTwoFindAreasRunSideBySide) {
  DosPc t;
  t.c->AddFile("\\A\\1.GIF").AddFile("\\A\\2.GIF").AddFile("\\B\\X.GIF").AddFile("\\B\\Y.GIF");
  // Lies 0x100 bytes above kDta, so that the two find areas do not overlap.
  constexpr FarPtr kOther{0x5000, 0x0300};
  ASSERT_FALSE(t.First("C:\\A\\*.GIF", 0x27).carry);
  t.pc.dos.SetDta(kOther);
  ASSERT_FALSE(t.First("C:\\B\\*.GIF", 0x27).carry);
  t.pc.dos.SetDta(kDta);
  ASSERT_FALSE(t.pc.dos.FindNext().carry);
  EXPECT_EQ(t.FoundName(), "2.GIF");
  t.pc.dos.SetDta(kOther);
  ASSERT_FALSE(t.pc.dos.FindNext().carry);
  char name[13] = {};
  // FoundName looks only at kDta, hence the direct read here. Twelve bytes go into a zeroed buffer
  // of thirteen, so the string is terminated in any case.
  t.pc.memory.ReadBlock(kOther.segment, uint16_t(kOther.offset + 30), name, 12);
  EXPECT_STREQ(name, "Y.GIF");
}

// A find area that wraps its offset inside the segment, or the address
// space at 1 MiB, holds at each step the bytes one in a single piece holds
// (but for the search's slot and stamp), and nothing around it changes.
TEST(Dos, FindAreasThatWrapHoldTheSameBytes) {
  using Area = std::array<uint8_t, find_area::kLength>;
  // Runs a whole search on a fresh PC with its find area at `dta` and returns one copy of the area
  // per call, the failing last call included. Building everything anew makes the runs comparable,
  // as the address of the area is all that differs between them.
  auto walk = [](FarPtr dta, const std::string& spec, uint16_t attributes) {
    DosPc t;
    // A size of 70000 does not fit in 16 bits, so the upper half of the size field is nonzero and
    // a wrongly wrapped write of it would show.
    t.c->AddFile("\\P\\A.GIF", "12345").AddFile("\\P\\LONGNAME.GIF", std::string(70000, 'x'), kAttrHidden);
    t.c->AddDir("\\P\\SUB").AddFile("\\P\\B.PCX", "1").AddFile("\\P\\C");
    Memory& m = t.pc.memory;
    // Marks on the 64 bytes before and after the area.
    for (int i = 1; i <= 64; ++i) {
      // The cast wraps the offset just as the area itself wraps, so the marks stay next to the
      // area even where it crosses the end of the segment.
      m.Write8(dta.segment, uint16_t(dta.offset - i), 0xA5);
      m.Write8(dta.segment, uint16_t(dta.offset + find_area::kLength - 1 + i), 0x5A);
    }
    t.pc.dos.SetDta(dta);
    std::vector<Area> steps;
    auto snapshot = [&] {
      Area a;
      for (size_t i = 0; i < a.size(); ++i) a[i] = m.Read8(dta.segment, uint16_t(dta.offset + i));
      // The slot and the stamp say which search this is, not what it found.
      a[find_area::kSlot] = a[find_area::kSlot + 1] = 0;
      // Cleared in the copy only; the bytes in memory must stay as they are, since the next
      // FindNext reads them.
      a[find_area::kStamp] = a[find_area::kStamp + 1] = 0;
      steps.push_back(a);
    };
    DosAnswer answer = t.First(spec, attributes);
    // The snapshot runs before each test of the carry flag, so the state after the failing call is
    // recorded too.
    for (snapshot(); !answer.carry; snapshot()) answer = t.pc.dos.FindNext();
    EXPECT_EQ(answer.ax, kDosNoMoreFiles);
    for (int i = 1; i <= 64; ++i) {
      EXPECT_EQ(m.Read8(dta.segment, uint16_t(dta.offset - i)), 0xA5) << i;
      EXPECT_EQ(m.Read8(dta.segment, uint16_t(dta.offset + find_area::kLength - 1 + i)), 0x5A) << i;
    }
    return steps;
  };
  // The first two wrap the offset after 16 and 32 bytes; with the second, the name field at 30
  // starts at 0xFFFE and is split after two characters. The third reaches linear 0x100000 after 8
  // bytes and goes on at address 0. The last does both: 8 bytes up to offset 0xFFFF, then 16 bytes
  // from 0xFFFF:0x0000, then on from linear 0.
  const FarPtr wrapping[] = {{0x6000, 0xFFF0}, {0x6000, 0xFFE0}, {0xFFFF, 0x0008}, {0xFFFF, 0xFFF8}};
  for (const auto& [spec, attributes] : {std::pair<std::string, uint16_t>{"C:\\P\\*.*", 0x27},
                                         {"C:\\P\\*.GIF", 0x27},
                                         {"C:\\P\\*.*", 0x13},
                                         {"C:\\P\\?.*", 0x00}}) {
    const std::vector<Area> expected = walk(kDta, spec, attributes);
    // At least one hit and the failing call; with fewer the comparison would say nothing about a
    // search that goes on.
    ASSERT_GE(expected.size(), 2u) << spec;
    for (FarPtr dta : wrapping)
      EXPECT_EQ(walk(dta, spec, attributes), expected) << spec << " at " << dta.segment << ":" << dta.offset;
  }
}

// Guards the cost of a search: 50 hits take one FindFirst and 50 FindNext calls, the last of which
// fails, yet the volume may be asked for its listing only once.
TEST(Dos, AFolderIsReadOncePerSearch) {
  DosPc t;
  for (int i = 0; i < 50; ++i) t.c->AddFile("\\P\\F" + std::to_string(i) + ".GIF");
  // The counter runs over the life of the volume, so only the difference is compared.
  int before = t.c->listings;
  EXPECT_EQ(t.All("C:\\P\\*.GIF", 0x27).size(), 50u);
  EXPECT_EQ(t.c->listings - before, 1);
}

// Uses a bare TestPc, as DosPc would already have mounted A and C. Drives count from 0 here (A is
// 0, C is 2), and the current drive is worked out again as drives are added: D alone gives 3, A
// then comes first, and C wins over both.
TEST(Dos, CurrentDriveIsCWhenThereElseTheFirst) {
  TestPc t;
  t.pc.dos.Mount('D', std::make_unique<MemoryVolume>());
  EXPECT_EQ(t.pc.dos.CurrentDrive(), 3);
  t.pc.dos.Mount('A', std::make_unique<NoMediumVolume>());
  EXPECT_EQ(t.pc.dos.CurrentDrive(), 0);
  t.pc.dos.Mount('C', std::make_unique<MemoryVolume>());
  EXPECT_EQ(t.pc.dos.CurrentDrive(), 2);
  // Select: an invalid drive leaves the current one; the answer is LASTDRIVE.
  EXPECT_EQ(t.pc.dos.SelectDrive(7), 5);
  EXPECT_EQ(t.pc.dos.CurrentDrive(), 2);
  EXPECT_EQ(t.pc.dos.SelectDrive(3), 5);
  EXPECT_EQ(t.pc.dos.CurrentDrive(), 3);
  // With D as the highest drive the answer was 5; mounting H, the eighth letter, raises it to 8.
  t.pc.dos.Mount('H', std::make_unique<MemoryVolume>());
  EXPECT_EQ(t.pc.dos.SelectDrive(3), 8);
}

// Drive numbers count from 1 here, with 0 for the current drive, unlike in SelectDrive: 1 is A, 3
// is C, and 5 is E, which is not mounted.
TEST(Dos, CurrentDirectoryReadsTheMedium) {
  DosPc t;
  // Filled with 'x' so that the zero checked below must have been written by the call.
  t.pc.memory.Fill(0x5000, 0x100, 'x', 64);
  EXPECT_FALSE(t.pc.dos.CurrentDirectory(0, {0x5000, 0x100}).carry);
  EXPECT_EQ(t.pc.memory.Read8(0x5000, 0x100), 0);  // the root: an empty path
  EXPECT_FALSE(t.pc.dos.CurrentDirectory(3, {0x5000, 0x100}).carry);
  DosAnswer bad = t.pc.dos.CurrentDirectory(5, {0x5000, 0x100});
  EXPECT_TRUE(bad.carry);
  EXPECT_EQ(bad.ax, kDosInvalidDrive);
  DosAnswer empty = t.pc.dos.CurrentDirectory(1, {0x5000, 0x100});
  EXPECT_TRUE(empty.carry);
  EXPECT_EQ(empty.ax, kDosFailOnCritical);
  // AX holds only the general failure; the extended error names the cause, as 19 plus the critical
  // error code.
  EXPECT_EQ(t.pc.dos.GetExtendedError().code, 19 + kCriticalNotReady);
}

// A handler that records what DOS handed it and answers `action`.
struct RecordingHandler {
  // The answers are 0 ignore, 1 retry, 2 abort and 3 fail.
  uint8_t action = 3;
  int calls = 0;
  Regs seen;
  // The routine keeps a pointer to this object, so the object has to be alive and in place
  // whenever DOS may raise a critical error.
  void Install(Pc& pc) {
    SetVector(pc.memory, kCriticalErrorVector, pc.InstallRoutine([this](Regs& r) {
      ++calls;
      // Copied before the answer goes into AL, which would otherwise overwrite the drive number
      // DOS passed there.
      seen = r;
      r.SetAl(action);
    }));
  }
};

TEST(Dos, CriticalErrorCallsTheHandlerInTheVector) {
  DosPc t;
  RecordingHandler h;
  h.Install(t.pc);
  t.c->Fail("\\BAD", VolumeStatus::Critical(kCriticalReadFault));
  t.c->AddDir("\\BAD");
  for (uint8_t action : std::initializer_list<uint8_t>{0, 2, 3}) {  // ignore, abort and fail all fail the call
    h.action = action;
    h.calls = 0;
    DosAnswer a = t.First("C:\\BAD\\*.*", 0x27);
    EXPECT_TRUE(a.carry);
    EXPECT_EQ(a.ax, kDosFailOnCritical);
    // None of these answers asks for another try, so the access runs once and the handler is
    // called once.
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.seen.Al(), 2);  // drive C
    // The error code is in the low byte of DI; the cast leaves the upper byte out of the
    // comparison.
    EXPECT_EQ(uint8_t(h.seen.di), kCriticalReadFault);
    EXPECT_EQ(h.seen.Ah() & 0x80, 0);  // a disk error
    EXPECT_EQ(t.pc.dos.GetExtendedError().code, 19 + kCriticalReadFault);
  }
  // Drive A has no disk: "drive not ready" with AL = 0.
  DosAnswer a = t.First("A:\\*.*", 0x27);
  EXPECT_TRUE(a.carry);
  EXPECT_EQ(h.seen.Al(), 0);
  EXPECT_EQ(uint8_t(h.seen.di), kCriticalNotReady);
}

TEST(Dos, RetryRunsTheAccessAgainButNotForever) {
  DosPc t;
  RecordingHandler h;
  h.action = 1;
  h.Install(t.pc);
  t.c->AddFile("\\P\\A.GIF");
  // The failure lasts for two accesses, so the handler is asked twice and the third access goes
  // through.
  t.c->Fail("\\P", VolumeStatus::Critical(kCriticalNotReady), 2);  // the door closes after two tries
  EXPECT_EQ(t.All("C:\\P\\*.*", 0x27), Names{"A.GIF"});
  EXPECT_EQ(h.calls, 2);
  h.calls = 0;
  DosAnswer a = t.First("A:\\*.*", 0x27);  // never ready
  EXPECT_TRUE(a.carry);
  // The first access and each of the kMaxRetries repeats fail and ask the handler. After that the
  // call fails although the answer is still retry; otherwise a drive that never gets ready would
  // hang the program.
  EXPECT_EQ(h.calls, Dos::kMaxRetries + 1);
}

TEST(Dos, ThePcsOwnHandlerFailsTheCall) {
  DosPc t;
  // Taken before anything is installed, so this is the handler the PC set up itself.
  FarPtr handler = GetVector(t.pc.memory, kCriticalErrorVector);
  EXPECT_EQ(handler.segment, kRoutineSegment);
  Regs r;
  r.di = kCriticalNotReady;
  // Called directly first, to see its answer in AL apart from the way DOS treats it.
  ASSERT_TRUE(t.pc.CallFar(handler, r));
  EXPECT_EQ(r.Al(), 3);
  DosAnswer a = t.First("A:\\*.*", 0x27);
  EXPECT_TRUE(a.carry);
  EXPECT_EQ(a.ax, kDosFailOnCritical);
  // A vector that leads to nothing fails the call as well.
  SetVector(t.pc.memory, kCriticalErrorVector, {0x1234, 0x0005});
  EXPECT_TRUE(t.First("A:\\*.*", 0x27).carry);
}

TEST(Dos, OrdinaryErrorsOfAVolumeDoNotReachTheHandler) {
  DosPc t;
  RecordingHandler h;
  h.Install(t.pc);
  t.c->AddDir("\\LOCKED").Fail("\\LOCKED", VolumeStatus::Error(kDosAccessDenied));
  // An ordinary error comes back in AX unchanged, without the general failure code that critical
  // errors get.
  DosAnswer a = t.First("C:\\LOCKED\\*.*", 0x13);
  EXPECT_TRUE(a.carry);
  EXPECT_EQ(a.ax, kDosAccessDenied);
  EXPECT_EQ(h.calls, 0);
}

TEST(Dos, LabelByExtendedFcb) {
  DosPc t;
  constexpr FarPtr kFcb{0x5000, 0x0400};
  // Builds the FCB anew for each search, because the result is written over it. The 0xFF in front
  // marks the extended form, which moves the attribute to 6, the drive to 7 and the 11-character
  // name to 8.
  auto search = [&](uint8_t drive, const char* pattern) {
    t.pc.memory.Fill(kFcb.segment, kFcb.offset, 0, 44);
    t.pc.memory.Write8(kFcb.segment, kFcb.offset, 0xFF);
    t.pc.memory.Write8(kFcb.segment, uint16_t(kFcb.offset + 6), kAttrLabel);
    t.pc.memory.Write8(kFcb.segment, uint16_t(kFcb.offset + 7), drive);
    t.pc.memory.WriteBlock(kFcb.segment, uint16_t(kFcb.offset + 8), pattern, 11);
    t.pc.dos.SetDta(kFcb);  // as the label search does: the entry lands on the FCB
    return t.pc.dos.FindFirstFcb(kFcb);
  };
  EXPECT_EQ(search(0, "???????????"), 0xFF);  // no label yet
  // A label has no dot and uses all 11 places: the 12 characters are put in capitals and the last
  // is cut off.
  t.c->SetLabel("holiday pics");
  EXPECT_EQ(search(3, "???????????"), 0);
  // One byte longer than the label and zeroed, since the 11 characters come without a terminator.
  char label[12] = {};
  t.pc.memory.ReadBlock(kFcb.segment, uint16_t(kFcb.offset + 8), label, 11);
  EXPECT_STREQ(label, "HOLIDAY PIC");
  EXPECT_EQ(t.pc.memory.Read8(kFcb.segment, uint16_t(kFcb.offset + 7)), 3);
  EXPECT_EQ(search(3, "HOL????????"), 0);
  EXPECT_EQ(search(3, "X??????????"), 0xFF);
  EXPECT_EQ(search(9, "???????????"), 0xFF);
  // An unmounted drive gives the same 0xFF as a label that does not match; only the extended error
  // tells them apart.
  EXPECT_EQ(t.pc.dos.GetExtendedError().code, kDosInvalidDrive);
}

TEST(Dos, Int21AnswersInRegisters) {
  PcConfig config;
  config.dosVersion = 0x1606;
  TestPc t(config);
  t.pc.dos.Mount('C', std::make_unique<MemoryVolume>());
  Regs r;
  // The version comes back with the major number in AL and the minor in AH, so 0x1606 reads as 6
  // and 0x16 = 22.
  r.SetAh(0x30);
  t.pc.dos.Int21(r);
  EXPECT_EQ(r.Al(), 6);
  EXPECT_EQ(r.Ah(), 22);
  // Registers are cleared between calls so that an answer cannot be a leftover of the call before.
  r = {};
  r.SetAh(0x19);
  t.pc.dos.Int21(r);
  EXPECT_EQ(r.Al(), 2);
  r = {};
  // Function 0x25 takes the vector from DS:DX and 0x35 returns it in ES:BX, with the vector number
  // in AL both times.
  r.SetAh(0x25);
  r.SetAl(0x24);
  r.ds = 0x1111;
  r.dx = 0x2222;
  t.pc.dos.Int21(r);
  r = {};
  r.SetAh(0x35);
  r.SetAl(0x24);
  t.pc.dos.Int21(r);
  EXPECT_EQ(r.es, 0x1111);
  EXPECT_EQ(r.bx, 0x2222);
  r = {};
  // The transfer area is set from DS:DX and read back in ES:BX. It stays in force for the FindNext
  // below, which finds no search there.
  r.SetAh(0x1A);
  r.ds = 0x3000;
  r.dx = 0x10;
  t.pc.dos.Int21(r);
  r = {};
  r.SetAh(0x2F);
  t.pc.dos.Int21(r);
  EXPECT_EQ(r.es, 0x3000);
  EXPECT_EQ(r.bx, 0x10);
  r = {};
  r.SetAh(0x4F);
  t.pc.dos.Int21(r);
  EXPECT_TRUE(r.carry);
  r = {};
  // Asks for the error of the FindNext just before; a further failing call in between would
  // replace it.
  r.SetAh(0x59);
  t.pc.dos.Int21(r);
  EXPECT_EQ(r.ax, kDosNoMoreFiles);
}

TEST(Dos, FilesByName) {
  DosPc t;
  t.c->AddFile("\\PICS\\A.GIF", "GIF89a-data");
  FileService& f = *t.pc.files;
  uint16_t h = 0;
  ASSERT_EQ(f.Open("c:\\pics\\a.gif", h), 0);
  char buf[8] = {};
  uint16_t got = 0;
  EXPECT_EQ(f.Read(h, buf, 6, got), 0);
  EXPECT_EQ(std::string(buf, got), "GIF89a");
  uint32_t pos = 0;
  // Origin 2 is the end of the file: 11 bytes less 4 is position 7, the start of "data".
  EXPECT_EQ(f.Seek(h, 2, -4, pos), 0);
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(f.Read(h, buf, 8, got), 0);
  EXPECT_EQ(std::string(buf, got), "data");
  // Reading at the end is no error; it succeeds with a count of 0.
  EXPECT_EQ(f.Read(h, buf, 8, got), 0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(f.Close(h), 0);
  EXPECT_EQ(f.Close(h), kDosInvalidHandle);
  EXPECT_EQ(f.Read(h, buf, 1, got), kDosInvalidHandle);
  // Open differs from a search in places: an unknown drive is an invalid drive here, not a missing
  // path, and a wildcard is not expanded, so *.GIF is not found although A.GIF is there.
  struct Case {
    const char* name;
    uint16_t error;
  } cases[] = {{"C:\\PICS\\B.GIF", kDosFileNotFound}, {"C:\\NO\\A.GIF", kDosPathNotFound},
               {"Q:\\A.GIF", kDosInvalidDrive},       {"C:\\PICS", kDosAccessDenied},
               {"C:\\PICS\\*.GIF", kDosFileNotFound}, {"A:\\A.GIF", kDosFailOnCritical}};
  for (const Case& c : cases) EXPECT_EQ(f.Open(c.name, h), c.error) << c.name;
  // All slots must still be free here, so this also shows that the closed file and the failed
  // opens above hold no handle.
  std::vector<uint16_t> handles(Dos::kMaxOpenFiles);
  for (uint16_t& one : handles) ASSERT_EQ(f.Open("C:\\PICS\\A.GIF", one), 0);
  // A set drops duplicates, so equal sizes mean that the handles are distinct.
  EXPECT_EQ(std::set<uint16_t>(handles.begin(), handles.end()).size(), handles.size());
  EXPECT_EQ(f.Open("C:\\PICS\\A.GIF", h), kDosTooManyOpenFiles);
  for (uint16_t one : handles) EXPECT_EQ(f.Close(one), 0);
}

TEST(Dos, FcbPatternForms) {
  struct Case {
    const char* pattern;
    const char* form;
  } cases[] = {{"*.*", "???????????"}, {"*.gif", "????????GIF"},  {"a?b", "A?B        "},
               {"*", "????????   "},   {"ab*.c*", "AB??????C??"}, {"abcdefghijk.lmno", "ABCDEFGHLMN"}};
  for (const Case& c : cases) {
    auto f = FcbPattern(c.pattern);
    // The form has no terminating zero, so its length is given.
    EXPECT_EQ(std::string(f.data(), 11), c.form) << c.pattern;
  }
}

// A name matches a pattern where each of the 11 characters of its
// directory form (up to 8 of the name part and up to 3 after its first dot,
// blank-padded, in capitals) is the pattern's or the pattern has '?' there.
TEST(Dos, PatternsMatchTheDirectoryFormOfNames) {
  // Works out the directory form step by step, separately from the matcher, to give the expected
  // answer. "A.B.C" splits at its first dot into A and "B.C".
  auto form = [](std::string_view name) {
    std::string out(11, ' ');
    // Splitting these at the first dot would leave the name part blank, so they keep their dots as
    // the name.
    if (name == "." || name == "..") return out.replace(0, name.size(), name);
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    // The cast keeps bytes from 0x80 up from reaching toupper as negative values, for which it is
    // undefined.
    for (size_t i = 0; i < base.size() && i < 8; ++i) out[i] = char(std::toupper(uint8_t(base[i])));
    if (dot != std::string_view::npos)
      for (size_t i = 0; i + dot + 1 < name.size() && i < 3; ++i)
        out[8 + i] = char(std::toupper(uint8_t(name[dot + 1 + i])));
    return out;
  };
  const std::string_view names[] = {"P0000.GIF",
                                    "a.gif",
                                    "README",
                                    "X.G",
                                    "LONGNAMEX.GIFS",
                                    "A.B.C",
                                    ".",
                                    "..",
                                    "AB.",
                                    "GIF",
                                    "PCX.GIF",
                                    "A.GI",
                                    "ABCDEFGH.GIF",
                                    "ABCDEFGH",
                                    "ABCDEFG.GI",
                                    "ABCDEFGHI.GIF",
                                    ".GIF",
                                    "...",
                                    ".G",
                                    "A.GIFX",
                                    "a.\xe1if",
                                    "A.\xc1IF",
                                    "A.g\x7f",
                                    "A.`{@",
                                    "",
                                    std::string_view("A.G\0", 4),
                                    "ABCDEFGHIJ.G"};
  // Some patterns catch case folding done by clearing one bit: that would turn '`' into '@' and
  // 0xE1 into 0xC1, though only the letters a to z may change.
  const char* patterns[] = {"*.*",          "*.gif", "*.GIF",  "*.pcx",        "*",        "*.",
                            "a*.*",         "?.g*",  "p*.gif", "????????.???", "ab*",      "*.g?f",
                            "abcdefgh.gif", "*.b.c", "*.c",    "*..",          "*.\xc1if", "*.g\x7f",
                            "*.`{@",        "*.G",   "*.gi",   "*.?"};
  for (const char* pattern : patterns) {
    const std::array<char, 11> p = FcbPattern(pattern);
    for (std::string_view name : names) {
      const std::string f = form(name);
      bool expected = true;
      // A blank in the pattern matches only a blank, so "*." takes names without an extension,
      // while a question mark takes padding as well.
      for (size_t k = 0; k < 11; ++k) expected = expected && (p[k] == '?' || p[k] == f[k]);
      EXPECT_EQ(MatchesFcbPattern(name, p), expected) << name << " " << pattern;
    }
  }
}

}  // namespace
