#include "volumes/short_names.h"

#include <dlfcn.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <random>

namespace volumes {
namespace {

constexpr std::array<bool, 256> kDosNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[size_t(c)] = true;
  for (int c = '0'; c <= '9'; ++c) table[size_t(c)] = true;
  for (char c : std::string_view("!#$%&'()-@^_`{}~")) table[uint8_t(c)] = true;
  return table;
}();

constexpr size_t kMaxShortName = 12;  // NAME8.EXT
// An alias: six characters of basis at most, '~' and up to ten digits, '.'
// and three characters of extension.
constexpr size_t kMaxAlias = 6 + 11 + 4;

// The characters of an alias basis, at most limit of them, into out:
// capitals, DOS characters only; a character DOS forbids becomes '_',
// blanks and dots are dropped, and one non-ASCII character (a UTF-8
// sequence) becomes one '_'. Returns how many were written.
size_t BasisChars(std::string_view text, char* out, size_t limit) {
  size_t n = 0;
  for (unsigned char c : text) {
    if (n == limit) break;
    if (c >= 0x80 && c < 0xC0) continue;  // UTF-8 continuation byte
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
    if (c == ' ' || c == '.') continue;
    out[n++] = kDosNameChars[c] ? char(c) : '_';
  }
  return n;
}

// Eight bytes of a name from position `from` on as one big-endian number,
// zeros past its end. Host names hold no zero byte, so two names whose
// numbers agree either both go on past these eight bytes or are equal.
inline uint64_t Chunk(std::string_view name, size_t from) {
  uint64_t key = 0;
  if (from + 8 <= name.size()) {
    std::memcpy(&key, name.data() + from, 8);
    return __builtin_bswap64(key);
  }
  for (size_t i = 0; i < 8; ++i) key = key << 8 | (from + i < name.size() ? uint8_t(name[from + i]) : 0);
  return key;
}

// One name in the sort: eight of its bytes and where it stands.
struct SortKey {
  uint64_t key;
  uint32_t item;
};

// Sorts keys[0, n) by key: a byte of the key at a pass, least significant
// first, passing over the bytes that all keys share; few keys by comparison.
inline void SortKeys(SortKey* keys, size_t n) {
  if (n < 64) {
    std::sort(keys, keys + n, [](const SortKey& a, const SortKey& b) { return a.key < b.key; });
    return;
  }
  std::vector<uint32_t> counts(8 * 256, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t b = 0; b < 8; ++b) ++counts[b * 256 + ((keys[i].key >> (8 * b)) & 0xFF)];
  std::vector<SortKey> spare(n);
  SortKey* from = keys;
  SortKey* to = spare.data();
  for (size_t b = 0; b < 8; ++b) {
    uint32_t* c = counts.data() + b * 256;
    if (c[(keys[0].key >> (8 * b)) & 0xFF] == n) continue;  // every key has this byte
    uint32_t sum = 0;
    for (size_t v = 0; v < 256; ++v) {
      const uint32_t k = c[v];
      c[v] = sum;
      sum += k;
    }
    for (size_t i = 0; i < n; ++i) to[c[(from[i].key >> (8 * b)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + n, keys);
}

// Sorts order[begin, end), whose names agree in their first `depth` bytes,
// in byte order of the names: by the eight bytes from depth on, then each
// stretch that agrees there by the next eight. Names of one folder often
// share long prefixes ("gcloud_alpha_compute_..."): every comparison is
// one of numbers.
template <typename Item>
void SortFrom(const std::vector<Item>& items, std::vector<SortKey>& order, size_t begin, size_t end, size_t depth) {
  for (size_t i = begin; i < end; ++i) order[i].key = Chunk(items[order[i].item].host, depth);
  SortKeys(order.data() + begin, end - begin);
  for (size_t i = begin; i < end;) {
    size_t j = i + 1;
    while (j < end && order[j].key == order[i].key) ++j;
    if (j - i > 1 && items[order[i].item].host.size() > depth + 8) SortFrom(items, order, i, j, depth + 8);
    i = j;
  }
}

// Sorts in byte order of host.
template <typename Item>
void SortByName(std::vector<Item>& items) {
  if (items.size() < 2) return;
  std::vector<SortKey> order(items.size());
  for (size_t i = 0; i < items.size(); ++i) order[i].item = uint32_t(i);
  SortFrom(items, order, 0, items.size(), 0);
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (const SortKey& k : order) sorted.push_back(items[k.item]);
  items.swap(sorted);
}

}  // namespace

namespace {

// libsodium, loaded the first time a name is hashed: a run that hashes none
// (a ZIP of 8.3 names in their order, as most are) starts without it, a
// library less to map at every start. Its functions are only declared
// (sodium.h), not linked.
struct Sodium {
  decltype(&::randombytes_buf) randomBytes = nullptr;
  decltype(&::crypto_shorthash) shortHash = nullptr;
};

// Members nullptr when the library or one of its functions is missing.
const Sodium& LoadSodium() {
  static const Sodium kSodium = [] {
    void* library = dlopen(PICBROWSE_SODIUM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return Sodium{};
    auto init = reinterpret_cast<decltype(&::sodium_init)>(dlsym(library, "sodium_init"));
    Sodium found;
    found.randomBytes = reinterpret_cast<decltype(found.randomBytes)>(dlsym(library, "randombytes_buf"));
    found.shortHash = reinterpret_cast<decltype(found.shortHash)>(dlsym(library, "crypto_shorthash"));
    if (!init || !found.randomBytes || !found.shortHash || init() < 0) return Sodium{};
    return found;
  }();
  return kSodium;
}

}  // namespace

const NameHashKey& RunHashKey() {
  static const NameHashKey kKey = [] {
    NameHashKey k;
    if (const Sodium& sodium = LoadSodium(); sodium.randomBytes) {
      sodium.randomBytes(k.bytes, sizeof k.bytes);
    } else {
      std::random_device device;
      for (unsigned char& b : k.bytes) b = static_cast<unsigned char>(device());
    }
    return k;
  }();
  return kKey;
}

uint64_t NameHash(std::string_view name, const NameHashKey& key) {
  static_assert(sizeof key.bytes == crypto_shorthash_KEYBYTES);
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  if (const Sodium& sodium = LoadSodium(); sodium.shortHash) {
    unsigned char out[crypto_shorthash_BYTES];
    sodium.shortHash(out, bytes, name.size(), key.bytes);
    uint64_t h;
    std::memcpy(&h, out, sizeof h);
    return h;
  }
  // Without libsodium (the package depends on it: a broken install) names
  // still hash under the key, by FNV-1a, though not beyond the reach of
  // names chosen to collide.
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char b : key.bytes) h = (h ^ b) * 0x100000001B3ull;
  for (size_t i = 0; i < name.size(); ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

bool IsDosNameChar(unsigned char c) { return kDosNameChars[c]; }

bool IsValidShortName(std::string_view name) {
  // In one pass (every entry of a stored folder is asked): DOS characters
  // and at most one dot, with one to eight of them before it and one to
  // three after it.
  if (name.empty() || name.size() > kMaxShortName) return false;
  // Each byte a DOS character (1), the dot (2) or neither (0).
  static constexpr auto kClass = [] {
    std::array<uint8_t, 256> table{};
    for (size_t c = 0; c < table.size(); ++c) table[c] = kDosNameChars[c] ? 1 : 0;
    table['.'] = 2;
    return table;
  }();
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t kind = kClass[uint8_t(name[i])];
    if (kind == 1) continue;
    if (kind == 0 || dot != std::string_view::npos) return false;
    dot = i;
  }
  if (dot == std::string_view::npos) return name.size() <= 8;
  const size_t ext = name.size() - dot - 1;
  return dot >= 1 && dot <= 8 && ext >= 1 && ext <= 3;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

int64_t ShortNames::Index::Find(const std::vector<Entry*>& entries, std::string_view name, uint64_t hash) const {
  if (slots_.empty()) return -1;
  const uint32_t tag = uint32_t(hash);
  const size_t mask = slots_.size() - 1;
  for (size_t i = tag & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0) return -1;
    if (s.tag != tag) continue;
    const Entry& e = *entries[s.entry - 1];
    if ((byHost_ ? e.host : std::string_view(e.shortName)) == name) return int64_t(s.entry - 1);
  }
}

void ShortNames::Index::Insert(uint32_t entry, uint64_t hash) {
  Reserve(used_ + 1);
  const uint32_t tag = uint32_t(hash);
  const size_t mask = slots_.size() - 1;
  size_t i = tag & mask;
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  slots_[i] = {tag, entry + 1};
  ++used_;
}

void ShortNames::Index::Reserve(size_t count) {
  // At most three quarters full keeps the probe runs short.
  size_t capacity = slots_.empty() ? 16 : slots_.size();
  while (count * 4 > capacity * 3) capacity *= 2;
  if (capacity != slots_.size()) Grow(capacity);
}

size_t ShortNames::Index::LongestProbe() const {
  const size_t mask = slots_.size() - 1;
  size_t longest = 0;
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].entry != 0) longest = std::max(longest, ((i - slots_[i].tag) & mask) + 1);
  return longest;
}

size_t ShortNames::BasisHash::operator()(uint64_t basis) const {
  char bytes[sizeof basis];
  std::memcpy(bytes, &basis, sizeof bytes);
  return size_t(NameHash(std::string_view(bytes, sizeof bytes), key));
}

void ShortNames::Index::Grow(size_t capacity) {
  std::vector<Slot> old(capacity);
  old.swap(slots_);
  const size_t mask = capacity - 1;
  for (const Slot& s : old) {
    if (s.entry == 0) continue;
    size_t i = s.tag & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

uint32_t ShortNames::NewEntry(std::string_view host, std::string_view shortName, size_t expected) {
  if (blockRoom_ == 0) {
    // Blocks grow with the table, and no block is much larger than what
    // the caller still expects to add.
    blockRoom_ = std::min(std::max<size_t>(expected, 1), std::max<size_t>(entries_.size(), 64));
    blocks_.push_back(std::make_unique<Entry[]>(blockRoom_));
    nextFree_ = blocks_.back().get();
  }
  Entry* e = nextFree_++;
  --blockRoom_;
  e->host = text_.Store(host);
  e->shortName.assign(shortName);
  entries_.push_back(e);
  return uint32_t(entries_.size() - 1);
}

const std::string* ShortNames::ShortOf(std::string_view hostName) const {
  int64_t i = byHost_.Find(entries_, hostName, Hash(hostName));
  return i < 0 ? nullptr : &entries_[size_t(i)]->shortName;
}

const std::string_view* ShortNames::HostOf(std::string_view shortName) const {
  int64_t i = byShort_.Find(entries_, shortName, Hash(shortName));
  return i < 0 ? nullptr : &entries_[size_t(i)]->host;
}

namespace {

// What the aliases of a host name are made of: the basis, the extension,
// and both as one number that their counter goes by.
struct AliasBasis {
  char base[6];
  size_t baseLength = 0;
  char ext[3];
  size_t extLength = 0;
  uint64_t key = 0;
};

AliasBasis BasisOf(std::string_view hostName) {
  AliasBasis b;
  // Leading dots are not part of the name (".config" is CONFIG~1); the last
  // remaining dot starts the extension.
  std::string_view rest = hostName.substr(std::min(hostName.find_first_not_of('.'), hostName.size()));
  size_t dot = rest.rfind('.');
  b.baseLength = BasisChars(rest.substr(0, dot), b.base, sizeof b.base);
  b.extLength = dot == std::string_view::npos ? 0 : BasisChars(rest.substr(dot + 1), b.ext, sizeof b.ext);
  if (b.baseLength == 0) b.base[b.baseLength++] = '_';
  // Its characters are printable ASCII (seven bits, never zero), so the
  // nine of them fit one number.
  for (size_t i = 0; i < 6; ++i) b.key = b.key << 7 | (i < b.baseLength ? uint8_t(b.base[i]) : 0);
  for (size_t i = 0; i < 3; ++i) b.key = b.key << 7 | (i < b.extLength ? uint8_t(b.ext[i]) : 0);
  return b;
}

// The alias of a basis with number n, into buf (kMaxAlias bytes); its length.
size_t AliasText(const AliasBasis& b, uint32_t n, char* buf) {
  char number[11];  // '~' and up to ten digits
  number[0] = '~';
  size_t numberLength = size_t(std::to_chars(number + 1, number + sizeof number, n).ptr - number);
  size_t keep = std::min(b.baseLength, numberLength < 8 ? 8 - numberLength : 0);
  size_t length = 0;
  std::memcpy(buf, b.base, keep);
  length += keep;
  std::memcpy(buf + length, number, numberLength);
  length += numberLength;
  if (b.extLength > 0) {
    buf[length++] = '.';
    std::memcpy(buf + length, b.ext, b.extLength);
    length += b.extLength;
  }
  return length;
}

// The host name upper-cased into upper when that is a valid short name.
bool OwnShortName(std::string_view host, char (&upper)[kMaxShortName]) {
  if (host.size() > kMaxShortName) return false;
  for (size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    upper[i] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
  }
  return IsValidShortName(std::string_view(upper, host.size()));
}

}  // namespace

size_t ShortNames::MakeAlias(std::string_view hostName, char* buf, uint32_t& hash) {
  const AliasBasis b = BasisOf(hostName);
  // Names in byte order often share a basis one after the other.
  if (!lastNumber_ || b.key != lastBasis_) {
    lastNumber_ = &nextNumber_.try_emplace(b.key, 1).first->second;
    lastBasis_ = b.key;
  }
  uint32_t& n = *lastNumber_;
  for (;; ++n) {
    std::string_view alias(buf, AliasText(b, n, buf));
    hash = Hash(alias);
    if (byShort_.Find(entries_, alias, hash) < 0) {
      ++n;
      return alias.size();
    }
  }
}

void ShortNames::OfNewFolder(const std::vector<std::string_view>& hostNames, std::vector<Short>& shortNames,
                             const NameHashKey& key) {
  const size_t count = hostNames.size();
  shortNames.assign(count, Short{});
  // The short names given so far by the host name's position, in an
  // open-addressing table under the keyed hash, at most three quarters full.
  struct Slot {
    uint32_t tag = 0;
    uint32_t position = 0;  // + 1; 0: a free slot
  };
  size_t capacity = 16;
  while (count * 4 > capacity * 3) capacity *= 2;
  std::vector<Slot> slots(capacity);
  const size_t mask = capacity - 1;
  auto find = [&](std::string_view name, uint32_t tag) -> Slot* {
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (s.position == 0) return nullptr;
      if (s.tag == tag && shortNames[s.position - 1].View() == name) return &s;
    }
  };
  auto insert = [&](uint32_t position, uint32_t tag) {
    size_t i = tag & mask;
    while (slots[i].position != 0) i = (i + 1) & mask;
    slots[i] = {tag, position + 1};
  };
  auto give = [&](size_t position, std::string_view name) {
    std::memcpy(shortNames[position].text, name.data(), name.size());
    shortNames[position].length = uint8_t(name.size());
  };
  auto hash = [&](std::string_view name) { return uint32_t(NameHash(name, key)); };

  // Valid names first: of the host names that upper-case to the same short
  // name, the byte-smallest keeps it.
  struct Pending {
    std::string_view host;
    uint32_t position;
  };
  std::vector<Pending> needAlias;
  std::vector<std::pair<uint32_t, uint32_t>> twice;  // a position and one of the same name before it
  for (size_t k = 0; k < count; ++k) {
    const std::string_view host = hostNames[k];
    char upper[kMaxShortName];
    if (!OwnShortName(host, upper)) {
      needAlias.push_back({host, uint32_t(k)});
      continue;
    }
    const std::string_view upperName(upper, host.size());
    const uint32_t tag = hash(upperName);
    Slot* holder = find(upperName, tag);
    if (!holder) {
      give(k, upperName);
      insert(uint32_t(k), tag);
      continue;
    }
    const uint32_t held = holder->position - 1;
    if (host == hostNames[held]) {
      twice.push_back({uint32_t(k), held});
      continue;
    }
    if (host < hostNames[held]) {
      give(k, upperName);
      shortNames[held].length = 0;
      holder->position = uint32_t(k) + 1;
      needAlias.push_back({hostNames[held], held});
    } else {
      needAlias.push_back({host, uint32_t(k)});
    }
  }

  // Then aliases, in byte order of the host names.
  SortByName(needAlias);
  std::unordered_map<uint64_t, uint32_t, BasisHash> nextNumber{0, BasisHash{key}};
  uint64_t lastBasis = 0;
  uint32_t* lastNumber = nullptr;
  for (size_t i = 0; i < needAlias.size(); ++i) {
    const Pending& p = needAlias[i];
    if (i > 0 && p.host == needAlias[i - 1].host) {
      twice.push_back({p.position, needAlias[i - 1].position});
      continue;
    }
    const AliasBasis b = BasisOf(p.host);
    if (!lastNumber || b.key != lastBasis) {
      lastNumber = &nextNumber.try_emplace(b.key, 1).first->second;
      lastBasis = b.key;
    }
    uint32_t& n = *lastNumber;
    char alias[kMaxAlias];
    for (;; ++n) {
      const std::string_view name(alias, AliasText(b, n, alias));
      const uint32_t tag = hash(name);
      if (find(name, tag)) continue;
      ++n;
      give(p.position, name);
      insert(p.position, tag);
      break;
    }
  }
  // A name listed twice has the short name of its first.
  for (auto [position, same] : twice) shortNames[position] = shortNames[same];
}

void ShortNames::Add(const std::vector<std::string_view>& hostNames) {
  std::vector<const std::string*> unused;
  Add(hostNames, unused);
}

void ShortNames::Add(const std::vector<std::string_view>& hostNames, std::vector<const std::string*>& shortNames) {
  const size_t count = hostNames.size();
  shortNames.assign(count, nullptr);
  const uint32_t batchStart = uint32_t(entries_.size());
  // The host names that claim their own upper-cased name, by entry from
  // batchStart on; their entries get the host name once every claim is in.
  struct Claim {
    std::string_view host;
    uint32_t hash;
    uint32_t position;  // in hostNames
  };
  std::vector<Claim> claims;
  struct Pending {
    std::string_view host;
    uint32_t hash;
    uint32_t position;
  };
  std::vector<Pending> needAlias;
  // Room for a folder of this size; a listing that repeats known names
  // needs none more.
  byShort_.Reserve(std::max(entries_.size(), count));
  byHost_.Reserve(std::max(entries_.size(), count));
  claims.reserve(count);

  // Valid names first: of the new host names that upper-case to the same
  // free short name, the byte-smallest keeps it.
  for (size_t k = 0; k < count; ++k) {
    std::string_view host = hostNames[k];
    uint32_t hash = Hash(host);
    uint32_t position = uint32_t(k);
    // Only names of earlier listings are in byHost_ yet.
    if (int64_t known = batchStart == 0 ? -1 : byHost_.Find(entries_, host, hash); known >= 0) {
      shortNames[k] = &entries_[size_t(known)]->shortName;
      continue;
    }
    char upper[kMaxShortName];
    if (!OwnShortName(host, upper)) {
      needAlias.push_back({host, hash, position});
      continue;
    }
    std::string_view upperName(upper, host.size());
    const uint32_t upperHash = Hash(upperName);
    int64_t holder = byShort_.Find(entries_, upperName, upperHash);
    if (holder < 0) {
      uint32_t e = NewEntry({}, upperName, count - k + needAlias.size());
      byShort_.Insert(e, upperHash);
      claims.push_back({host, hash, position});
      continue;
    }
    if (holder < int64_t(batchStart)) {  // taken before this listing
      needAlias.push_back({host, hash, position});
      continue;
    }
    Claim& claim = claims[size_t(holder) - batchStart];
    if (host == claim.host) continue;  // listed twice
    if (host < claim.host) {
      std::swap(host, claim.host);
      std::swap(hash, claim.hash);
      std::swap(position, claim.position);
    }
    needAlias.push_back({host, hash, position});
  }
  byHost_.Reserve(entries_.size() + needAlias.size());
  for (size_t i = 0; i < claims.size(); ++i) {
    entries_[batchStart + i]->host = text_.Store(claims[i].host);
    byHost_.Insert(uint32_t(batchStart + i), claims[i].hash);
    shortNames[claims[i].position] = &entries_[batchStart + i]->shortName;
  }

  // Then aliases, in byte order of the host names.
  SortByName(needAlias);
  byShort_.Reserve(entries_.size() + needAlias.size());
  for (size_t i = 0; i < needAlias.size(); ++i) {
    const Pending& p = needAlias[i];
    // No name here is known yet: names of earlier listings and the names
    // that keep their own were passed over above, and a name that lost its
    // own to a case twin differs from the twin.
    if (i > 0 && p.host == needAlias[i - 1].host) continue;  // listed twice
    char alias[kMaxAlias];
    uint32_t aliasHash;
    std::string_view aliasName(alias, MakeAlias(p.host, alias, aliasHash));
    uint32_t e = NewEntry(p.host, aliasName, needAlias.size() - i);
    byShort_.Insert(e, aliasHash);
    byHost_.Insert(e, p.hash);
    shortNames[p.position] = &entries_[e]->shortName;
  }

  // Names listed twice were passed over above.
  for (size_t k = 0; k < count; ++k) {
    if (shortNames[k]) continue;
    int64_t i = byHost_.Find(entries_, hostNames[k], Hash(hostNames[k]));
    shortNames[k] = &entries_[size_t(i)]->shortName;
  }
}

}  // namespace volumes
