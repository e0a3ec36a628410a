/*
 * Runs drive, label and directory searches as DOS calls on the simulated PC, with a critical error
 * handler in place during most of them. A search installs the trap, points DOS at the find area,
 * copies the specification to the path buffer, then steps through the matches, and removes the
 * trap on every way out. The buffers, the saved vector and the last error code are shared by all
 * methods, so one operation has to end before the next begins.
 */
#include "dosfs/services.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dosfs {
namespace {

using machine::FarPtr;
using machine::Regs;

// Indexed by condition number: 2 and 18 both give 53, and 19 gives 64. The last entry also serves
// every number above 33.
constexpr int16_t kConditionCodes[34] = {0,  127, 53, 76, 78, 75, 52, 127, 127, 127, 127, 127, 127, 127, 127, 77, 75,
                                         74, 53,  64, 58, 61, 67, 62, 80,  81,  82,  83,  84,  73,  85,  86,  87, 127};
constexpr int16_t kCriticalCodes[14] = {70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57, 127};

constexpr int kNoRoom = 27;       // condition: a name slot is shorter than 12 (or missing)
constexpr int kBadName = 19;      // condition: a name argument empty or too long
constexpr int kFileNotFound = 2;  // DOS error numbers
constexpr int kNoMoreFiles = 18;

// Letters are upper-cased by subtracting 32 from codes of 97 and above.
uint8_t DriveLetter(char c) {
  uint8_t u = uint8_t(c);
  return u >= 97 ? uint8_t(u - 32) : u;
}

// The name as the find area holds it, blank from its first zero byte on
// (the first zero byte found by words, as in a string search).
void BlankFromZero(NameRecord& name) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull, kBlanks = 0x20 * kOnes;
  uint64_t head;
  uint32_t tail;
  std::memcpy(&head, name.data(), 8);
  std::memcpy(&tail, name.data() + 8, 4);
  // The lowest set bit of z marks the first zero byte, the first character being the lowest byte.
  // For "AB" and a zero that is bit 23, so kept covers 16 bits and the rest turns blank. Higher
  // bits may be false marks from the borrow, which is why only the lowest is used.
  if (const uint64_t z = (head - kOnes) & ~head & kHighs) {
    const uint64_t kept = (uint64_t(1) << (std::countr_zero(z) - 7)) - 1;
    head = (head & kept) | (kBlanks & ~kept);
    // A zero in the first eight bytes ends the name, so whatever the last four hold is left over
    // and is blanked whole.
    tail = uint32_t(kBlanks);
  } else if (const uint32_t y = (tail - uint32_t(kOnes)) & ~tail & uint32_t(kHighs)) {
    const uint32_t kept = (uint32_t(1) << (std::countr_zero(y) - 7)) - 1;
    tail = (tail & kept) | (uint32_t(kBlanks) & ~kept);
  }
  std::memcpy(name.data(), &head, 8);
  std::memcpy(name.data() + 8, &tail, 4);
}

Regs Request(uint8_t ah) {
  Regs r;
  r.SetAh(ah);
  return r;
}

}  // namespace

Services::Services(machine::Pc& pc) : pc_(pc) {
  // The routine captures this, so the installed handler is bound to this object's address.
  handler_ = pc_.InstallRoutine([this](Regs& r) { CriticalErrorHandler(r); });
}

int16_t Services::DosErrorCode(int condition) { return kConditionCodes[std::clamp(condition, 0, 33)]; }

int16_t Services::CriticalErrorCode(int code) { return kCriticalCodes[std::clamp(code, 0, 13)]; }

void Services::MapDosError(int condition) { lastDosError_ = DosErrorCode(condition); }
void Services::MapCriticalError(int code) { lastDosError_ = CriticalErrorCode(code); }

// There is room for one saved vector only, so installs must not nest: a second one would save this
// handler as the vector to restore.
void Services::InstallErrorTrap(bool withRecoveryPoint) {
  recoveryPoint_ = withRecoveryPoint;
  Regs r = Request(0x35);
  r.SetAl(machine::kCriticalErrorVector);
  pc_.dos.Int21(r);
  // Service 35h returns the vector in ES:BX, while 25h takes it in DS:DX.
  savedVector_ = {r.es, r.bx};
  r = Request(0x25);
  r.SetAl(machine::kCriticalErrorVector);
  r.ds = handler_.segment;
  r.dx = handler_.offset;
  pc_.dos.Int21(r);
  r = Request(0x30);
  pc_.dos.Int21(r);
  // The handler needs the major version, because service 59h exists only from DOS 3 on.
  dosMajor_ = r.Al();
  lastDosError_ = 0;
  criticalSeen_ = false;
}

// Leaves the last error code alone, so it can still be read after the operation has ended.
void Services::RemoveErrorTrap() {
  Regs r = Request(0x25);
  r.SetAl(machine::kCriticalErrorVector);
  r.ds = savedVector_.segment;
  r.dx = savedVector_.offset;
  pc_.dos.Int21(r);
  recoveryPoint_ = false;
}

void Services::CriticalErrorHandler(Regs& regs) {
  // Entered by DOS in the middle of a call; interrupts are on again here
  // (nothing to do in the simulation). Only service 59h is used.
  uint8_t code = uint8_t(regs.di);
  bool stored = false;
  if (dosMajor_ >= 3) {
    Regs e = Request(0x59);
    pc_.dos.Int21(e);
    if (e.ax == 32) MapDosError(31), stored = true;       // sharing violation
    else if (e.ax == 33) MapDosError(30), stored = true;  // lock violation
  }
  // Without a sharing or lock violation, the code that DOS passed in the low byte of DI decides.
  if (!stored) MapCriticalError(code);
  criticalSeen_ = true;
  regs.SetAl(0);  // ignore: DOS finishes the call without asking anyone
}

// False tells the caller to give up the whole operation; it comes only after a critical error with
// a recovery point set. Without one, the same error is turned into a set carry, so the caller's
// ordinary failure check catches it. The flag is cleared either way, ready for the next call.
bool Services::TrappedDosCall(Regs& request) {
  pc_.dos.Int21(request);
  if (!criticalSeen_) return true;
  criticalSeen_ = false;
  if (recoveryPoint_) return false;
  request.carry = true;
  return true;
}

// Selects the drive, asks DOS which one is now current, and compares: for "C:" wanted is 2, and a
// refused selection leaves another number. The drive that was current is selected again before the
// result is returned.
int16_t Services::DriveExists(std::string_view drive) {
  MapDosError(0);
  Regs r = Request(0x19);
  pc_.dos.Int21(r);
  uint8_t remembered = r.Al();
  if (drive.empty()) return 0;
  uint8_t wanted = uint8_t(DriveLetter(drive[0]) - 'A');
  r = Request(0x0E);
  r.dx = wanted;
  pc_.dos.Int21(r);
  r = Request(0x19);
  pc_.dos.Int21(r);
  uint8_t got = r.Al();
  r = Request(0x0E);
  r.dx = remembered;
  pc_.dos.Int21(r);
  return got == wanted ? -1 : 0;
}

int16_t Services::DriveReady(std::string_view drive) {
  InstallErrorTrap();
  // Service 47h counts drives from 1, so C is 3, and 0 means the current drive. Only the low byte
  // of the length is tested.
  uint8_t number = (drive.size() & 0xFF) == 0 ? 0 : uint8_t(DriveLetter(drive[0]) - 64);
  // Asking for the current directory serves as the test; the path it writes to the buffer is not
  // used.
  Regs r = Request(0x47);
  r.dx = number;
  r.ds = kBufferSegment;
  r.si = kPathBuffer;
  if (!TrappedDosCall(r)) {
    RemoveErrorTrap();
    return 0;
  }
  int16_t result = -1;
  if (r.carry) {
    MapDosError(r.ax);
    result = 0;
  }
  RemoveErrorTrap();
  return result;
}

void Services::MakeSearchFcb(uint8_t attribute) {
  machine::Memory& m = pc_.memory;
  m.Fill(kBufferSegment, kSearchFcb, 0, 44);
  // The byte FFh marks an extended file control block, which has room for an attribute at offset
  // 6. The drive number follows at 7 and the name at 8, here eleven question marks that match any
  // label.
  m.Write8(kBufferSegment, kSearchFcb, 0xFF);
  m.Write8(kBufferSegment, kSearchFcb + 6, attribute);
  m.Fill(kBufferSegment, kSearchFcb + 8, '?', 11);
}

std::string Services::VolumeLabel(std::string_view drive) {
  InstallErrorTrap();
  MakeSearchFcb(volumes::kAttrLabel);
  auto fail = [&] {
    RemoveErrorTrap();
    return std::string{};
  };
  Regs r = Request(0x1A);
  // The search block is also the transfer area, so the entry found overwrites the pattern, and the
  // label is read back from offset 8.
  r.ds = kBufferSegment;
  r.dx = kSearchFcb;
  if (!TrappedDosCall(r)) return fail();
  uint8_t number = 0;
  if (!drive.empty()) {
    number = uint8_t(DriveLetter(drive[0]) - 64);
    // The drive is tried with a directory request first, so that a failure there is reported under
    // its own error code.
    r = Request(0x47);
    r.dx = number;
    r.ds = kBufferSegment;
    r.si = kPathBuffer;
    if (!TrappedDosCall(r)) return fail();
    if (r.carry) {
      MapDosError(r.ax);
      return fail();
    }
  }
  pc_.memory.Write8(kBufferSegment, kSearchFcb + 7, number);
  r = Request(0x11);
  r.ds = kBufferSegment;
  r.dx = kSearchFcb;
  if (!TrappedDosCall(r)) return fail();
  // The search by control block reports its result in AL, not in the carry flag.
  if (r.Al() == 0xFF) {
    MapDosError(kFileNotFound);
    return fail();
  }
  std::string label(11, ' ');
  pc_.memory.ReadBlock(kBufferSegment, kSearchFcb + 8, label.data(), 11);
  RemoveErrorTrap();
  return label;
}

bool Services::CopySearchSpec(std::string_view spec) {
  // The length is checked before the copy, so the text and its closing zero stay within the limit.
  if (spec.empty() || spec.size() > kMaxSpec) {
    MapDosError(kBadName);
    return false;
  }
  pc_.memory.WriteBlock(kBufferSegment, kPathBuffer, spec.data(), spec.size());
  pc_.memory.Write8(kBufferSegment, uint16_t(kPathBuffer + spec.size()), 0);
  return true;
}

// DOS writes each match here and also keeps its place in the search here, so the area must stay
// untouched between FindFirst and FindNext.
bool Services::SetFindArea() {
  Regs r = Request(0x1A);
  r.ds = kBufferSegment;
  r.dx = kFindArea;
  return TrappedDosCall(r);
}

bool Services::FindFirst(uint8_t attributes, Regs& r) {
  r = Request(0x4E);
  r.cx = attributes;
  r.ds = kBufferSegment;
  r.dx = kPathBuffer;
  return TrappedDosCall(r);
}

bool Services::FindNext(Regs& r) {
  // The registers set in place, not copied from a fresh set: the copy's wide
  // load of the set's narrow stores stalls every call of a walk.
  r = Regs{};
  r.SetAh(0x4F);
  return TrappedDosCall(r);
}

std::string Services::FoundName() const {
  // One byte more than is read, so a name that fills all 12 characters still ends in a zero.
  char name[13] = {};
  pc_.memory.ReadBlock(kBufferSegment, kFindArea + machine::find_area::kName, name, 12);
  return name;
}

uint8_t Services::FoundAttribute() const {
  return pc_.memory.Read8(kBufferSegment, kFindArea + machine::find_area::kAttribute);
}

bool Services::FoundFolder() const {
  // The attribute first, and of the name only its first byte: a directory
  // search finds every file too.
  if (!(FoundAttribute() & volumes::kAttrDirectory)) return false;
  const uint8_t first = pc_.memory.Read8(kBufferSegment, kFindArea + machine::find_area::kName);
  // The leading dot rules out the entries "." and "..", which every subdirectory holds.
  return first != 0 && first != '.';
}

int16_t Services::FileExists(std::string_view spec) {
  InstallErrorTrap();
  Regs r;
  int16_t result = 0;
  if (SetFindArea() && CopySearchSpec(spec) && FindFirst(kFileSearch, r)) {
    if (!r.carry) {
      // A plain "not found" leaves the error code at the 0 that the trap set, so a missing file is
      // not an error here.
      result = -1;
    } else if (r.ax != kFileNotFound) {
      MapDosError(r.ax);  // 18, no more files, gives 53
    }
  }
  RemoveErrorTrap();
  return result;
}

// Calls take once for each match, with the count so far, while the match is still in the find
// area; its result says whether the match counts.
template <typename Take>
int16_t Services::CountWalk(std::string_view spec, uint8_t attributes, const Take& take) {
  InstallErrorTrap();
  Regs r;
  int16_t count = 0;
  if (SetFindArea() && CopySearchSpec(spec) && FindFirst(attributes, r)) {
    if (r.carry) {
      if (r.ax != kFileNotFound && r.ax != kNoMoreFiles) MapDosError(r.ax);
    } else {
      // The count is 16-bit: it stops at 32767 rather than turn negative.
      for (;;) {
        if (take(count) && count < INT16_MAX) ++count;
        if (!FindNext(r)) {
          // A walk broken off by a critical error reports 0 rather than a partial count.
          count = 0;
          break;
        }
        if (r.carry) break;
      }
    }
  }
  RemoveErrorTrap();
  return count;
}

int16_t Services::CountFiles(std::string_view spec) {
  return CountWalk(spec, kFileSearch, [](int16_t) { return true; });
}

int16_t Services::CountDirs(std::string_view spec) {
  return CountWalk(spec, kDirSearch, [this](int16_t) { return FoundFolder(); });
}

int16_t Services::ListFiles(std::string_view spec, std::vector<NameRecord>& names) {
  names.clear();
  const int16_t count = CountWalk(spec, kFileSearch, [&](int16_t) {
    // The name found, blank-filled to 12 characters, as ReadFileNames
    // writes it.
    NameRecord name;
    pc_.memory.ReadBlock(kBufferSegment, kFindArea + machine::find_area::kName, name.data(), 12);
    BlankFromZero(name);
    names.push_back(name);
    return true;
  });
  // A broken-off walk may already have gathered names; clearing them keeps the list in step with
  // the count of 0.
  if (count == 0) names.clear();
  return count;
}

int16_t Services::ListDirs(std::string_view spec, std::vector<NameRecord>& folders) {
  folders.clear();
  const int16_t count = CountWalk(spec, kDirSearch, [&](int16_t counted) {
    if (!FoundFolder()) return false;
    // Past the counter's limit nothing more is stored, so the list never outgrows the count
    // returned.
    if (counted < INT16_MAX) {
      const std::string name = FoundName();
      NameRecord& rec = folders.emplace_back();
      rec.fill(' ');
      std::copy_n(name.begin(), std::min<size_t>(name.size(), 12), rec.begin());
    }
    return true;
  });
  if (count == 0) folders.clear();
  return count;
}

void Services::ReadDirNames(std::string_view spec, std::span<NameRecord> records) {
  InstallErrorTrap();
  Regs r;
  if (SetFindArea() && CopySearchSpec(spec) && FindFirst(kDirSearch, r)) {
    if (r.carry) {
      MapDosError(r.ax);
    } else {
      size_t written = 0;
      bool full = false;
      for (;;) {
        if (FoundFolder()) {
          const std::string name = FoundName();
          // Tested only when another folder turns up, so records that are filled exactly raise no
          // error.
          if (written == records.size()) {
            // More folders than were counted: keep to the room given.
            MapDosError(kNoRoom);
            full = true;
            break;
          }
          NameRecord& rec = records[written++];
          rec.fill(' ');
          std::copy_n(name.begin(), std::min<size_t>(name.size(), 12), rec.begin());
        }
        if (!FindNext(r)) {
          full = true;  // the critical error's code stays
          break;
        }
        if (r.carry) break;
      }
      // Files alone can match the search, so finding no folder is reported as "not found", unless
      // a critical error or lack of room has set a code.
      if (written == 0 && !full) MapDosError(kFileNotFound);
    }
  }
  RemoveErrorTrap();
}

// Slot k holds the specification and the names go to the slots after it, one each.
void Services::ReadFileNames(std::vector<std::string>& array, size_t k) {
  InstallErrorTrap();
  Regs r;
  if (k >= array.size()) {
    MapDosError(kBadName);  // no slot holds a specification
  } else if (SetFindArea() && CopySearchSpec(array[k]) && FindFirst(kFileSearch, r)) {
    if (r.carry) {
      MapDosError(r.ax);
    } else {
      for (size_t slot = k + 1;; ++slot) {
        // The array's end counts as a slot too short: never write past it.
        if (slot >= array.size() || array[slot].size() < 12) {
          MapDosError(kNoRoom);
          break;
        }
        // The name found, blank-filled to 12 characters.
        char name[13] = {};
        pc_.memory.ReadBlock(kBufferSegment, kFindArea + machine::find_area::kName, name, 12);
        std::fill(std::find(name, name + 12, '\0'), name + 12, ' ');
        // Only the first 12 characters are replaced; a longer slot keeps its length and the rest
        // of its text.
        array[slot].replace(0, 12, name, 12);
        if (!FindNext(r) || r.carry) break;
      }
    }
  }
  RemoveErrorTrap();
}

}  // namespace dosfs
