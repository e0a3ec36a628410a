// DOS of the simulated PC: drive letters over volumes, the INT 21h services
// that the program calls (as typed calls with DOS's register-level answers,
// and as one INT 21h entry over Regs), and the file services by name.
//
// Quirks kept from DOS:
// - The find area (disk transfer area) lives in simulated memory; find next
//   works only from what find first left in its 21 reserved bytes.
// - A device failure during a call enters the critical-error handler that
//   vector 24h points at, in the middle of the call. Its answer: retry runs
//   the access again (at most kMaxRetries times); ignore, fail and abort end
//   the call with carry set and error 83 (fail on INT 24h). Abort does not
//   end the program here: nothing may end it behind the browser's back.
// - The current directory of every drive is its root (no service changes it).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/file_service.h"
#include "machine/memory.h"
#include "machine/regs.h"
#include "volumes/volume.h"

namespace machine {

class Pc;

inline constexpr uint8_t kCriticalErrorVector = 0x24;

// Carry and AX as DOS hands them back: AX is the error number when carry is set.
struct DosAnswer {
  bool carry = false;
  uint16_t ax = 0;
};

// INT 21h AH=59h: AX extended error, BH class, BL suggested action, CH locus.
struct ExtendedError {
  uint16_t code = 0;
  uint8_t errorClass = 0;
  uint8_t action = 0;
  uint8_t locus = 0;
};

// Offsets in the 43-byte find area.
namespace find_area {
inline constexpr uint16_t kDrive = 0;        // byte: drive number (1 = A)
inline constexpr uint16_t kTemplate = 1;     // 11 bytes: the pattern in FCB form
inline constexpr uint16_t kSearchAttr = 12;  // byte
inline constexpr uint16_t kSlot = 13;        // word: search slot of DOS
inline constexpr uint16_t kIndex = 15;       // dword: next entry of the folder
inline constexpr uint16_t kStamp = 19;       // word: identifies the slot's search
inline constexpr uint16_t kAttribute = 21;   // byte: attribute of the entry found
inline constexpr uint16_t kTime = 22;
inline constexpr uint16_t kDate = 24;
inline constexpr uint16_t kSize = 26;  // dword
inline constexpr uint16_t kName = 30;  // 13 bytes: NAME.EXT and a zero byte
inline constexpr uint16_t kLength = 43;
}  // namespace find_area

class Dos final : public FileService {
 public:
  static constexpr int kMaxRetries = 8;
  static constexpr int kMaxOpenFiles = 15;

  explicit Dos(Pc& pc);
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Installs the PC's own critical-error handler (answers fail, never
  // prompts) in vector 24h. Called once the PC is built.
  void Boot();

  // Puts a volume behind a drive letter (A..Z), replacing any before. The
  // current drive becomes C: when it exists, else the first drive.
  void Mount(char letter, std::unique_ptr<volumes::Volume> volume);
  volumes::Volume* VolumeOf(uint8_t drive) const;  // 0 = A

  // INT 21h with AH the service: reads and writes the registers as DOS does.
  // Unknown services answer carry with error 1.
  void Int21(Regs& regs);

  // 19h: AL, the current drive (0 = A).
  uint8_t CurrentDrive() const { return current_; }
  // 0Eh: selects the drive if it exists; AL, the number of drive letters.
  uint8_t SelectDrive(uint8_t drive);
  // 47h: the current directory of a drive (0 current, 1 = A) as 64 bytes at
  // the buffer, without drive and leading backslash. Reads the medium.
  DosAnswer CurrentDirectory(uint8_t drive, FarPtr buffer);
  // 1Ah / 2Fh.
  void SetDta(FarPtr dta) { dta_ = dta; }
  FarPtr GetDta() const { return dta_; }
  // 4Eh: the zero-terminated path at spec; fills the find area.
  DosAnswer FindFirst(FarPtr spec, uint16_t attributes);
  // 4Fh: the next entry of the search in the find area.
  DosAnswer FindNext();
  // 11h with an extended FCB: only the volume label search (attribute 8);
  // the entry found goes to the transfer area as an extended FCB. AL 0 or FFh.
  uint8_t FindFirstFcb(FarPtr fcb);
  // 35h / 25h.
  FarPtr GetVector(uint8_t n) const;
  void SetVector(uint8_t n, FarPtr p);
  // 30h: AL major, AH minor.
  uint16_t Version() const;
  // 59h.
  ExtendedError GetExtendedError() const { return extended_; }

  // FileService: 3Dh, 3Fh, 42h, 3Eh by name.
  uint16_t Open(std::string_view name, uint16_t& handle) override;
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) override;
  uint16_t Seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position) override;
  uint16_t Close(uint16_t handle) override;

 private:
  struct ParsedPath {
    uint8_t drive = 0;  // 0 = A
    volumes::DosPath folder;
    std::string name;  // the last component (a pattern for searches)
  };
  struct Search {
    uint16_t stamp = 0;
    uint8_t drive = 0;
    volumes::DirListing entries;  // shared with the volume: a search never copies them
    // The entries where they lie (a listing never changes once made).
    const volumes::DirEntry* first = nullptr;
    size_t count = 0;
  };
  struct OpenFile {
    std::unique_ptr<volumes::VolumeFile> file;
    uint8_t drive = 0;
    uint32_t position = 0;
  };

  // Runs a volume access; a critical failure goes through the handler in
  // vector 24h, which may have it retried. Returns 0 or the DOS error number.
  template <typename Fn>
  uint16_t Access(uint8_t drive, Fn&& access);
  uint16_t Fail(uint16_t error);
  uint16_t ParsePath(std::string_view path, ParsedPath& out) const;
  std::string ReadString(FarPtr p, size_t max) const;
  // FindNext, inline where Int21 runs it; the step in the find area.
  DosAnswer FindNextHere();
  bool FindNextIn(uint8_t* area);
  // The 43 bytes of the find area at the transfer address where they lie
  // when they are in one piece, else read into copy (an area that wraps
  // its offset or the address space), which PutBack then stores.
  using FindAreaCopy = std::array<uint8_t, find_area::kLength>;
  uint8_t* FindArea(FindAreaCopy& copy);
  void PutBack(const FindAreaCopy& copy);
  // Finds the next wanted entry of the search in the find area from its
  // stored index on and writes it there; false when there is none.
  bool Next(Search& search, uint8_t* area);
  void Release(Search& search);

  Pc& pc_;
  std::array<std::unique_ptr<volumes::Volume>, 26> drives_;
  uint8_t current_ = 0;
  FarPtr dta_{0x0000, 0x0080};  // as the PSP's default transfer area
  ExtendedError extended_;
  std::array<Search, 16> searches_;
  uint16_t nextSlot_ = 0;
  uint16_t nextStamp_ = 1;
  std::array<OpenFile, kMaxOpenFiles> files_;
};

// The 11-byte FCB form of a name pattern: name part 8 and extension 3,
// blank-padded, `*` filling the rest of its part with `?`, in capitals.
std::array<char, 11> FcbPattern(std::string_view pattern);
// True when the 8.3 name matches the FCB pattern (`?` matches any character,
// a blank too, so "A?.GIF" finds A.GIF).
bool MatchesFcbPattern(std::string_view name, const std::array<char, 11>& pattern);

}  // namespace machine
