// The media behind DOS drive letters. DOS asks a volume for directory
// listings, file contents and its label, always by DOS names (8.3, capitals);
// the volume answers with entries or with the kind of failure a disk has.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace volumes {

// Directory entry attribute bits, as DOS keeps them.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrLabel = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// Critical-error codes that DOS hands to the INT 24h handler.
inline constexpr uint8_t kCriticalNotReady = 2;
inline constexpr uint8_t kCriticalUnknownMedia = 7;
inline constexpr uint8_t kCriticalReadFault = 11;
inline constexpr uint8_t kCriticalGeneralFailure = 12;

// DOS error numbers that volumes answer with.
inline constexpr uint16_t kDosFileNotFound = 2;
inline constexpr uint16_t kDosPathNotFound = 3;
inline constexpr uint16_t kDosTooManyOpenFiles = 4;
inline constexpr uint16_t kDosAccessDenied = 5;
inline constexpr uint16_t kDosInvalidHandle = 6;
inline constexpr uint16_t kDosInvalidDrive = 15;
inline constexpr uint16_t kDosNoMoreFiles = 18;
inline constexpr uint16_t kDosFailOnCritical = 83;  // the INT 24h handler answered fail

// What a volume operation came to: done, an ordinary DOS error, or a device
// failure that DOS turns into a critical error (INT 24h).
struct VolumeStatus {
  enum class Kind : uint8_t { kOk, kDosError, kCritical };
  Kind kind = Kind::kOk;
  uint16_t code = 0;      // DOS error number, or critical code 0..12
  uint16_t extended = 0;  // extended error for a critical failure; 0: 19 + code

  static VolumeStatus Ok() { return {}; }
  static VolumeStatus Error(uint16_t dosError) { return {Kind::kDosError, dosError, 0}; }
  static VolumeStatus Critical(uint8_t criticalCode, uint16_t extendedError = 0) {
    return {Kind::kCritical, criticalCode, extendedError};
  }
  bool IsOk() const { return kind == Kind::kOk; }
};

// The longest folder path DOS can name ("\DIR\SUB": each part with its
// backslash).
inline constexpr size_t kMaxDosFolderPath = 64;

// A name as a directory entry holds it, NAME.EXT (at most 12 characters),
// kept in place: a folder of thousands of files is listed without a string
// made for each name.
class DosName {
 public:
  static constexpr size_t kMax = 12;
  DosName() = default;
  // The first kMax characters of the name (no DOS name is longer).
  DosName(std::string_view s) : size_(uint8_t(std::min(s.size(), kMax))) {
    // In line, by at most two moves of a fixed size that overlap: every
    // entry of a listing is made so.
    const size_t n = size_;
    if (n >= 8) {
      std::memcpy(text_, s.data(), 8);
      std::memcpy(text_ + n - 8, s.data() + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(text_, s.data(), 4);
      std::memcpy(text_ + n - 4, s.data() + n - 4, 4);
    } else {
      for (size_t i = 0; i < n; ++i) text_[i] = s[i];
    }
  }
  DosName(const std::string& s) : DosName(std::string_view(s)) {}
  DosName(const char* s) : DosName(std::string_view(s)) {}
  operator std::string_view() const { return {text_, size_}; }
  std::string_view View() const { return {text_, size_}; }
  std::string String() const { return std::string(View()); }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  char operator[](size_t i) const { return text_[i]; }
  friend bool operator==(const DosName& a, std::string_view b) { return a.View() == b; }
  friend auto operator<=>(const DosName& a, std::string_view b) { return a.View() <=> b; }

 private:
  char text_[kMax] = {};
  uint8_t size_ = 0;
};

struct DirEntry {
  DosName name;  // DOS form: NAME.EXT in capitals, no dot without extension
  uint8_t attributes = 0;
  uint32_t size = 0;
};

// A folder's entries as a volume hands them out: shared with whoever holds
// them (a search of DOS, the volume's own cache) and never changed once made.
using DirListing = std::shared_ptr<const std::vector<DirEntry>>;

// A folder as DOS names it: its components from the root, in capitals.
using DosPath = std::vector<std::string>;

// An open file of a volume; reads at any position.
class VolumeFile {
 public:
  virtual ~VolumeFile() = default;
  virtual uint32_t Size() const = 0;
  virtual VolumeStatus ReadAt(uint32_t position, void* buffer, uint16_t count, uint16_t& got) = 0;
};

class Volume {
 public:
  virtual ~Volume() = default;
  // Reads the medium enough to know it is there (DOS reads the current
  // directory of the drive).
  virtual VolumeStatus Probe() = 0;
  // The label as 11 blank-padded characters, or empty when the disk has none.
  virtual VolumeStatus Label(std::string& label) = 0;
  // The entries of a folder in directory order; a subfolder starts with "."
  // and "..", the root has neither. Reading a folder once gives one answer.
  // On failure entries is empty (never null).
  virtual VolumeStatus List(const DosPath& folder, DirListing& entries) = 0;
  // Opens a file of a folder for reading. A folder is not a file (access denied).
  virtual VolumeStatus Open(const DosPath& folder, std::string_view name, std::unique_ptr<VolumeFile>& file) = 0;
  // DOS has listed the folder for a search that finds subfolders, as a
  // program walking the tree does before it goes into them. A volume whose
  // folders are slow to read may start reading them now; what List answers
  // stays the same.
  virtual void ReadAhead(const DosPath& /*folder*/) {}
};

// A drive without a medium: every access is a critical "drive not ready".
class NoMediumVolume final : public Volume {
 public:
  VolumeStatus Probe() override { return NotReady(); }
  VolumeStatus Label(std::string&) override { return NotReady(); }
  VolumeStatus List(const DosPath&, DirListing& entries) override {
    entries = std::make_shared<const std::vector<DirEntry>>();
    return NotReady();
  }
  VolumeStatus Open(const DosPath&, std::string_view, std::unique_ptr<VolumeFile>&) override { return NotReady(); }

 private:
  static VolumeStatus NotReady() { return VolumeStatus::Critical(kCriticalNotReady); }
};

// A label as DOS keeps it: capitals, characters DOS does not allow as '_',
// at most 11, blank-padded to 11; empty text gives no label.
std::string DosLabel(std::string_view text);

}  // namespace volumes
