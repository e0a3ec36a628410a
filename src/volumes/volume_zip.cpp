#include "volumes/volume_zip.h"

#include <dlfcn.h>
#include <iconv.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace volumes {

bool IsUtf8(std::string_view s) {
  // ASCII, most names, eight bytes at a time.
  size_t i = 0;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (uint64_t w; i + 8 <= s.size(); i += 8) {
    std::memcpy(&w, s.data() + i, 8);
    if (w & kHighBits) break;
  }
  if (i + 8 > s.size() && s.size() >= 8) {
    // The last few bytes in one word, with some already checked.
    uint64_t w;
    std::memcpy(&w, s.data() + s.size() - 8, 8);
    if (!(w & kHighBits)) return true;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// A name in the code page of the PC that made the archive (old DOS tools
// store names in code page 437 and say nothing of it), as UTF-8.
std::string FromCp437(std::string_view s) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == iconv_t(-1)) return std::string(s);
  std::string in(s), out(s.size() * 4, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size(), room = out.size();
  size_t r = iconv(cd, &from, &left, &to, &room);
  iconv_close(cd);
  if (r == size_t(-1)) return std::string(s);
  out.resize(out.size() - room);
  return out;
}

namespace {

// zlib's inflate, opened the first time an entry is inflated as a stream
// (one too big to decode whole, or a damaged one): most runs never need it,
// and a library mapped at start costs every start. Members nullptr when the
// library or one of its functions is missing.
struct Zlib {
  decltype(&::inflateInit2_) init = nullptr;
  decltype(&::inflate) inflate = nullptr;
  decltype(&::inflateEnd) end = nullptr;
};

const Zlib& LoadZlib() {
  static const Zlib kZlib = [] {
    void* library = dlopen(PICBROWSE_ZLIB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return Zlib{};
    Zlib z;
    z.init = reinterpret_cast<decltype(z.init)>(dlsym(library, "inflateInit2_"));
    z.inflate = reinterpret_cast<decltype(z.inflate)>(dlsym(library, "inflate"));
    z.end = reinterpret_cast<decltype(z.end)>(dlsym(library, "inflateEnd"));
    return z.init && z.inflate && z.end ? z : Zlib{};
  }();
  return kZlib;
}

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }
uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

// A ZIP entry stored or deflated, read from its local header on: the
// compressed data through a Window (a small entry costs one read of its
// size), inflated by zlib, its CRC checked at the end. A deflated entry of
// up to kWhole bytes is decoded whole at its first read by libdeflate (in
// about half zlib's time), once its length and CRC prove it whole; any
// other, a damaged one too, goes the stream's way, which gives what it
// holds up to the damage.
class ZipInflater final : public EntryData {
 public:
  static std::unique_ptr<ZipInflater> Open(std::shared_ptr<ImageFile> file, const ZipRecord& r) {
    unsigned char h[30];
    if (!file->ReadAll(r.local, h, sizeof h) || std::memcmp(h, "PK\3\4", 4) != 0) return nullptr;
    uint64_t data = r.local + 30 + Le16(h + 26) + Le16(h + 28);
    return std::unique_ptr<ZipInflater>(new ZipInflater(std::move(file), data, r));
  }
  ~ZipInflater() override {
    if (started_) LoadZlib().end(&z_);
  }

  ssize_t Data(void* buffer, size_t count) override {
    if (out_ == record_.size) return 0;
    auto* to = static_cast<unsigned char*>(buffer);
    count = size_t(std::min<uint64_t>(count, record_.size - out_));
    if (record_.method == 0) {
      if (!window_.Copy(*file_, data_ + in_, record_.packed - in_, to, count)) return -1;
      in_ += count;
      return Produced(to, count);
    }
    if (out_ == 0 && !started_ && !whole_) whole_ = DecodeWhole();
    if (whole_) {
      std::memcpy(to, whole_.get() + out_, count);
      out_ += count;
      return ssize_t(count);
    }
    if (!started_) {
      const Zlib& zlib = LoadZlib();
      z_ = z_stream{};
      if (!zlib.init || zlib.init(&z_, -MAX_WBITS, ZLIB_VERSION, int(sizeof z_)) != Z_OK) return -1;
      started_ = true;
    }
    z_.next_out = to;
    z_.avail_out = uInt(std::min<size_t>(count, UINT32_MAX));
    while (z_.avail_out > 0 && !ended_) {
      size_t n;
      const unsigned char* p = Input(n);
      if (!p || !Inflate(p, n)) return -1;
    }
    size_t got = size_t(z_.next_out - to);
    if (got == 0) return ended_ ? -1 : 0;  // ended before its recorded size
    return Produced(to, got);
  }

 private:
  ZipInflater(std::shared_ptr<ImageFile> file, uint64_t data, const ZipRecord& r)
      : file_(std::move(file)), data_(data), record_(r) {}

  static constexpr uint64_t kWhole = 4 << 20;
  // The whole of a small entry, or nullptr when it is not one or does not
  // prove whole.
  std::unique_ptr<unsigned char[]> DecodeWhole() const {
    if (record_.size == 0 || record_.size > kWhole || record_.packed > kWhole) return nullptr;
    const size_t packed = size_t(record_.packed), size = size_t(record_.size);
    auto in = std::make_unique_for_overwrite<unsigned char[]>(packed);
    if (!file_->ReadAll(data_, in.get(), packed)) return nullptr;
    auto out = std::make_unique_for_overwrite<unsigned char[]>(size);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return nullptr;
    size_t used = 0, made = 0;
    const libdeflate_result r = libdeflate_deflate_decompress_ex(d, in.get(), packed, out.get(), size, &used, &made);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS || made != size || libdeflate_crc32(0, out.get(), size) != record_.crc) return nullptr;
    return out;
  }

  // The compressed bytes from in_ on (none once they end).
  const unsigned char* Input(size_t& n) { return window_.At(*file_, data_ + in_, record_.packed - in_, n); }
  // One step of inflating: false on damage, or when nothing moved (the
  // compressed data ends early).
  bool Inflate(const unsigned char* p, size_t n) {
    z_.next_in = const_cast<Bytef*>(p);
    z_.avail_in = uInt(n);
    const uInt room = z_.avail_out;
    int r = LoadZlib().inflate(&z_, Z_NO_FLUSH);
    in_ += n - z_.avail_in;
    if (r == Z_STREAM_END) ended_ = true;
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return false;
    return ended_ || z_.avail_out != room || z_.avail_in != n;
  }
  // n bytes made; the last of them only once the data proves whole.
  ssize_t Produced(const unsigned char* p, size_t n) {
    crc_ = libdeflate_crc32(crc_, p, n);
    out_ += n;
    if (out_ == record_.size && (!EndsHere() || crc_ != record_.crc)) return -1;
    return ssize_t(n);
  }
  // The deflated data ends where the recorded size does.
  bool EndsHere() {
    unsigned char more;
    while (record_.method != 0 && !ended_) {
      size_t n;
      const unsigned char* p = Input(n);
      z_.next_out = &more;
      z_.avail_out = 1;
      if (!p || !Inflate(p, n) || z_.avail_out == 0) return false;
    }
    return true;
  }

  std::shared_ptr<ImageFile> file_;
  uint64_t data_;  // where the compressed data starts in the file
  ZipRecord record_;
  Window window_;
  uint64_t in_ = 0, out_ = 0;
  uint32_t crc_ = 0;
  z_stream z_{};
  bool started_ = false, ended_ = false;
  std::unique_ptr<unsigned char[]> whole_;
};

}  // namespace

namespace {

// The fixed part of a central directory record.
constexpr size_t kRecord = 46;

// Where the central directory lies, as its end record says.
struct DirectoryPlace {
  uint64_t offset = 0, size = 0, count = 0;
  uint64_t shift = 0;  // of data put before the archive (a self-extractor)
};

bool FindDirectory(const ImageFile& file, DirectoryPlace& place) {
  constexpr size_t kEnd = 22, kLocator = 20, kMaxComment = 65535, kShortTail = 1024;
  constexpr uint64_t kMaxDirectory = 64 << 20;
  const uint64_t size = file.Size();
  if (size < kEnd) return false;
  unsigned char head[4];
  if (!file.ReadAll(0, head, 4)) return false;
  // The end of central directory record, behind at most a comment: first
  // in the last kilobyte, where it stands unless the comment is long.
  const size_t whole = size_t(std::min<uint64_t>(size, kEnd + kMaxComment + kLocator));
  size_t tail = std::min(whole, kShortTail);
  std::unique_ptr<unsigned char[]> t;
  size_t at = 0;
  for (;;) {
    t = std::make_unique_for_overwrite<unsigned char[]>(tail);
    if (!file.ReadAll(size - tail, t.get(), tail)) return false;
    at = tail - kEnd + 1;
    do {
      --at;
    } while (at > 0 && std::memcmp(&t[at], "PK\5\6", 4) != 0);
    const bool found = std::memcmp(&t[at], "PK\5\6", 4) == 0;
    if ((found && at >= kLocator) || tail == whole) {
      if (!found) return false;
      break;
    }
    tail = whole;  // the same search over the whole of where it may stand
  }
  uint64_t record = size - tail + at;
  uint64_t count = Le16(&t[at + 10]), dirSize = Le32(&t[at + 12]), dirOffset = Le32(&t[at + 16]);
  if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
    // ZIP64: the locator before the record leads to the ZIP64 end record.
    unsigned char z[56];
    if (at < kLocator || std::memcmp(&t[at - kLocator], "PK\6\7", 4) != 0) return false;
    record = Le64(&t[at - kLocator + 8]);
    if (!file.ReadAll(record, z, sizeof z) || std::memcmp(z, "PK\6\6", 4) != 0) return false;
    count = Le64(z + 32), dirSize = Le64(z + 40), dirOffset = Le64(z + 48);
  }
  // Data put before the archive (a self-extractor) moves every offset.
  if (dirOffset + dirSize > record || dirSize > kMaxDirectory || count > dirSize / 46 + 1) return false;
  const uint64_t shift = record - (dirOffset + dirSize);
  // A file that begins as a ZIP does, or as a program; never one that ends
  // in a ZIP but begins as another kind (a tar whose last member is a ZIP).
  if (std::memcmp(head, "PK\3\4", 4) != 0 && std::memcmp(head, "PK\5\6", 4) != 0 &&
      (shift == 0 || (std::memcmp(head, "MZ", 2) != 0 && head[0] != 0x7F)))
    return false;
  place = {dirOffset + shift, dirSize, count, shift};
  return true;
}

// The central directory read a piece at a time into one buffer, which a
// record longer than it makes larger.
class DirectoryReader {
 public:
  DirectoryReader(const ImageFile& file, uint64_t start, uint64_t size) : file_(file), start_(start), size_(size) {}
  // The n bytes from the current position on; nullptr when the directory
  // ends before them or cannot be read.
  const unsigned char* Peek(size_t n) {
    if (n > size_ - done_) return nullptr;
    if (at_ + n > have_) {
      const size_t kept = have_ - at_;
      if (n > room_) {
        const size_t room = std::max(n, room_ * 2);
        auto bigger = std::make_unique_for_overwrite<unsigned char[]>(room);
        if (kept) std::memcpy(bigger.get(), buffer_.get() + at_, kept);
        buffer_ = std::move(bigger);
        room_ = room;
      } else if (kept) {
        std::memmove(buffer_.get(), buffer_.get() + at_, kept);
      }
      at_ = 0;
      have_ = kept;
      const size_t more = size_t(std::min<uint64_t>(room_ - have_, size_ - done_ - have_));
      if (!file_.ReadAll(start_ + done_ + have_, buffer_.get() + have_, more)) return nullptr;
      have_ += more;
    }
    return buffer_.get() + at_;
  }
  void Skip(size_t n) {
    at_ += n;
    done_ += n;
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  const ImageFile& file_;
  const uint64_t start_, size_;
  uint64_t done_ = 0;  // bytes of the directory gone past
  std::unique_ptr<unsigned char[]> buffer_ = std::make_unique_for_overwrite<unsigned char[]>(kPiece);
  size_t room_ = kPiece;
  size_t at_ = 0, have_ = 0;  // the current position and the end of what was read, in buffer_
};

// The central directory record at d, whose kRecord + name + extra bytes
// stand there (its comment need not), into r but for its path. With path,
// its path as UTF-8 too: a view of the record's own bytes where they are
// UTF-8 already (most names: no copy of each), else converted into r.path.
void ParseRecord(const unsigned char* d, uint64_t shift, ZipRecord& r, std::string_view* path = nullptr) {
  const size_t name = Le16(d + 28), extra = Le16(d + 30);
  const uint16_t flags = Le16(d + 8);
  r.method = Le16(d + 10);
  r.crc = Le32(d + 16);
  r.packed = Le32(d + 20);
  r.size = Le32(d + 24);
  r.local = Le32(d + 42);
  r.encrypted = flags & 1;
  const std::string_view raw(reinterpret_cast<const char*>(d + kRecord), name);
  std::string_view unicode;
  for (size_t e = kRecord + name; e + 4 <= kRecord + name + extra;) {
    const size_t id = Le16(d + e), length = Le16(d + e + 2);
    if (e + 4 + length > kRecord + name + extra) break;
    const unsigned char* f = d + e + 4;
    if (id == 1) {
      // ZIP64: in order, whichever of the sizes and the offset are too
      // big for their own fields.
      size_t k = 0;
      for (uint64_t* field : {&r.size, &r.packed, &r.local})
        if (*field == 0xFFFFFFFF && k + 8 <= length) *field = Le64(f + k), k += 8;
    } else if (path && id == 0x7075 && length >= 5 && f[0] == 1 &&
               Le32(f + 1) == libdeflate_crc32(0, d + kRecord, name)) {
      // Info-ZIP's Unicode path: the name as UTF-8, for the name it was made from.
      unicode = std::string_view(reinterpret_cast<const char*>(f + 5), length - 5);
    }
    e += 4 + length;
  }
  r.local += shift;
  if (!path) return;
  if (!unicode.empty() && IsUtf8(unicode)) {
    *path = unicode;
  } else if (flags & (1 << 11) || IsUtf8(raw)) {
    *path = raw;
  } else {
    r.path = FromCp437(raw);
    *path = r.path;
  }
  // The kind of a file made on Unix is in the upper half of its attributes.
  const uint32_t mode = Le32(d + 38) >> 16;
  const bool unix = (Le16(d + 4) >> 8) == 3 && (mode & 0170000) != 0;
  // Else the MS-DOS directory attribute says it.
  r.directory = (!path->empty() && path->back() == '/') || (unix && (mode & 0170000) == 0040000) ||
                (!unix && (Le32(d + 38) & 0x10));
  r.file = !unix || (mode & 0170000) == 0100000 || r.directory;
}

// Each record of the central directory in its order, into one ZipRecord
// handed to each with its path (which answers false to stop; the path lasts
// until it returns); false when a record does not hold together, or each
// stopped.
template <typename Each>
bool EachRecord(const ImageFile& file, const DirectoryPlace& place, Each&& each) {
  DirectoryReader reader(file, place.offset, place.size);
  ZipRecord r;
  for (uint64_t n = 0, at = place.offset; n < place.count; ++n) {
    const unsigned char* d = reader.Peek(kRecord);
    if (!d || std::memcmp(d, "PK\1\2", 4) != 0) return false;
    const size_t length = kRecord + Le16(d + 28) + Le16(d + 30) + Le16(d + 32);
    d = reader.Peek(length);
    if (!d) return false;
    std::string_view path;
    ParseRecord(d, place.shift, r, &path);
    r.central = at;
    if (!each(r, path)) return false;
    reader.Skip(length);
    at += length;
  }
  return true;
}

}  // namespace

bool ZipDirectory(const ImageFile& file, std::vector<ZipRecord>& records) {
  DirectoryPlace place;
  if (!FindDirectory(file, place)) return false;
  records.clear();
  records.reserve(size_t(place.count));
  if (!EachRecord(file, place, [&](const ZipRecord& r, std::string_view path) {
        records.push_back(r);
        records.back().path.assign(path);
        return true;
      }))
    return false;
  // (Most ZIPs are in that order already.)
  auto byLocal = [](const ZipRecord& x, const ZipRecord& y) { return x.local < y.local; };
  if (!std::is_sorted(records.begin(), records.end(), byLocal))
    std::stable_sort(records.begin(), records.end(), byLocal);
  return true;
}

std::unique_ptr<EntryData> OpenZipEntry(std::shared_ptr<ImageFile> file, const ZipRecord& r) {
  return ZipInflater::Open(std::move(file), r);
}

// The drive's files, by where their central directory records stand (a
// node's `where`): opening one reads its record again, so the mount keeps
// nothing of a file but its node.
class ZipVolume::Entries final : public EntryStore {
 public:
  Entries(std::shared_ptr<ImageFile> file, uint64_t shift) : file_(std::move(file)), shift_(shift) {}
  std::unique_ptr<EntryData> ReaderAt(uint64_t record) override {
    unsigned char head[kRecord];
    if (!file_->ReadAll(record, head, kRecord) || std::memcmp(head, "PK\1\2", 4) != 0) return nullptr;
    std::vector<unsigned char> d(kRecord + Le16(head + 28) + Le16(head + 30));
    std::memcpy(d.data(), head, kRecord);
    if (!file_->ReadAll(record + kRecord, d.data() + kRecord, d.size() - kRecord)) return nullptr;
    ZipRecord r;
    ParseRecord(d.data(), shift_, r);
    return OpenZipEntry(file_, r);
  }
  // A record in the tree; false when it is a file the program does not read.
  static bool Add(StoredTree& tree, const ZipRecord& r, std::string_view path) {
    if (!path.empty() && r.file && !r.directory && !r.encrypted && !ZipInflates(r)) return false;
    if (path.empty() || !r.file) return true;
    StoredTree::Node* node = tree.AddPath(path, r.directory);
    if (!node || r.directory) return true;
    // A later record of the same path stands for it.
    node->where = r.central;
    node->size = r.size;
    node->encrypted = r.encrypted;
    return true;
  }

 private:
  std::shared_ptr<ImageFile> file_;
  uint64_t shift_;
};

ZipVolume::ZipVolume(std::string_view label) { label_ = DosLabel(label); }

std::unique_ptr<ZipVolume> ZipVolume::Mount(std::shared_ptr<ImageFile> file, std::string_view label) {
  DirectoryPlace place;
  if (!FindDirectory(*file, place)) return nullptr;
  // As the archive module lists a ZIP: from its central directory alone, in
  // the order of the local headers. Records mostly come in that order, and
  // go into the tree as they are read; else they are read whole and sorted.
  std::unique_ptr<ZipVolume> volume(new ZipVolume(label));
  volume->tree_.Reserve(size_t(place.count));
  uint64_t last = 0;
  bool inOrder = true, readable = true;
  const bool whole = EachRecord(*file, place, [&](const ZipRecord& r, std::string_view path) {
    if (r.local < last) {
      inOrder = false;
      return false;
    }
    last = r.local;
    return readable = Entries::Add(volume->tree_, r, path);
  });
  if (!readable) return nullptr;
  if (!inOrder) {
    std::vector<ZipRecord> records;
    if (!ZipDirectory(*file, records)) return nullptr;
    volume.reset(new ZipVolume(label));
    volume->tree_.Reserve(records.size());
    for (const ZipRecord& r : records)
      if (!Entries::Add(volume->tree_, r, r.path)) return nullptr;
  } else if (!whole) {
    return nullptr;
  }
  volume->entries_ = std::make_shared<Entries>(std::move(file), place.shift);
  volume->tree_.Finish();
  return volume;
}

std::unique_ptr<VolumeFile> ZipVolume::OpenFile(const StoredTree::Node& node) {
  return OpenEntryFile(entries_, node.where, node.size);
}

}  // namespace volumes
