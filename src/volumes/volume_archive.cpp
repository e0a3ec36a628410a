#include "volumes/volume_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <isa-l/igzip_lib.h>
#include <locale.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "volumes/archive_entries.h"
#include "volumes/seven_zip.h"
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

// What decompresses an archive that is compressed as a whole, here rather
// than in libarchive's filters: LZMA (.xz, .lzip, .lzma) through liblzma
// under a memory limit, as libarchive's filters allow a dictionary of up to
// 1 GB, so that a forged header cannot make the program take that much;
// gzip through ISA-L's inflate, faster than the zlib of libarchive's gzip
// filter (1.8 times on a tar of GIFs).
enum class Packing : uint8_t { kNone, kXz, kLzip, kAlone, kGzip };

// A gzip member's header starts so, as libarchive's gzip filter takes it:
// the magic, deflate, no reserved flag.
bool GzipHeader(const unsigned char* h) { return h[0] == 0x1F && h[1] == 0x8B && h[2] == 8 && (h[3] & 0xE0) == 0; }

Packing PackingOf(const ImageFile& file) {
  unsigned char h[13];
  if (file.ReadAll(0, h, 4) && GzipHeader(h)) return Packing::kGzip;
  if (!file.ReadAll(0, h, sizeof h)) return Packing::kNone;
  if (std::memcmp(h,
                  "\xFD"
                  "7zXZ\0",
                  6) == 0)
    return Packing::kXz;
  if (std::memcmp(h, "LZIP", 4) == 0) return Packing::kLzip;
  // The headerless .lzma of LZMA Utils, told as libarchive tells it: the
  // properties byte, a dictionary of 2^n or 3 * 2^(n-1) bytes, a size
  // that is unknown or below 256 GB.
  uint32_t dict = uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24;
  uint64_t size = 0;
  for (int i = 12; i >= 5; --i) size = size << 8 | h[i];
  bool shaped = dict >= 4096 && ((dict & (dict - 1)) == 0 || ((dict / 3) & (dict / 3 - 1)) == 0);
  if (h[0] <= 224 && shaped && dict % 3 != 1 && (size == UINT64_MAX || size < (uint64_t(1) << 38)))
    return Packing::kAlone;
  return Packing::kNone;
}

// Feeds libarchive from the image file, through a Window. With a packing
// the file is decompressed on the way.
class Source {
 public:
  // base: where in the file the archive as libarchive sees it starts.
  Source(std::shared_ptr<ImageFile> file, uint64_t base, Packing packing = Packing::kNone)
      : file_(std::move(file)), base_(base), position_(base), packing_(packing) {}
  ~Source() {
    if (lzmaStarted_) lzma_end(&stream_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  static la_ssize_t Read(archive* a, void* self, const void** buffer) {
    auto* s = static_cast<Source*>(self);
    switch (s->packing_) {
      case Packing::kNone:
        return s->ReadFile(a, buffer);
      case Packing::kGzip:
        return s->ReadInflated(a, buffer);
      default:
        return s->ReadDecoded(a, buffer);
    }
  }
  static la_int64_t Seek(archive*, void* self, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(self);
    if (s->packing_ != Packing::kNone) return ARCHIVE_FATAL;
    int64_t from = whence == SEEK_SET   ? int64_t(s->base_)
                   : whence == SEEK_CUR ? int64_t(s->position_)
                                        : int64_t(s->file_->Size());
    int64_t target = from + offset;
    if (target < int64_t(s->base_)) return ARCHIVE_FATAL;
    s->position_ = uint64_t(target);
    return target - int64_t(s->base_);
  }
  static la_int64_t Skip(archive*, void* self, la_int64_t request) {
    auto* s = static_cast<Source*>(self);
    if (s->packing_ != Packing::kNone) return 0;  // decompressed data is read through
    uint64_t room = s->file_->Size() > s->position_ ? s->file_->Size() - s->position_ : 0;
    uint64_t step = std::min<uint64_t>(uint64_t(std::max<la_int64_t>(request, 0)), room);
    s->position_ += step;
    return la_int64_t(step);
  }
  bool Decompresses() const { return packing_ != Packing::kNone; }

 private:
  // What one call gives libarchive of decompressed data at most.
  static constexpr size_t kDecodedChunk = 64 * 1024;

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
      lzma_ret r = packing_ == Packing::kXz     ? lzma_stream_decoder(&stream_, kDecoderMemory, LZMA_CONCATENATED)
                   : packing_ == Packing::kLzip ? lzma_lzip_decoder(&stream_, kDecoderMemory, LZMA_CONCATENATED)
                                                : lzma_alone_decoder(&stream_, kDecoderMemory);
      if (r != LZMA_OK) {
        archive_set_error(a, ENOMEM, "cannot start decompressing");
        return -1;
      }
      lzmaStarted_ = true;
      decoded_.resize(kDecodedChunk);
    }
    if (ended_) return 0;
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
        ended_ = true;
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

  // gzip: its members one after another, each checked by its CRC and
  // length; what follows the last member and is not a member's header is
  // not read, as libarchive's gzip filter ignores it. A member cut short
  // or damaged is a fault.
  la_ssize_t ReadInflated(archive* a, const void** buffer) {
    if (!inflate_) {
      inflate_ = std::make_unique<inflate_state>();
      isal_inflate_init(inflate_.get());
      inflate_->crc_flag = ISAL_GZIP;
      decoded_.resize(kDecodedChunk);
    }
    inflate_state& z = *inflate_;
    z.next_out = decoded_.data();
    z.avail_out = uint32_t(decoded_.size());
    while (!ended_) {
      // A member whose data ended has its trailer read before the data goes
      // out: one cut short there is a fault too.
      if (z.avail_out != decoded_.size() && z.block_state != ISAL_CHECKSUM_CHECK) break;
      if (z.block_state == ISAL_BLOCK_FINISH) {
        // Where the next member would start: behind the input not used.
        unsigned char h[4];
        size_t got = 0;
        if (!file_->ReadAt(position_ - z.avail_in, h, sizeof h, got)) {
          archive_set_error(a, EIO, "read error");
          return -1;
        }
        if (got < sizeof h || !GzipHeader(h)) {
          ended_ = true;
          break;
        }
        isal_inflate_reset(&z);  // keeps the input and the checks asked for
      }
      const uint32_t before = z.avail_in, room = z.avail_out;
      if (isal_inflate(&z) != ISAL_DECOMP_OK) {
        archive_set_error(a, EINVAL, "damaged compressed data");
        return -1;
      }
      if (z.avail_out != room || z.block_state == ISAL_BLOCK_FINISH) continue;
      if (z.avail_in != 0) {
        // Input left and nothing made of it: never from a sound stream.
        if (z.avail_in == before) {
          archive_set_error(a, EINVAL, "damaged compressed data");
          return -1;
        }
        continue;
      }
      const void* in;
      la_ssize_t n = ReadFile(a, &in);
      if (n < 0) return -1;
      if (n == 0) {
        archive_set_error(a, EINVAL, "compressed data cut short");
        return -1;
      }
      z.next_in = static_cast<uint8_t*>(const_cast<void*>(in));  // only read
      z.avail_in = uint32_t(n);
    }
    *buffer = decoded_.data();
    return la_ssize_t(decoded_.size() - z.avail_out);
  }

  std::shared_ptr<ImageFile> file_;
  uint64_t base_;
  Window window_;
  uint64_t position_;
  Packing packing_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool lzmaStarted_ = false, ended_ = false;
  std::unique_ptr<inflate_state> inflate_;  // of gzip, from the first read
  std::vector<uint8_t> decoded_;
};

constexpr uint64_t kNowhere = UINT64_MAX;

// What the 7z reader of libarchive would decompress each file with, checked
// before it does, from the header (seven_zip.h): a file of a folder whose
// LZMA dictionary or PPMd model needs more than kDecoderMemory is marked, by
// its number among the archive's entries. Unmarked: every file can be read.
// False when the header could not be read through: then no file may be
// decompressed, as nothing says what it would take.
bool SevenZipTooLarge(const ImageFile& file, std::vector<bool>& tooLarge) {
  const uint64_t base = SevenZipSignature(file, false);
  SevenZipArchive archive;
  if (base == kNowhere || !ReadSevenZip(file, base, archive)) return false;
  tooLarge.assign(archive.files.size(), false);
  for (size_t i = 0; i < archive.files.size(); ++i) {
    const SevenZipFile& f = archive.files[i];
    if (f.hasData) tooLarge[i] = archive.folders[size_t(f.folder)].memory > kDecoderMemory;
  }
  return true;
}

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
  Reader(std::shared_ptr<ImageFile> file, Start start, uint64_t base, Packing packing)
      : source_(std::move(file), base, packing), a_(archive_read_new()) {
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
        // libarchive has built in (never an outside program), LZMA and gzip
        // through the source.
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
        if (packing == Packing::kNone) archive_read_set_seek_callback(a_, &Source::Seek);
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
    bool inflate = false;   // a ZIP entry that the program's ZIP reader reads
    ZipRecord zip;          // of a ZIP entry
    bool tooLarge = false;  // needs more memory to decompress than a drive may take
  };

  std::shared_ptr<ImageFile> file;
  Packing packing = Packing::kNone;
  Start start = Start::kArchive;  // how an entry with a start is read there
  bool anyTooLarge = false;
  std::vector<Entry> entries;  // of the files; a node's `where` indexes it

  // A reader at the start of entry `index`'s data.
  std::unique_ptr<EntryData> ReaderAt(uint64_t index) override {
    const Entry& e = entries[index];
    if (e.tooLarge) return nullptr;
    if (e.inflate) return OpenZipEntry(file, e.zip);
    Utf8Locale utf8;  // for the names of the headers read on the way
    if (e.start != kNowhere) {
      // The entry read where it stands, if it is the one listed there.
      auto reader = std::make_unique<Reader>(file, start, e.start, Packing::kNone);
      archive_entry* header = reader->Next();
      if (header && e.path == EntryPath(header)) return reader;
    }
    std::unique_ptr<Reader> reader;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // (Not past a folder that may not be decompressed: libarchive would.)
      const bool fromStart = parked_ && entries[parked_->index].start == kNowhere && !entries[parked_->index].inflate;
      if (fromStart && !anyTooLarge && entries[parked_->index].number < e.number)
        reader.reset(static_cast<Reader*>(parked_->reader.release()));
      // A pass that cannot serve goes before the new one starts: each may
      // hold a decompressor's whole dictionary.
      if (fromStart) parked_.reset();
    }
    if (!reader) reader = std::make_unique<Reader>(file, Start::kArchive, 0, packing);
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
  state->packing = PackingOf(*file);
  auto reader = std::make_unique<Reader>(file, Start::kArchive, 0, state->packing);
  if (!reader->Opened() && state->packing == Packing::kAlone) {
    // Only shaped like a .lzma file.
    state->packing = Packing::kNone;
    reader = std::make_unique<Reader>(file, Start::kArchive, 0, state->packing);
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
        sevenZipChecked = SevenZipTooLarge(*file, tooLarge);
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
