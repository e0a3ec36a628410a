// The long-name to 8.3 mapping of one host folder. A host name that is a
// valid DOS name once upper-cased is seen as that name; any other (long,
// several dots, blanks, characters DOS forbids, non-ASCII, or a second name
// that differs from another only in case) gets an alias NAME~N.EXT. A name
// keeps its short name for as long as the table lives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "volumes/text_store.h"

namespace volumes {

// The key of NameHash: 16 bytes.
struct NameHashKey {
  unsigned char bytes[16] = {};
};
// The key of this run, drawn at random when first asked for.
const NameHashKey& RunHashKey();
// A keyed hash of a name (SipHash-2-4, libsodium's short-input hash). Under
// the run's key nobody outside can pick names that share a hash, so no
// folder or archive of chosen names fills one stretch of a table; nothing
// the program shows depends on it.
uint64_t NameHash(std::string_view name, const NameHashKey& key);
inline uint64_t NameHash(std::string_view name) { return NameHash(name, RunHashKey()); }

// True for a character DOS allows in a file name (after upper-casing).
bool IsDosNameChar(unsigned char c);
// True when the text is a valid 8.3 name as it stands (capitals only).
bool IsValidShortName(std::string_view name);
// ASCII upper-casing; other bytes stay.
std::string UpperAscii(std::string_view text);

class ShortNames {
 public:
  // The tables hash names under the run's key, or under the key given; the
  // short names are the same under any key.
  ShortNames() : key_(RunHashKey()) {}
  explicit ShortNames(const NameHashKey& key) : key_(key) {}
  ShortNames(ShortNames&&) noexcept = default;
  ShortNames& operator=(ShortNames&&) noexcept = default;

  // Assigns short names to host names not seen before. Names that are valid
  // once upper-cased are taken first (of case twins the byte-smallest keeps
  // the name), then the others get aliases in byte order, so one folder
  // gives the same short names whatever order the host lists it in.
  void Add(const std::vector<std::string_view>& hostNames);
  // The same, and gives the short name of each host name, in their order.
  // The pointers stay valid for as long as the table lives.
  void Add(const std::vector<std::string_view>& hostNames, std::vector<const std::string*>& shortNames);
  // A short name as OfNewFolder gives it.
  struct Short {
    char text[6 + 11 + 4] = {};  // the longest alias: basis, '~' and ten digits, extension
    uint8_t length = 0;
    std::string_view View() const { return {text, length}; }
  };
  // The short names that Add gives host names in a new table, for host names
  // that are all different (one folder's), in their order: made without the
  // tables that later lookups need.
  static void OfNewFolder(const std::vector<std::string_view>& hostNames, std::vector<Short>& shortNames,
                          const NameHashKey& key = RunHashKey());
  // The short name of a host name added before, or nullptr.
  const std::string* ShortOf(std::string_view hostName) const;
  // The host name behind a short name (capitals), or nullptr.
  const std::string_view* HostOf(std::string_view shortName) const;
  size_t Size() const { return entries_.size(); }
  // The most slots that a lookup of a name in the table walks: small for
  // any set of names.
  size_t LongestProbe() const { return std::max(byHost_.LongestProbe(), byShort_.LongestProbe()); }

 private:
  struct Entry {
    std::string_view host;  // in the table's own text blocks
    std::string shortName;
  };

  // An open-addressing table of entry numbers by one of the entry's names
  // (the host name or the short name). Each slot keeps part of the name's
  // hash, so a probe rarely compares names that differ.
  class Index {
   public:
    explicit Index(bool byHost) : byHost_(byHost) {}
    // The entry with that name, or -1.
    int64_t Find(const std::vector<Entry*>& entries, std::string_view name, uint64_t hash) const;
    // Adds an entry whose name is not in the table yet.
    void Insert(uint32_t entry, uint64_t hash);
    // Makes room for this many entries in all without growing again.
    void Reserve(size_t count);
    size_t LongestProbe() const;

   private:
    struct Slot {
      uint32_t tag = 0;    // the hash's low half
      uint32_t entry = 0;  // entry number + 1; 0: a free slot
    };
    void Grow(size_t capacity);

    bool byHost_;
    std::vector<Slot> slots_;
    size_t used_ = 0;
  };

  // A new entry (its number); room comes in blocks, so entries never move
  // once made. expected: how many more entries the caller may still add.
  uint32_t NewEntry(std::string_view host, std::string_view shortName, size_t expected);
  // Makes the next free alias of a host name into buf; its length, and its
  // hash into hash.
  size_t MakeAlias(std::string_view hostName, char* buf, uint32_t& hash);
  uint32_t Hash(std::string_view name) const { return uint32_t(NameHash(name, key_)); }
  // The counters by basis, hashed under the key as well.
  struct BasisHash {
    NameHashKey key;
    size_t operator()(uint64_t basis) const;
  };

  NameHashKey key_;

  std::vector<Entry*> entries_;
  std::vector<std::unique_ptr<Entry[]>> blocks_;
  Entry* nextFree_ = nullptr;  // the first unused entry of the last block
  size_t blockRoom_ = 0;       // how many are left there
  Index byHost_{true};
  Index byShort_{false};
  // The next alias number to try for a basis (name part + extension).
  std::unordered_map<uint64_t, uint32_t, BasisHash> nextNumber_{0, BasisHash{key_}};
  uint64_t lastBasis_ = 0;          // the basis looked up last
  uint32_t* lastNumber_ = nullptr;  // and its counter in nextNumber_
  TextStore text_;
};

}  // namespace volumes
