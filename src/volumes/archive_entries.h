// What the archive drives share, the ZIP reader of the program and the
// archive module alike: reads through a window that grows while they go on
// in order, an entry's data read forward, the entries kept in memory and
// the reader parked by the file last closed, and the file of an entry.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "volumes/image_file.h"
#include "volumes/volume.h"

namespace volumes {

// Reads of a host file through a window that is small after a seek (a
// header, a short entry) and doubles while the reads go on in order, so that
// reads close together cost one host read and a long run few.
class Window {
 public:
  // The bytes from position on, up to `limit` of them: n of them (0 at the
  // file's end or the limit); nullptr on an I/O error.
  const unsigned char* At(const ImageFile& file, uint64_t position, uint64_t limit, size_t& n) {
    if (position < start_ || position >= start_ + filled_) {
      span_ = position == start_ + filled_ && filled_ ? std::min(span_ * 2, kLargest) : kFirst;
      size_t size = size_t(std::min<uint64_t>(span_, limit));
      if (window_.size() < size) window_.resize(size);
      size_t got = 0;
      if (size && !file.ReadAt(position, window_.data(), size, got)) return nullptr;
      start_ = position;
      filled_ = got;
    }
    static const unsigned char kNone = 0;
    n = size_t(std::min<uint64_t>(start_ + filled_ - position, limit));
    return n ? window_.data() + (position - start_) : &kNone;
  }
  // The count bytes from position on, within `limit` of them, into out
  // (stored data); false when they end before count or cannot be read.
  bool Copy(const ImageFile& file, uint64_t position, uint64_t limit, unsigned char* out, size_t count) {
    for (size_t got = 0; got < count;) {
      size_t n;
      const unsigned char* p = At(file, position + got, limit - got, n);
      if (!p || n == 0) return false;
      n = std::min(n, count - got);
      std::memcpy(out + got, p, n);
      got += n;
    }
    return true;
  }

 private:
  static constexpr size_t kFirst = 4 * 1024, kLargest = 256 * 1024;
  std::vector<unsigned char> window_;
  size_t span_ = 0;     // the size of the last read
  uint64_t start_ = 0;  // the window holds the file's bytes from here
  size_t filled_ = 0;
};

// The data of one entry, read forward.
class EntryData {
 public:
  virtual ~EntryData() = default;
  // Up to count bytes; 0 at the end of the data, negative on damage.
  virtual ssize_t Data(void* buffer, size_t count) = 0;
};

// Entries kept in memory within a bound (kKeepBytes in all, none larger
// than kKeepEntry): those an archive compressed as a whole held in the
// mount pass, and every entry read to its end. When the bound is reached the
// earliest kept go first: they are the ones a pass from the archive's start
// reaches again soonest.
inline constexpr size_t kKeepBytes = 64 << 20, kKeepEntry = 16 << 20;

// An archive's entries as its files read them: a reader for each, what is
// kept of them between opens, and the reader of the file last closed.
class EntryStore {
 public:
  virtual ~EntryStore() = default;
  // A reader at the start of entry `index`'s data; nullptr when it cannot be read.
  virtual std::unique_ptr<EntryData> ReaderAt(uint64_t index) = 0;

  // Kept within `bound` bytes in all.
  void Keep(uint64_t entry, std::shared_ptr<const std::string> data, size_t bound = kKeepBytes);
  std::shared_ptr<const std::string> Kept(uint64_t entry);

  // The reader of the file last closed, where it stood, with what the file
  // kept: that file opened again goes on from there (its header was read,
  // now the picture is), and a file further on in an archive read from its
  // start goes on from it instead of from the start.
  struct Parked {
    uint64_t index = 0;  // of the entry
    std::unique_ptr<EntryData> reader;
    std::string data;  // the entry's bytes up to at, when retaining
    uint32_t at = 0;
    bool ended = false, retaining = false;
    std::shared_ptr<const std::string> whole;  // the entry, when it was read whole
  };
  void Park(Parked p);
  bool Unpark(uint64_t index, Parked& p);

 protected:
  std::mutex mutex_;
  std::optional<Parked> parked_;  // under mutex_

 private:
  std::unordered_map<uint64_t, std::shared_ptr<const std::string>> kept_;  // by entry
  std::deque<uint64_t> keptOrder_;
  size_t keptBytes_ = 0;
};

// The file of entry `index`, read forward through the store's readers and
// kept as it is read (up to 32 MB): a read before the position reached comes
// from what was kept, or else starts the entry over. size: as stored, or
// UINT64_MAX when the archive does not tell.
std::unique_ptr<VolumeFile> OpenEntryFile(std::shared_ptr<EntryStore> store, uint64_t index, uint64_t size);

}  // namespace volumes
