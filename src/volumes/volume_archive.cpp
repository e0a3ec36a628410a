#include "volumes/volume_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "volumes/archive_entries.h"
#include "volumes/volume_zip.h"

namespace volumes {
namespace {

// libarchive converts names between the archive's character set and the
// locale's; the program runs in the C locale, where any name beyond ASCII
// fails to convert and comes out as nothing. While one of these is alive the
// calling thread works in a UTF-8 locale, and only that thread: the rest of
// the program keeps its own.
class Utf8Locale {
 public:
  Utf8Locale() {
    static const locale_t kUtf8 = [] {
      locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
      return l ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(0));
    }();
    if (kUtf8) previous_ = uselocale(kUtf8);
  }
  ~Utf8Locale() {
    if (previous_) uselocale(previous_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t previous_ = locale_t(0);
};

// What decompresses an archive that is compressed as a whole with LZMA
// (.xz, .lzip, .lzma): liblzma here, under a memory limit, rather than
// libarchive's filters, which allow a dictionary of up to 1 GB, so that a
// forged header cannot make the program take that much.
enum class Lzma : uint8_t { kNone, kXz, kLzip, kAlone };

// The memory that decompressing one archive may take: xz -9 and 7-Zip's
// highest level need 64 MB of dictionary.
constexpr uint64_t kDecoderMemory = 128 << 20;

Lzma LzmaKind(const ImageFile& file) {
  unsigned char h[13];
  if (!file.ReadAll(0, h, sizeof h)) return Lzma::kNone;
  if (std::memcmp(h, "\xFD" "7zXZ\0", 6) == 0) return Lzma::kXz;
  if (std::memcmp(h, "LZIP", 4) == 0) return Lzma::kLzip;
  // The headerless .lzma of LZMA Utils, told as libarchive tells it: the
  // properties byte, a dictionary of 2^n or 3 * 2^(n-1) bytes, a size
  // that is unknown or below 256 GB.
  uint32_t dict = uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24;
  uint64_t size = 0;
  for (int i = 12; i >= 5; --i) size = size << 8 | h[i];
  bool shaped = dict >= 4096 && ((dict & (dict - 1)) == 0 || ((dict / 3) & (dict / 3 - 1)) == 0);
  if (h[0] <= 224 && shaped && dict % 3 != 1 && (size == UINT64_MAX || size < (uint64_t(1) << 38)))
    return Lzma::kAlone;
  return Lzma::kNone;
}

// Feeds libarchive from the image file, through a Window. With an LZMA kind
// the file is decompressed on the way.
class Source {
 public:
  // base: where in the file the archive as libarchive sees it starts.
  Source(std::shared_ptr<ImageFile> file, uint64_t base, Lzma lzma = Lzma::kNone)
      : file_(std::move(file)), base_(base), position_(base), lzma_(lzma) {}
  ~Source() {
    if (lzmaStarted_) lzma_end(&stream_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  static la_ssize_t Read(archive* a, void* self, const void** buffer) {
    auto* s = static_cast<Source*>(self);
    return s->lzma_ == Lzma::kNone ? s->ReadFile(a, buffer) : s->ReadDecoded(a, buffer);
  }
  static la_int64_t Seek(archive*, void* self, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(self);
    if (s->lzma_ != Lzma::kNone) return ARCHIVE_FATAL;
    int64_t from = whence == SEEK_SET ? int64_t(s->base_) : whence == SEEK_CUR ? int64_t(s->position_)
                                                                                 : int64_t(s->file_->Size());
    int64_t target = from + offset;
    if (target < int64_t(s->base_)) return ARCHIVE_FATAL;
    s->position_ = uint64_t(target);
    return target - int64_t(s->base_);
  }
  static la_int64_t Skip(archive*, void* self, la_int64_t request) {
    auto* s = static_cast<Source*>(self);
    if (s->lzma_ != Lzma::kNone) return 0;  // decompressed data is read through
    uint64_t room = s->file_->Size() > s->position_ ? s->file_->Size() - s->position_ : 0;
    uint64_t step = std::min<uint64_t>(uint64_t(std::max<la_int64_t>(request, 0)), room);
    s->position_ += step;
    return la_int64_t(step);
  }
  bool Decompresses() const { return lzma_ != Lzma::kNone; }

 private:
  la_ssize_t ReadFile(archive* a, const void** buffer) {
    size_t n;
    const unsigned char* p = window_.At(*file_, position_, UINT64_MAX, n);
    if (!p) {
      archive_set_error(a, EIO, "read error");
      return -1;
    }
    *buffer = p;
    position_ += n;
    return la_ssize_t(n);
  }

  la_ssize_t ReadDecoded(archive* a, const void** buffer) {
    if (!lzmaStarted_) {
      stream_ = LZMA_STREAM_INIT;
      lzma_ret r = lzma_ == Lzma::kXz     ? lzma_stream_decoder(&stream_, kDecoderMemory, LZMA_CONCATENATED)
                   : lzma_ == Lzma::kLzip ? lzma_lzip_decoder(&stream_, kDecoderMemory, LZMA_CONCATENATED)
                                          : lzma_alone_decoder(&stream_, kDecoderMemory);
      if (r != LZMA_OK) {
        archive_set_error(a, ENOMEM, "cannot start decompressing");
        return -1;
      }
      lzmaStarted_ = true;
      decoded_.resize(64 * 1024);
    }
    if (lzmaEnded_) return 0;
    stream_.next_out = decoded_.data();
    stream_.avail_out = decoded_.size();
    while (stream_.avail_out == decoded_.size()) {
      lzma_action action = LZMA_RUN;
      if (stream_.avail_in == 0) {
        const void* in;
        la_ssize_t n = ReadFile(a, &in);
        if (n < 0) return -1;
        stream_.next_in = static_cast<const uint8_t*>(in);
        stream_.avail_in = size_t(n);
        if (n == 0) action = LZMA_FINISH;
      }
      lzma_ret r = lzma_code(&stream_, action);
      if (r == LZMA_STREAM_END) {
        lzmaEnded_ = true;
        break;
      }
      if (r == LZMA_MEMLIMIT_ERROR) {
        archive_set_error(a, ENOMEM, "needs more memory to decompress than a drive may take");
        return -1;
      }
      if (r != LZMA_OK) {
        archive_set_error(a, EINVAL, "damaged compressed data");
        return -1;
      }
    }
    *buffer = decoded_.data();
    return la_ssize_t(decoded_.size() - stream_.avail_out);
  }

  std::shared_ptr<ImageFile> file_;
  uint64_t base_;
  Window window_;
  uint64_t position_;
  Lzma lzma_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool lzmaStarted_ = false, lzmaEnded_ = false;
  std::vector<uint8_t> decoded_;
};

constexpr uint64_t kNowhere = UINT64_MAX;

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }
uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

// What the 7z reader of libarchive would decompress each file with, checked
// before it does: its header is read here (decompressed through liblzma
// under the memory limit when it is itself compressed) for the coders of
// each folder, and a file of a folder whose LZMA dictionary or PPMd model
// needs more than kDecoderMemory is marked, by its number among the
// archive's entries. Unmarked: every file can be read.
class SevenZipCheck {
 public:
  // False when the header could not be read through: then no file may be
  // decompressed, as nothing says what it would take.
  static bool Check(const ImageFile& file, std::vector<bool>& tooLarge) {
    unsigned char sig[32];
    const uint64_t base = Signature(file);
    if (base == kNowhere || !file.ReadAll(base, sig, sizeof sig)) return false;
    const uint64_t offset = Le64(sig + 12), size = Le64(sig + 20);
    if (size == 0) return true;  // an empty archive
    if (size > kMaxHeader || offset > file.Size() || base + 32 + offset + size > file.Size()) return false;
    std::vector<unsigned char> header(static_cast<size_t>(size));
    if (!file.ReadAll(base + 32 + offset, header.data(), header.size())) return false;
    SevenZipCheck c;
    c.base_ = base;
    c.p_ = header.data(), c.end_ = c.p_ + header.size();
    if (c.Byte() == 0x17) {
      // The header is itself packed, as the streams it describes say.
      if (!c.StreamsInfo() || c.folders_.size() != 1 || c.folders_[0].tooLarge) return false;
      const Folder& f = c.folders_[0];
      if (f.unpacked > kMaxHeader || !c.Unpack(file, f, header)) return false;
      c = SevenZipCheck();
      c.base_ = base;
      c.p_ = header.data(), c.end_ = c.p_ + header.size();
      if (c.Byte() != 0x01) return false;
    } else if (c.p_[-1] != 0x01) {
      return false;
    }
    return c.Header(tooLarge);
  }

 private:
  static constexpr uint64_t kMaxHeader = 64 << 20;
  // Where the archive starts: at the file's start, or behind the program of
  // a self-extractor (in its first megabyte, its start header's CRC right).
  static uint64_t Signature(const ImageFile& file) {
    unsigned char first[6];
    if (file.ReadAll(0, first, 6) && std::memcmp(first, "7z\xBC\xAF\x27\x1C", 6) == 0) return 0;
    std::vector<unsigned char> head(size_t(std::min<uint64_t>(file.Size(), 1 << 20)));
    if (!file.ReadAll(0, head.data(), head.size())) return kNowhere;
    for (size_t at = 0; at + 32 <= head.size(); ++at) {
      if (std::memcmp(&head[at], "7z\xBC\xAF\x27\x1C", 6) != 0) continue;
      if (at == 0 || Le32(&head[at + 8]) == uint32_t(crc32(0, &head[at + 12], 20))) return at;
    }
    return kNowhere;
  }
  struct Folder {
    bool tooLarge = false;
    // Its one coder when it has one of LZMA or LZMA2 (the header's), else 0.
    lzma_vli filter = 0;
    std::vector<unsigned char> properties;
    uint64_t unpacked = 0, streams = 1;
  };

  bool Ok() const { return p_ <= end_ && !bad_; }
  unsigned char Byte() {
    if (p_ >= end_) {
      bad_ = true;
      return 0;
    }
    return *p_++;
  }
  uint64_t Number() {
    unsigned char first = Byte();
    uint64_t value = 0;
    for (int i = 0, mask = 0x80; i < 8; ++i, mask >>= 1) {
      if (!(first & mask)) return value | uint64_t(first & (mask - 1)) << (8 * i);
      value |= uint64_t(Byte()) << (8 * i);
    }
    return value;
  }
  void Skip(uint64_t n) {
    if (n > uint64_t(end_ - p_)) bad_ = true, n = uint64_t(end_ - p_);
    p_ += n;
  }
  // A bit for each of n items; "all defined" first where digests have one.
  std::vector<bool> Bits(uint64_t n, bool allFirst) {
    if (n > uint64_t(end_ - p_) * 8 + 8) bad_ = true, n = 0;
    if (allFirst && Byte()) return std::vector<bool>(size_t(n), true);
    std::vector<bool> bits(static_cast<size_t>(n));
    unsigned char b = 0;
    for (uint64_t i = 0; i < n; ++i) {
      if (i % 8 == 0) b = Byte();
      bits[size_t(i)] = b & (0x80 >> (i % 8));
    }
    return bits;
  }
  std::vector<bool> Digests(uint64_t n) {
    std::vector<bool> defined = Bits(n, true);
    Skip(4 * uint64_t(std::count(defined.begin(), defined.end(), true)));
    return defined;
  }

  bool Coders(Folder& f) {
    uint64_t coders = Number(), outs = 0, ins = 0;
    if (coders == 0 || coders > 64) return false;
    for (uint64_t i = 0; i < coders && Ok(); ++i) {
      unsigned char flags = Byte();
      if (flags & 0x80) return false;  // alternative methods: never written
      const unsigned char* id = p_;
      size_t idSize = flags & 0x0F;
      Skip(idSize);
      uint64_t in = 1, out = 1;
      if (flags & 0x10) in = Number(), out = Number();
      if (in > 64 || out > 64) return false;
      ins += in, outs += out;
      const unsigned char* props = p_;
      uint64_t propsSize = 0;
      if (flags & 0x20) propsSize = Number(), props = p_, Skip(propsSize);
      if (!Ok()) return false;
      const std::string_view method(reinterpret_cast<const char*>(id), idSize);
      uint64_t memory = 0;
      lzma_vli filter = 0;
      if (method == std::string_view("\x03\x01\x01", 3) && propsSize >= 5) {
        memory = Le32(props + 1), filter = LZMA_FILTER_LZMA1;
      } else if (method == std::string_view("\x21", 1) && propsSize >= 1) {
        memory = props[0] >= 40 ? UINT32_MAX : uint64_t(2 | (props[0] & 1)) << (props[0] / 2 + 11);
        filter = LZMA_FILTER_LZMA2;
      } else if (method == std::string_view("\x03\x04\x01", 3) && propsSize >= 5) {
        memory = Le32(props + 1);  // PPMd's model
      }
      if (memory > kDecoderMemory) f.tooLarge = true;
      if (coders == 1 && filter) f.filter = filter, f.properties.assign(props, props + propsSize);
    }
    if (outs == 0 || ins + 1 < outs) return false;
    for (uint64_t i = 0; i + 1 < outs; ++i) Number(), Number();  // bind pairs
    if (ins - (outs - 1) > 1)
      for (uint64_t i = 0; i < ins - (outs - 1); ++i) Number();  // packed streams
    f.unpacked = outs;  // for now: how many unpacked sizes follow
    return Ok();
  }

  bool StreamsInfo() {
    for (;;) {
      unsigned char id = Byte();
      if (!Ok()) return false;
      if (id == 0x00) return true;
      if (id == 0x06) {  // pack info
        packPos_ = Number();
        uint64_t n = Number();
        if (n > uint64_t(end_ - p_)) return false;
        for (unsigned char k = Byte(); k != 0x00 && Ok(); k = Byte()) {
          if (k == 0x09) {
            for (uint64_t i = 0; i < n; ++i) packSizes_.push_back(Number());
          } else if (k == 0x0A) {
            Digests(n);
          } else {
            return false;
          }
        }
      } else if (id == 0x07) {  // coders
        if (Byte() != 0x0B) return false;
        uint64_t n = Number();
        if (n > uint64_t(end_ - p_) || Byte() != 0) return false;
        folders_.resize(size_t(n));
        for (Folder& f : folders_)
          if (!Coders(f)) return false;
        if (Byte() != 0x0C) return false;
        for (Folder& f : folders_) {
          uint64_t outs = f.unpacked, last = 0;
          for (uint64_t i = 0; i < outs; ++i) last = Number();
          f.unpacked = last;  // the final output is the last one written
        }
        for (unsigned char k = Byte(); k != 0x00 && Ok(); k = Byte()) {
          if (k != 0x0A) return false;
          folderCrc_ = Digests(n);
        }
      } else if (id == 0x08) {  // substreams
        unsigned char k = Byte();
        if (k == 0x0D) {
          for (Folder& f : folders_) f.streams = Number();
          k = Byte();
        }
        // The streams whose CRC is not their folder's.
        uint64_t unknownCrc = 0;
        for (size_t i = 0; i < folders_.size(); ++i)
          if (folders_[i].streams != 1 || i >= folderCrc_.size() || !folderCrc_[i]) unknownCrc += folders_[i].streams;
        if (k == 0x09) {
          for (const Folder& f : folders_)
            for (uint64_t i = 1; i < f.streams && Ok(); ++i) Number();
          k = Byte();
        }
        while (k != 0x00 && Ok()) {
          if (k != 0x0A) return false;
          Digests(unknownCrc);
          k = Byte();
        }
      } else {
        return false;
      }
    }
  }

  bool Header(std::vector<bool>& tooLarge) {
    for (;;) {
      unsigned char id = Byte();
      if (!Ok()) return false;
      if (id == 0x00) return true;
      if (id == 0x02) {  // archive properties
        for (uint64_t type = Number(); type != 0 && Ok(); type = Number()) Skip(Number());
      } else if (id == 0x03) {  // additional streams
        SevenZipCheck other;
        other.p_ = p_, other.end_ = end_;
        if (!other.StreamsInfo()) return false;
        p_ = other.p_;
      } else if (id == 0x04) {  // main streams
        if (!StreamsInfo()) return false;
      } else if (id == 0x05) {  // files
        uint64_t files = Number();
        if (files > uint64_t(end_ - p_) * 8 + 8) return false;
        std::vector<bool> empty(size_t(files), false);
        for (uint64_t type = Number(); type != 0 && Ok(); type = Number()) {
          uint64_t size = Number();
          const unsigned char* next = p_ + std::min<uint64_t>(size, uint64_t(end_ - p_));
          if (type == 0x0E) empty = Bits(files, false);
          if (size > uint64_t(end_ - p_)) return false;
          p_ = next;
        }
        // Files with data take the streams of the folders in order.
        tooLarge.assign(size_t(files), false);
        size_t folder = 0;
        uint64_t used = 0;
        for (uint64_t i = 0; i < files; ++i) {
          if (empty[size_t(i)]) continue;
          while (folder < folders_.size() && used == folders_[folder].streams) ++folder, used = 0;
          if (folder == folders_.size()) return false;
          tooLarge[size_t(i)] = folders_[folder].tooLarge;
          ++used;
        }
      } else {
        return false;
      }
    }
  }

  // The packed header decompressed, into out.
  bool Unpack(const ImageFile& file, const Folder& f, std::vector<unsigned char>& out) {
    if (!f.filter || packSizes_.empty() || packSizes_[0] > kMaxHeader) return false;
    std::vector<unsigned char> in(static_cast<size_t>(packSizes_[0]));
    if (!file.ReadAll(base_ + 32 + packPos_, in.data(), in.size())) return false;
    lzma_filter filters[2] = {{f.filter, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, f.properties.data(), f.properties.size()) != LZMA_OK)
      return false;
    lzma_stream z = LZMA_STREAM_INIT;
    bool done = false;
    if (lzma_raw_decoder_memusage(filters) <= kDecoderMemory && lzma_raw_decoder(&z, filters) == LZMA_OK) {
      out.assign(size_t(f.unpacked), 0);
      z.next_in = in.data(), z.avail_in = in.size();
      z.next_out = out.data(), z.avail_out = out.size();
      lzma_ret r = lzma_code(&z, LZMA_RUN);
      done = (r == LZMA_OK || r == LZMA_STREAM_END) && z.avail_out == 0;
    }
    lzma_end(&z);
    free(filters[0].options);
    return done;
  }

  uint64_t base_ = 0;
  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
  bool bad_ = false;
  uint64_t packPos_ = 0;
  std::vector<uint64_t> packSizes_;
  std::vector<Folder> folders_;
  std::vector<bool> folderCrc_;
};

// An entry's stored path as UTF-8: as libarchive converts it (it knows
// the character set where the format says), else the bytes as stored when
// they are UTF-8 already, else those bytes as code page 437. Empty when the
// entry has no path.
std::string EntryPath(archive_entry* entry) {
  if (const char* path = archive_entry_pathname_utf8(entry)) return path;
  const char* raw = archive_entry_pathname(entry);
  if (!raw) return {};
  return IsUtf8(raw) ? std::string(raw) : FromCp437(raw);
}

// How a reader starts: at the archive's start, or at one entry that can be
// read by itself where it stands (a ZIP entry's local header, the header of
// an entry of a tar or LHA archive that is not compressed as a whole).
enum class Start : uint8_t { kArchive, kZipEntry, kTarEntry, kLhaEntry };

// One pass of libarchive over the archive, from its start or from one entry.
class Reader final : public EntryData {
 public:
  Reader(std::shared_ptr<ImageFile> file, Start start, uint64_t base, Lzma lzma)
      : source_(std::move(file), base, lzma), a_(archive_read_new()) {
    switch (start) {
      case Start::kZipEntry:
        archive_read_support_format_zip_streamable(a_);
        break;
      case Start::kTarEntry:
        archive_read_support_format_tar(a_);
        archive_read_support_format_gnutar(a_);
        break;
      case Start::kLhaEntry:
        archive_read_support_format_lha(a_);
        break;
      case Start::kArchive:
        // Only the kinds a drive may be; compressed tar through the filters
        // libarchive has built in (never an outside program), LZMA through
        // the source.
        archive_read_support_format_zip(a_);
        archive_read_support_format_lha(a_);
        archive_read_support_format_7zip(a_);
        archive_read_support_format_tar(a_);
        archive_read_support_format_gnutar(a_);
        archive_read_support_format_cab(a_);
        archive_read_support_filter_gzip(a_);
        archive_read_support_filter_bzip2(a_);
        archive_read_support_filter_zstd(a_);
        archive_read_support_filter_compress(a_);
        if (lzma == Lzma::kNone) archive_read_set_seek_callback(a_, &Source::Seek);
        break;
    }
    archive_read_set_read_callback(a_, &Source::Read);
    archive_read_set_skip_callback(a_, &Source::Skip);
    archive_read_set_callback_data(a_, &source_);
    opened_ = archive_read_open1(a_) == ARCHIVE_OK;
  }
  ~Reader() override { archive_read_free(a_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next entry's header; nullptr at the end or on damage.
  archive_entry* Next() {
    if (!opened_ || done_) return nullptr;
    archive_entry* entry;
    int r = archive_read_next_header(a_, &entry);
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
      ++index_;
      return entry;
    }
    done_ = true;
    return nullptr;
  }
  // Goes on to entry number `index` (counted from 0).
  bool SeekEntry(uint64_t index) {
    while (index_ + 1 <= int64_t(index))
      if (!Next()) return false;
    return index_ == int64_t(index);
  }
  la_ssize_t Data(void* buffer, size_t count) override { return archive_read_data(a_, buffer, count); }
  bool Opened() const { return opened_; }
  const char* Error() { return archive_error_string(a_); }
  int64_t Index() const { return index_; }
  int Format() { return archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK; }
  // Compressed as a whole: every entry is reached through the data before it.
  bool Compressed() const { return source_.Decompresses() || archive_filter_count(a_) > 1; }
  // Where the current entry's headers start in the archive as read.
  uint64_t HeaderPosition() { return uint64_t(std::max<la_int64_t>(archive_read_header_position(a_), 0)); }

 private:
  Source source_;
  archive* a_;
  bool opened_ = false, done_ = false;
  int64_t index_ = -1;
};

// An entry's data read whole by a reader that stands at it; empty unless
// all `size` bytes were there.
std::shared_ptr<const std::string> ReadWhole(Reader& reader, size_t size) {
  auto data = std::make_shared<std::string>(size, '\0');
  size_t got = 0;
  while (got < size) {
    la_ssize_t n = reader.Data(data->data() + got, size - got);
    if (n <= 0) return nullptr;
    got += size_t(n);
  }
  return data;
}

// The mount pass keeps less than kKeepBytes: every byte kept there is memory touched for
// the first time, which costs as much as decompressing it again would
// over 16 MB.
constexpr size_t kKeepAtMount = 16 << 20;

}  // namespace

struct ArchiveVolume::State final : EntryStore {
  struct Entry {
    uint64_t number;  // in the archive, counted from 0
    uint64_t start;   // where it stands by itself, or kNowhere
    std::string path;
    bool inflate = false;  // a ZIP entry that the program's ZIP reader reads
    ZipRecord zip;         // of a ZIP entry
    bool tooLarge = false;  // needs more memory to decompress than a drive may take
  };

  std::shared_ptr<ImageFile> file;
  Lzma lzma = Lzma::kNone;
  Start start = Start::kArchive;  // how an entry with a start is read there
  bool anyTooLarge = false;
  std::vector<Entry> entries;     // of the files; a node's `where` indexes it

  // A reader at the start of entry `index`'s data.
  std::unique_ptr<EntryData> ReaderAt(uint64_t index) override {
    const Entry& e = entries[index];
    if (e.tooLarge) return nullptr;
    if (e.inflate) return OpenZipEntry(file, e.zip);
    Utf8Locale utf8;  // for the names of the headers read on the way
    if (e.start != kNowhere) {
      // The entry read where it stands, if it is the one listed there.
      auto reader = std::make_unique<Reader>(file, start, e.start, Lzma::kNone);
      archive_entry* header = reader->Next();
      if (header && e.path == EntryPath(header)) return reader;
    }
    std::unique_ptr<Reader> reader;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // (Not past a folder that may not be decompressed: libarchive would.)
      const bool fromStart =
          parked_ && entries[parked_->index].start == kNowhere && !entries[parked_->index].inflate;
      if (fromStart && !anyTooLarge && entries[parked_->index].number < e.number)
        reader.reset(static_cast<Reader*>(parked_->reader.release()));
      // A pass that cannot serve goes before the new one starts: each may
      // hold a decompressor's whole dictionary.
      if (fromStart) parked_.reset();
    }
    if (!reader) reader = std::make_unique<Reader>(file, Start::kArchive, 0, lzma);
    if (!reader->SeekEntry(e.number)) return nullptr;
    return reader;
  }
};

ArchiveVolume::ArchiveVolume(std::shared_ptr<State> state, std::string_view label) : state_(std::move(state)) {
  label_ = DosLabel(label);
}

ArchiveVolume::~ArchiveVolume() = default;

std::unique_ptr<ArchiveVolume> ArchiveVolume::Mount(std::shared_ptr<ImageFile> file, std::string_view label,
                                                    std::string& error) {
  Utf8Locale utf8;
  auto state = std::make_shared<State>();
  state->file = file;
  std::vector<ZipRecord> records;
  if (ZipDirectory(*file, records)) {
    // A ZIP is listed from its central directory alone.
    std::unique_ptr<ArchiveVolume> volume(new ArchiveVolume(state, label));
    state->start = Start::kZipEntry;
    for (size_t i = 0; i < records.size(); ++i) {
      ZipRecord& r = records[i];
      if (r.path.empty() || !r.file) continue;
      StoredTree::Node* node = volume->tree_.AddPath(r.path, r.directory);
      if (!node || r.directory) continue;
      node->where = state->entries.size();
      node->size = r.size;
      node->encrypted = r.encrypted;
      const bool inflate = ZipInflates(r);
      std::string path = r.path;
      state->entries.push_back({i, r.local, std::move(path), inflate, std::move(r)});
    }
    volume->tree_.Finish();
    return volume;
  }
  state->lzma = LzmaKind(*file);
  auto reader = std::make_unique<Reader>(file, Start::kArchive, 0, state->lzma);
  if (!reader->Opened() && state->lzma == Lzma::kAlone) {
    // Only shaped like a .lzma file.
    state->lzma = Lzma::kNone;
    reader = std::make_unique<Reader>(file, Start::kArchive, 0, state->lzma);
  }
  std::unique_ptr<ArchiveVolume> volume(new ArchiveVolume(state, label));
  bool any = false, compressed = false;
  std::vector<bool> tooLarge;  // of a 7z, by entry number
  bool sevenZip = false, sevenZipChecked = false;
  while (archive_entry* entry = reader->Next()) {
    if (!any) {
      compressed = reader->Compressed();
      int format = reader->Format();
      if (format == ARCHIVE_FORMAT_7ZIP) {
        sevenZip = true;
        sevenZipChecked = SevenZipCheck::Check(*file, tooLarge);
      } else if (!compressed && format == ARCHIVE_FORMAT_TAR) {
        state->start = Start::kTarEntry;
      } else if (!compressed && format == ARCHIVE_FORMAT_LHA) {
        state->start = Start::kLhaEntry;
      }
    }
    any = true;
    const std::string path = EntryPath(entry);
    if (path.empty()) continue;
    // Links are not followed: neither symbolic nor hard links are listed.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) continue;
    mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFDIR && type != AE_IFREG) continue;
    StoredTree::Node* node = volume->tree_.AddPath(path, type == AE_IFDIR);
    if (!node || type == AE_IFDIR) continue;
    node->where = state->entries.size();
    // Where the entry stands by itself; checked by its path when it is read.
    uint64_t index = uint64_t(reader->Index()), start = kNowhere;
    if (state->start == Start::kTarEntry || state->start == Start::kLhaEntry) start = reader->HeaderPosition();
    state->entries.push_back({index, start, path, false, {}, false});
    if (sevenZip && (!sevenZipChecked || (index < tooLarge.size() && tooLarge[index]))) {
      state->entries.back().tooLarge = true;
      state->anyTooLarge = true;
    }
    // Without a stored size the file reads as far as its data goes.
    node->size = archive_entry_size_is_set(entry) ? uint64_t(std::max<la_int64_t>(archive_entry_size(entry), 0))
                                                  : UINT64_MAX;
    node->encrypted = archive_entry_is_encrypted(entry) != 0;
    // The pass goes through the data of an archive compressed as a whole
    // anyway: small entries are kept on the way.
    if (compressed && !node->encrypted && node->size <= kKeepEntry)
      state->Keep(node->where, ReadWhole(*reader, size_t(node->size)), kKeepAtMount);
  }
  if (!any) {
    const char* why = reader->Error();
    error = why ? why : "not an archive";
    // An archive that holds nothing at all is still one.
    if (!reader->Opened() || why) return nullptr;
  }
  volume->tree_.Finish();
  return volume;
}

std::unique_ptr<VolumeFile> ArchiveVolume::OpenFile(const StoredTree::Node& node) {
  return OpenEntryFile(state_, node.where, node.size);
}

}  // namespace volumes
