// The file services of the browser: drive, directory and file queries on
// the PC's DOS, each run under a trap for DOS critical errors, with one DOS
// error code (`LastDosError`) as the only report of a failure.
//
// Recovery point: a status. TrappedDosCall returns false when a critical
// error happened during the call while a recovery point is set; the routine
// then removes the trap and returns its failure result at once.
//
// Buffers: the services own a path buffer, a find area and a search FCB in
// simulated memory at segment kBufferSegment (see the offsets below), so DOS
// reads and writes them as it would the program's own data.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc.h"

namespace dosfs {

inline constexpr uint16_t kBufferSegment = 0x9E00;
inline constexpr uint16_t kPathBuffer = 0x0000;  // 79 bytes: 78 characters and a zero
inline constexpr uint16_t kFindArea = 0x0050;    // 43 bytes: the disk transfer area of searches
inline constexpr uint16_t kSearchFcb = 0x0080;   // 44 bytes: extended FCB of label searches
inline constexpr size_t kPathBufferSize = 79;
inline constexpr size_t kMaxSpec = 78;

inline constexpr uint8_t kFileSearch = 0x27;  // read-only, hidden, system, archive
inline constexpr uint8_t kDirSearch = 0x13;   // read-only, hidden, directory

// One directory name as a 12-byte record: left-aligned, blank-padded.
using NameRecord = std::array<char, 12>;

class Services {
 public:
  explicit Services(machine::Pc& pc);
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The error model.
  int16_t LastDosError() const { return lastDosError_; }
  // withRecoveryPoint false: a critical error makes TrappedDosCall return a
  // failed call (carry set) instead of asking for the recovery point.
  void InstallErrorTrap(bool withRecoveryPoint = true);
  void RemoveErrorTrap();
  // INT 21h through the gate; false: go to the recovery point.
  [[nodiscard]] bool TrappedDosCall(machine::Regs& request);
  // Store the code of a condition (0..33, above counts as 33) or of a
  // critical-error code (0..12, above counts as 13) in LastDosError.
  void MapDosError(int condition);
  void MapCriticalError(int code);
  // The routine behind vector 24h while the trap is installed.
  void CriticalErrorHandler(machine::Regs& regs);
  int16_t IsDosError() const { return lastDosError_ != 0 ? -1 : 0; }
  int16_t DosError() const { return lastDosError_; }
  void SetDosError(int16_t code) { lastDosError_ = code; }

  // Drives: the first character names the drive, the rest is ignored.
  int16_t DriveExists(std::string_view drive);
  int16_t DriveReady(std::string_view drive);
  // 11 characters, or empty with the reason in LastDosError.
  std::string VolumeLabel(std::string_view drive);

  // Directory listing by a DOS search specification (1 to 78 characters).
  int16_t FileExists(std::string_view spec);
  int16_t CountFiles(std::string_view spec);
  int16_t CountDirs(std::string_view spec);
  // CountFiles and CountDirs in the same walk that reads the names: the
  // count as those give it; names gets every file name found, blank-filled
  // to 12 (none when the count is 0), folders the subdirectory names, at
  // most 32767 of them. One walk instead of counting and then reading.
  int16_t ListFiles(std::string_view spec, std::vector<NameRecord>& names);
  int16_t ListDirs(std::string_view spec, std::vector<NameRecord>& folders);
  // Fills consecutive records with subdirectory names; never past the span
  // (a folder that gained entries since it was counted: 83, names kept).
  void ReadDirNames(std::string_view spec, std::span<NameRecord> records);
  // The spec in slot k; file names over the first 12 characters of slots
  // k + 1, k + 2, ...; stops with 83 at a slot shorter than 12 or at the
  // array's end.
  void ReadFileNames(std::vector<std::string>& array, size_t k);

  // The spec into the path buffer; false (and 64) when empty or too long.
  bool CopySearchSpec(std::string_view spec);
  // The search FCB: zero, FFh marker, the attribute, "???????????".
  void MakeSearchFcb(uint8_t attribute);

  // Codes of the two tables.
  static int16_t DosErrorCode(int condition);
  static int16_t CriticalErrorCode(int code);

 private:
  bool SetFindArea();
  // The counting walk: take(count so far) sees each entry found and says
  // whether it counts; 0 when a critical error ended the walk.
  template <typename Take>
  int16_t CountWalk(std::string_view spec, uint8_t attributes, const Take& take);
  bool FindFirst(uint8_t attributes, machine::Regs& r);
  bool FindNext(machine::Regs& r);
  std::string FoundName() const;
  uint8_t FoundAttribute() const;
  // The entry found is a directory whose name does not begin with a dot.
  bool FoundFolder() const;

  machine::Pc& pc_;
  machine::FarPtr handler_;
  int16_t lastDosError_ = 0;
  bool criticalSeen_ = false;
  bool recoveryPoint_ = false;
  machine::FarPtr savedVector_;
  uint8_t dosMajor_ = 0;
};

}  // namespace dosfs
