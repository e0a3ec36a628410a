#include "machine/dos.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "machine/pc.h"
#include "volumes/short_names.h"

namespace machine {
namespace {

constexpr size_t kMaxPath = 127;  // an ASCIIZ path of DOS: 128 bytes

uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// The 11-byte directory form of an 8.3 name ("." and ".." keep their dots).
std::array<char, 11> FcbName(std::string_view name) {
  std::array<char, 11> out;
  out.fill(' ');
  if (name == "." || name == "..") {
    std::copy(name.begin(), name.end(), out.begin());
    return out;
  }
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  for (size_t i = 0; i < base.size() && i < 8; ++i) out[i] = char(Upper(uint8_t(base[i])));
  if (dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot + 1);
    for (size_t i = 0; i < ext.size() && i < 3; ++i) out[8 + i] = char(Upper(uint8_t(ext[i])));
  }
  return out;
}

// The DOS attribute rule: the label only to a search that asks for it (and
// a search for exactly the label finds nothing else); hidden, system and
// directory entries only when their bits are all in the search attribute.
bool Wanted(uint8_t entry, uint8_t search) {
  if (entry & volumes::kAttrLabel) return (search & volumes::kAttrLabel) != 0;
  if (search == volumes::kAttrLabel) return false;
  return (entry & (volumes::kAttrHidden | volumes::kAttrSystem | volumes::kAttrDirectory) & ~search) == 0;
}

ExtendedError Describe(uint16_t error) {
  // class, suggested action, locus (RBIL's tables, the entries that occur here)
  switch (error) {
    case volumes::kDosFileNotFound:
    case volumes::kDosPathNotFound:
    case volumes::kDosNoMoreFiles:
      return {error, 8, 3, 2};
    case volumes::kDosAccessDenied:
      return {error, 3, 3, 2};
    case volumes::kDosTooManyOpenFiles:
      return {error, 1, 4, 1};
    case volumes::kDosInvalidDrive:
      return {error, 8, 3, 2};
    default:
      return {error, 7, 4, 1};
  }
}

}  // namespace

std::array<char, 11> FcbPattern(std::string_view pattern) {
  std::array<char, 11> out;
  out.fill(' ');
  size_t dot = pattern.find('.');
  auto part = [&](std::string_view text, size_t at, size_t width) {
    for (size_t i = 0; i < text.size() && i < width; ++i) {
      if (text[i] == '*') {
        std::fill(out.begin() + long(at + i), out.begin() + long(at + width), '?');
        return;
      }
      out[at + i] = char(Upper(uint8_t(text[i])));
    }
  };
  part(pattern.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) part(pattern.substr(dot + 1), 8, 3);
  return out;
}

namespace {

// Whether the pattern is "*.*" (all '?'), the usual search, which matches
// every name.
bool MatchesEverything(const char* pattern) {
  uint64_t head;
  std::memcpy(&head, pattern, 8);
  return head == 0x3F3F3F3F3F3F3F3Full && pattern[8] == '?' && pattern[9] == '?' && pattern[10] == '?';
}

// MatchesFcbPattern for a pattern that is not "*.*"; anyName: its name part
// is all '?' ("*.EXT").
inline bool MatchesSome(std::string_view name, const char* pattern, bool anyName) {
  if (name == "." || name == "..") {
    std::array<char, 11> n = FcbName(name);
    for (size_t i = 0; i < 11; ++i)
      if (pattern[i] != '?' && pattern[i] != n[i]) return false;
    return true;
  }
  // The name's directory form, one character at a time as FcbName makes it:
  // up to 8 of the name part blank-padded, then up to 3 after the first dot.
  const size_t n = name.size();
  size_t i = 0;
  if (anyName) {
    // "*.EXT", the usual search: the name part matches whatever it is.
    i = std::min(name.find('.'), n);
  } else {
    for (size_t k = 0; k < 8; ++k) {
      char c = ' ';
      if (i < n && name[i] != '.') c = char(Upper(uint8_t(name[i++])));
      if (pattern[k] != '?' && pattern[k] != c) return false;
    }
  }
  while (i < n && name[i] != '.') ++i;
  if (i < n) ++i;
  for (size_t k = 8; k < 11; ++k) {
    char c = i < n ? char(Upper(uint8_t(name[i++]))) : ' ';
    if (pattern[k] != '?' && pattern[k] != c) return false;
  }
  return true;
}

bool AnyName(const char* pattern) {
  uint64_t head;
  std::memcpy(&head, pattern, 8);
  return head == 0x3F3F3F3F3F3F3F3Full;
}

bool IsDotName(std::string_view name) { return name.size() <= 2 && (name == "." || name == ".."); }

// A name of at most 12 characters as two words, its first 8 characters and
// the next 4, lowest byte first; the places past its size hold zero.
struct NameWords {
  uint64_t head = 0;
  uint32_t tail = 0;
};

// text: 12 readable bytes, of which the first size are the name's.
[[gnu::always_inline]] inline NameWords Words(const char* text, size_t size) {
  NameWords w;
  std::memcpy(&w.head, text, 8);
  std::memcpy(&w.tail, text + 8, 4);
  if (size < 8) {
    w.head &= (uint64_t(1) << (8 * size)) - 1;
    w.tail = 0;
  } else if (size < 12) {
    w.tail &= (uint32_t(1) << (8 * (size - 8))) - 1;
  }
  return w;
}

// The place of the first dot of the name, else its size. A byte whose
// value is '.' becomes zero and the first zero byte is found as in a string
// search by words; the places past the size hold zero, never a dot.
[[gnu::always_inline]] inline size_t DotAt(const NameWords& w, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull, kDots = 0x2E * kOnes;
  const uint64_t head = w.head ^ kDots;
  if (const uint64_t z = (head - kOnes) & ~head & kHighs) return size_t(std::countr_zero(z)) / 8;
  const uint32_t tail = w.tail ^ uint32_t(kDots);
  if (const uint32_t z = (tail - uint32_t(kOnes)) & ~tail & uint32_t(kHighs))
    return 8 + size_t(std::countr_zero(z)) / 8;
  return size;
}

// The extension part of the name's directory form (up to 3 characters after
// its first dot, blank-padded, in capitals) as 3 bytes, lowest first.
[[gnu::always_inline]] inline uint32_t ExtensionForm(const NameWords& w, size_t size) {
  const size_t dot = DotAt(w, size);
  const size_t from = dot < size ? dot + 1 : size;
  uint64_t at = w.head;
  if (from >= 8) {
    at = uint64_t(w.tail) >> (8 * (from - 8));
  } else if (from > 0) {
    at = (w.head >> (8 * from)) | (uint64_t(w.tail) << (64 - 8 * from));
  }
  uint32_t ext = uint32_t(at) & 0xFFFFFF;
  const size_t kept = std::min<size_t>(3, size - from);
  ext |= 0x202020u & ~((uint32_t(1) << (8 * kept)) - 1);
  // Capitals: the bytes 'a'..'z' less 32. A byte's high bit says whether
  // its low seven bits are 61h or more, and 7Bh or more, with no carry out.
  const uint32_t low = ext & 0x7F7F7F7Fu;
  const uint32_t lower = (low + 0x1F1F1F1Fu) & ~(low + 0x05050505u) & ~ext & 0x80808080u;
  return ext - (lower >> 2);
}

// The extension of a "*.EXT" template (its places 8 to 10) as 3 bytes, and
// a mask of the places that are not '?'.
struct ExtensionTemplate {
  uint32_t form = 0;
  uint32_t care = 0;
};

ExtensionTemplate ExtensionOf(const char* pattern) {
  ExtensionTemplate t;
  for (size_t k = 0; k < 3; ++k) {
    t.form |= uint32_t(uint8_t(pattern[8 + k])) << (8 * k);
    if (pattern[8 + k] != '?') t.care |= 0xFFu << (8 * k);
  }
  return t;
}

// MatchesSome for a "*.EXT" template, a name of at most 12 characters that
// is neither "." nor "..": its extension's places compared at once.
[[gnu::always_inline]] inline bool ExtensionMatches(const NameWords& w, size_t size, const ExtensionTemplate& t) {
  return ((ExtensionForm(w, size) ^ t.form) & t.care) == 0;
}

}  // namespace

bool MatchesFcbPattern(std::string_view name, const std::array<char, 11>& pattern) {
  if (MatchesEverything(pattern.data())) return true;
  const bool anyName = AnyName(pattern.data());
  if (anyName && name.size() <= 12 && !IsDotName(name)) {
    char text[12] = {};
    std::copy(name.begin(), name.end(), text);
    return ExtensionMatches(Words(text, name.size()), name.size(), ExtensionOf(pattern.data()));
  }
  return MatchesSome(name, pattern.data(), anyName);
}

Dos::Dos(Pc& pc) : pc_(pc) {}

void Dos::Boot() {
  // The PC's own handler answers fail: a program that installed none gets
  // its call failed and is never stopped by a prompt.
  FarPtr handler = pc_.InstallRoutine([](Regs& r) { r.SetAl(3); });
  SetVector(kCriticalErrorVector, handler);
}

void Dos::Mount(char letter, std::unique_ptr<volumes::Volume> volume) {
  letter = char(Upper(uint8_t(letter)));
  if (letter < 'A' || letter > 'Z') return;
  drives_[size_t(letter - 'A')] = std::move(volume);
  if (drives_[2]) {
    current_ = 2;
  } else {
    auto first = std::find_if(drives_.begin(), drives_.end(), [](const auto& v) { return v != nullptr; });
    current_ = first == drives_.end() ? 0 : uint8_t(first - drives_.begin());
  }
}

volumes::Volume* Dos::VolumeOf(uint8_t drive) const { return drive < drives_.size() ? drives_[drive].get() : nullptr; }

uint16_t Dos::Fail(uint16_t error) {
  extended_ = Describe(error);
  return error;
}

template <typename Fn>
uint16_t Dos::Access(uint8_t drive, Fn&& access) {
  for (int attempt = 0;; ++attempt) {
    volumes::VolumeStatus s = access();
    if (s.IsOk()) return 0;
    if (s.kind == volumes::VolumeStatus::Kind::kDosError) return Fail(s.code);
    // A device failure: DOS records the extended error (19 + the critical
    // code unless the device said more) and asks the handler in vector 24h.
    // Codes past 12 are no device's: they count as general failure (31),
    // never as the sharing violation that 19 + 13 would be.
    extended_ = {uint16_t(s.extended ? s.extended : 19 + std::min<uint16_t>(s.code, 12)), 11, 4, 2};
    Regs r;
    r.SetAh(0x38);  // disk error, read, fail/retry/ignore allowed
    r.SetAl(drive);
    r.di = s.code;
    uint8_t action = 3;
    if (pc_.CallFar(GetVector(kCriticalErrorVector), r)) action = r.Al();
    if (action == 1 && attempt < kMaxRetries) continue;
    return volumes::kDosFailOnCritical;
  }
}

uint16_t Dos::ParsePath(std::string_view path, ParsedPath& out) const {
  out = {};
  if (path.size() > kMaxPath) return volumes::kDosPathNotFound;
  out.drive = current_;
  if (path.size() >= 2 && path[1] == ':') {
    uint8_t letter = Upper(uint8_t(path[0]));
    if (letter < 'A' || letter > 'Z') return volumes::kDosInvalidDrive;
    out.drive = uint8_t(letter - 'A');
    path.remove_prefix(2);
  }
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) path.remove_prefix(1);
  std::vector<std::string> parts;
  size_t i = 0;
  for (;;) {
    size_t j = path.find_first_of("\\/", i);
    std::string part =
        volumes::UpperAscii(path.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) {
      out.name = std::move(part);
      break;
    }
    if (part.empty()) {
      // "C:\DIR\\*.GIF": a doubled backslash counts as one, as the
      // DOS path canonicaliser treats it.
    } else if (part == "..") {
      if (out.folder.empty()) return volumes::kDosPathNotFound;
      out.folder.pop_back();
    } else if (part != ".") {
      out.folder.push_back(std::move(part));
    }
    i = j + 1;
  }
  size_t folderLength = 0;
  for (const std::string& p : out.folder) folderLength += p.size() + 1;
  if (folderLength > volumes::kMaxDosFolderPath) return volumes::kDosPathNotFound;
  return 0;
}

std::string Dos::ReadString(FarPtr p, size_t max) const {
  std::string s;
  for (uint16_t off = p.offset; s.size() < max; ++off) {
    char c = char(pc_.memory.Read8(p.segment, off));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

uint8_t Dos::SelectDrive(uint8_t drive) {
  if (VolumeOf(drive)) current_ = drive;
  // DOS answers LASTDRIVE: at least 5, else one past the last drive.
  int last = 0;
  for (int d = 0; d < 26; ++d)
    if (drives_[size_t(d)]) last = d + 1;
  return uint8_t(std::max(5, last));
}

DosAnswer Dos::CurrentDirectory(uint8_t drive, FarPtr buffer) {
  pc_.Service();
  uint8_t d = drive == 0 ? current_ : uint8_t(drive - 1);
  volumes::Volume* v = VolumeOf(d);
  if (!v) return {true, Fail(volumes::kDosInvalidDrive)};
  if (uint16_t e = Access(d, [&] { return v->Probe(); })) return {true, e};
  pc_.memory.Fill(buffer.segment, buffer.offset, 0, 64);  // every current directory is the root
  return {false, 0x0100};
}

void Dos::Release(Search& search) {
  search.stamp = 0;
  search.entries.reset();
  search.first = nullptr;
  search.count = 0;
}

// Inline: a walk calls it once a step, through find next.
[[gnu::always_inline]] inline bool Dos::Next(Search& search, uint8_t* area) {
  // The words of the find area are its bytes lowest first, as memory keeps them.
  const char* pattern = reinterpret_cast<const char*>(area + find_area::kTemplate);
  const uint8_t attributes = area[find_area::kSearchAttr];
  uint32_t index;
  std::memcpy(&index, area + find_area::kIndex, 4);
  const bool everything = MatchesEverything(pattern), anyName = AnyName(pattern);
  const ExtensionTemplate extension = anyName && !everything ? ExtensionOf(pattern) : ExtensionTemplate{};
  // A name keeps its characters in place in kMax bytes: read as words,
  // with the places past its size masked.
  static_assert(volumes::DosName::kMax == 12);
  for (; index < search.count; ++index) {
    const volumes::DirEntry& e = search.first[index];
    if (!Wanted(e.attributes, attributes)) continue;
    const size_t size = e.name.Size();
    const NameWords name = Words(e.name.View().data(), size);
    // "." and ".." (and any short name that starts with a dot) by the
    // general match, which knows their directory form.
    if (!everything && !(anyName && (size > 2 || uint8_t(name.head) != '.') ? ExtensionMatches(name, size, extension)
                                                                            : MatchesSome(e.name, pattern, anyName)))
      continue;
    index += 1;
    std::memcpy(area + find_area::kIndex, &index, 4);
    // The entry found, from its attribute to its name: time and date zero,
    // the size, the name and zero bytes to the end.
    static_assert(find_area::kTime == find_area::kAttribute + 1 && find_area::kDate == find_area::kTime + 2 &&
                  find_area::kSize == find_area::kDate + 2 && find_area::kName == find_area::kSize + 4 &&
                  find_area::kLength == find_area::kName + 13);
    area[find_area::kAttribute] = e.attributes;
    std::memset(area + find_area::kTime, 0, 4);
    std::memcpy(area + find_area::kSize, &e.size, 4);
    std::memcpy(area + find_area::kName, &name.head, 8);
    std::memcpy(area + find_area::kName + 8, &name.tail, 4);
    area[find_area::kName + 12] = 0;
    return true;
  }
  std::memcpy(area + find_area::kIndex, &index, 4);
  Release(search);
  return false;
}

[[gnu::always_inline]] inline uint8_t* Dos::FindArea(FindAreaCopy& copy) {
  Memory& m = pc_.memory;
  if (uint8_t* area = m.Run(dta_.segment, dta_.offset, find_area::kLength)) return area;
  m.ReadBlock(dta_.segment, dta_.offset, copy.data(), copy.size());
  return copy.data();
}

void Dos::PutBack(const FindAreaCopy& copy) {
  // What was written lands where DOS would have stored each byte; what
  // was left as it was is put back as it was.
  pc_.memory.WriteBlock(dta_.segment, dta_.offset, copy.data(), copy.size());
}

DosAnswer Dos::FindFirst(FarPtr spec, uint16_t attributes) {
  pc_.Service();
  ParsedPath p;
  if (uint16_t e = ParsePath(ReadString(spec, kMaxPath + 1), p)) {
    return {true, Fail(e == volumes::kDosInvalidDrive ? volumes::kDosPathNotFound : e)};
  }
  volumes::Volume* v = VolumeOf(p.drive);
  if (!v || p.name.empty()) return {true, Fail(volumes::kDosPathNotFound)};
  // A free slot, else the oldest in turn: DOS keeps no end to a search.
  auto free = std::find_if(searches_.begin(), searches_.end(), [](const Search& s) { return s.stamp == 0; });
  uint16_t slot = free != searches_.end() ? uint16_t(free - searches_.begin()) : nextSlot_;
  nextSlot_ = uint16_t((slot + 1) % searches_.size());
  Search& s = searches_[slot];
  Release(s);
  if (uint16_t e = Access(p.drive, [&] { return v->List(p.folder, s.entries); })) {
    Release(s);
    return {true, e};
  }
  if (attributes & volumes::kAttrDirectory) v->ReadAhead(p.folder);
  if (p.folder.empty() && (attributes & volumes::kAttrLabel)) {
    std::string label;
    if (uint16_t e = Access(p.drive, [&] { return v->Label(label); })) {
      Release(s);
      return {true, e};
    }
    if (!label.empty()) {
      std::string base = label.substr(0, 8), ext = label.substr(8);
      base.erase(base.find_last_not_of(' ') + 1);
      ext.erase(ext.find_last_not_of(' ') + 1);
      auto withLabel = std::make_shared<std::vector<volumes::DirEntry>>();
      withLabel->reserve(s.entries->size() + 1);
      withLabel->push_back({ext.empty() ? base : base + "." + ext, volumes::kAttrLabel, 0});
      withLabel->insert(withLabel->end(), s.entries->begin(), s.entries->end());
      s.entries = std::move(withLabel);
    }
  }
  if (s.entries) {
    s.first = s.entries->data();
    s.count = s.entries->size();
  }
  s.stamp = nextStamp_;
  nextStamp_ = uint16_t(nextStamp_ == 0xFFFF ? 1 : nextStamp_ + 1);
  s.drive = p.drive;
  Memory& m = pc_.memory;
  m.Fill(dta_.segment, dta_.offset, 0, find_area::kLength);
  m.Write8(dta_.segment, uint16_t(dta_.offset + find_area::kDrive), uint8_t(p.drive + 1));
  m.WriteBlock(dta_.segment, uint16_t(dta_.offset + find_area::kTemplate), FcbPattern(p.name).data(), 11);
  m.Write8(dta_.segment, uint16_t(dta_.offset + find_area::kSearchAttr), uint8_t(attributes));
  m.Write16(dta_.segment, uint16_t(dta_.offset + find_area::kSlot), slot);
  m.Write32(dta_.segment, uint16_t(dta_.offset + find_area::kIndex), 0);
  m.Write16(dta_.segment, uint16_t(dta_.offset + find_area::kStamp), s.stamp);
  FindAreaCopy copy;
  uint8_t* area = FindArea(copy);
  const bool found = Next(s, area);
  if (area == copy.data()) PutBack(copy);
  if (found) return {false, 0};
  bool wildcard = p.name.find_first_of("*?") != std::string::npos;
  return {true, Fail(wildcard ? volumes::kDosNoMoreFiles : volumes::kDosFileNotFound)};
}

// Inline in Int21 too: a walk's every step.
[[gnu::always_inline]] inline bool Dos::FindNextIn(uint8_t* area) {
  uint16_t slot, stamp;
  std::memcpy(&slot, area + find_area::kSlot, 2);
  std::memcpy(&stamp, area + find_area::kStamp, 2);
  // A find area that no live search wrote (or one whose search was taken
  // over by later ones) has nothing more.
  if (slot >= searches_.size() || stamp == 0 || searches_[slot].stamp != stamp) return false;
  return Next(searches_[slot], area);
}

[[gnu::always_inline]] inline DosAnswer Dos::FindNextHere() {
  FindAreaCopy copy;
  uint8_t* area = FindArea(copy);
  const bool found = FindNextIn(area);
  if (area == copy.data()) PutBack(copy);
  if (found) return {false, 0};
  return {true, Fail(volumes::kDosNoMoreFiles)};
}

DosAnswer Dos::FindNext() { return FindNextHere(); }

uint8_t Dos::FindFirstFcb(FarPtr fcb) {
  pc_.Service();
  Memory& m = pc_.memory;
  uint8_t attributes = 0;
  uint16_t at = fcb.offset;
  if (m.Read8(fcb.segment, at) == 0xFF) {
    attributes = m.Read8(fcb.segment, uint16_t(at + 6));
    at = uint16_t(at + 7);
  }
  uint8_t driveByte = m.Read8(fcb.segment, at);
  std::array<char, 11> pattern;
  m.ReadBlock(fcb.segment, uint16_t(at + 1), pattern.data(), 11);
  // Only the label is ever searched for by FCB.
  if (!(attributes & volumes::kAttrLabel)) {
    Fail(volumes::kDosNoMoreFiles);
    return 0xFF;
  }
  uint8_t d = driveByte == 0 ? current_ : uint8_t(driveByte - 1);
  volumes::Volume* v = VolumeOf(d);
  if (!v) {
    Fail(volumes::kDosInvalidDrive);
    return 0xFF;
  }
  std::string label;
  if (Access(d, [&] { return v->Label(label); })) return 0xFF;
  bool match = label.size() == 11;
  for (size_t i = 0; match && i < 11; ++i) match = pattern[i] == '?' || Upper(uint8_t(pattern[i])) == uint8_t(label[i]);
  if (!match) {
    Fail(volumes::kDosNoMoreFiles);
    return 0xFF;
  }
  // The entry as an extended FCB: header, drive, then the directory entry
  // (name 11, attribute, the rest zero).
  m.Fill(dta_.segment, dta_.offset, 0, 40);
  m.Write8(dta_.segment, dta_.offset, 0xFF);
  m.Write8(dta_.segment, uint16_t(dta_.offset + 6), volumes::kAttrLabel);
  m.Write8(dta_.segment, uint16_t(dta_.offset + 7), uint8_t(d + 1));
  m.WriteBlock(dta_.segment, uint16_t(dta_.offset + 8), label.data(), 11);
  m.Write8(dta_.segment, uint16_t(dta_.offset + 19), volumes::kAttrLabel);
  return 0;
}

FarPtr Dos::GetVector(uint8_t n) const { return machine::GetVector(pc_.memory, n); }
void Dos::SetVector(uint8_t n, FarPtr p) { machine::SetVector(pc_.memory, n, p); }

uint16_t Dos::Version() const { return pc_.dosVersion; }

void Dos::Int21(Regs& r) {
  auto answer = [&](DosAnswer a) {
    r.carry = a.carry;
    r.ax = a.ax;
  };
  switch (r.Ah()) {
    case 0x0E:
      r.SetAl(SelectDrive(uint8_t(r.dx)));
      break;
    case 0x11:
      r.SetAl(FindFirstFcb({r.ds, r.dx}));
      break;
    case 0x19:
      r.SetAl(CurrentDrive());
      break;
    case 0x1A:
      SetDta({r.ds, r.dx});
      break;
    case 0x25:
      SetVector(r.Al(), {r.ds, r.dx});
      break;
    case 0x2F:
      r.es = dta_.segment;
      r.bx = dta_.offset;
      break;
    case 0x30:
      r.ax = Version();
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x35: {
      FarPtr p = GetVector(r.Al());
      r.es = p.segment;
      r.bx = p.offset;
      break;
    }
    case 0x47:
      answer(CurrentDirectory(uint8_t(r.dx), {r.ds, r.si}));
      break;
    case 0x4E:
      answer(FindFirst({r.ds, r.dx}, r.cx));
      break;
    case 0x4F:
      answer(FindNextHere());
      break;
    case 0x59: {
      ExtendedError e = GetExtendedError();
      r.ax = e.code;
      r.bx = uint16_t(e.errorClass << 8 | e.action);
      r.cx = uint16_t((r.cx & 0x00FF) | e.locus << 8);
      break;
    }
    default:
      answer({true, Fail(1)});
  }
}

uint16_t Dos::Open(std::string_view name, uint16_t& handle) {
  handle = 0;
  pc_.Service();
  ParsedPath p;
  if (uint16_t e = ParsePath(name, p)) return Fail(e);
  volumes::Volume* v = VolumeOf(p.drive);
  if (!v) return Fail(volumes::kDosInvalidDrive);
  if (p.name.empty()) return Fail(volumes::kDosPathNotFound);
  if (p.name.find_first_of("*?") != std::string::npos) return Fail(volumes::kDosFileNotFound);
  auto free = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return !f.file; });
  if (free == files_.end()) return Fail(volumes::kDosTooManyOpenFiles);
  std::unique_ptr<volumes::VolumeFile> file;
  if (uint16_t e = Access(p.drive, [&] { return v->Open(p.folder, p.name, file); })) return e;
  *free = {std::move(file), p.drive, 0};
  handle = uint16_t(5 + (free - files_.begin()));  // 0..4 are the standard handles
  return 0;
}

uint16_t Dos::Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  got = 0;
  size_t i = size_t(handle) - 5;
  if (handle < 5 || i >= files_.size() || !files_[i].file) return Fail(volumes::kDosInvalidHandle);
  OpenFile& f = files_[i];
  if (uint16_t e = Access(f.drive, [&] { return f.file->ReadAt(f.position, buffer, count, got); })) {
    got = 0;
    return e;
  }
  f.position += got;
  return 0;
}

uint16_t Dos::Seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position) {
  size_t i = size_t(handle) - 5;
  if (handle < 5 || i >= files_.size() || !files_[i].file) return Fail(volumes::kDosInvalidHandle);
  OpenFile& f = files_[i];
  int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(f.position) : whence == 2 ? int64_t(f.file->Size()) : -1;
  if (base < 0) return Fail(1);  // invalid function
  int64_t target = base + offset;
  if (target < 0 || target > int64_t(UINT32_MAX)) return Fail(131);  // negative seek
  f.position = uint32_t(target);
  position = f.position;
  return 0;
}

uint16_t Dos::Close(uint16_t handle) {
  size_t i = size_t(handle) - 5;
  if (handle < 5 || i >= files_.size() || !files_[i].file) return Fail(volumes::kDosInvalidHandle);
  files_[i] = {};
  return 0;
}

}  // namespace machine
