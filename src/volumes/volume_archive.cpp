#include "volumes/volume_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <vector>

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
    static const locale_t utf8 = [] {
      locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
      return l ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(0));
    }();
    if (utf8) previous_ = uselocale(utf8);
  }
  ~Utf8Locale() {
    if (previous_) uselocale(previous_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t previous_ = locale_t(0);
};

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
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

// Feeds libarchive from the image file through a window of it, so that the
// many small reads of headers close together cost one host read.
class Source {
 public:
  // base: where in the file the archive as libarchive sees it starts.
  Source(std::shared_ptr<ImageFile> file, uint64_t base)
      : file_(std::move(file)), base_(base), window_(kWindow), position_(base) {}

  static la_ssize_t Read(archive* a, void* self, const void** buffer) {
    auto* s = static_cast<Source*>(self);
    if (s->position_ < s->start_ || s->position_ >= s->start_ + s->filled_) {
      size_t got;
      if (!s->file_->ReadAt(s->position_, s->window_.data(), kWindow, got)) {
        archive_set_error(a, EIO, "read error");
        return -1;
      }
      s->start_ = s->position_;
      s->filled_ = got;
    }
    size_t at = size_t(s->position_ - s->start_);
    *buffer = s->window_.data() + at;
    s->position_ += s->filled_ - at;
    return la_ssize_t(s->filled_ - at);
  }
  static la_int64_t Seek(archive*, void* self, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(self);
    int64_t from = whence == SEEK_SET ? int64_t(s->base_) : whence == SEEK_CUR ? int64_t(s->position_)
                                                                                 : int64_t(s->file_->Size());
    int64_t target = from + offset;
    if (target < int64_t(s->base_)) return ARCHIVE_FATAL;
    s->position_ = uint64_t(target);
    return target - int64_t(s->base_);
  }
  static la_int64_t Skip(archive*, void* self, la_int64_t request) {
    auto* s = static_cast<Source*>(self);
    uint64_t room = s->file_->Size() > s->position_ ? s->file_->Size() - s->position_ : 0;
    uint64_t step = std::min<uint64_t>(uint64_t(std::max<la_int64_t>(request, 0)), room);
    s->position_ += step;
    return la_int64_t(step);
  }

 private:
  static constexpr size_t kWindow = 16 * 1024;
  std::shared_ptr<ImageFile> file_;
  uint64_t base_;
  std::vector<unsigned char> window_;
  uint64_t position_, start_ = 0;
  size_t filled_ = 0;
};

constexpr uint64_t kNowhere = UINT64_MAX;

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }
uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

// The offsets of the local headers of a ZIP file from its central directory,
// in ascending order, which is the order libarchive hands out the entries
// of a ZIP it reads through its central directory. Empty when the file has
// no central directory that holds together.
std::vector<uint64_t> ZipLocalHeaders(const ImageFile& file) {
  constexpr size_t kEnd = 22, kLocator = 20, kMaxComment = 65535;
  constexpr uint64_t kMaxDirectory = 64 << 20;
  const uint64_t size = file.Size();
  if (size < kEnd) return {};
  // The end of central directory record, behind at most a comment.
  size_t tail = size_t(std::min<uint64_t>(size, kEnd + kMaxComment + kLocator));
  std::vector<unsigned char> t(tail);
  if (!file.ReadAll(size - tail, t.data(), tail)) return {};
  size_t at = tail - kEnd + 1;
  do {
    --at;
  } while (at > 0 && std::memcmp(&t[at], "PK\5\6", 4) != 0);
  if (std::memcmp(&t[at], "PK\5\6", 4) != 0) return {};
  uint64_t record = size - tail + at;
  uint64_t count = Le16(&t[at + 10]), dirSize = Le32(&t[at + 12]), dirOffset = Le32(&t[at + 16]);
  if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
    // ZIP64: the locator before the record leads to the ZIP64 end record.
    unsigned char z[56];
    if (at < kLocator || std::memcmp(&t[at - kLocator], "PK\6\7", 4) != 0) return {};
    record = Le64(&t[at - kLocator + 8]);
    if (!file.ReadAll(record, z, sizeof z) || std::memcmp(z, "PK\6\6", 4) != 0) return {};
    count = Le64(z + 32), dirSize = Le64(z + 40), dirOffset = Le64(z + 48);
  }
  // Data put before the archive (a self-extractor) moves every offset.
  if (dirOffset + dirSize > record || dirSize > kMaxDirectory) return {};
  const uint64_t shift = record - (dirOffset + dirSize);
  std::vector<unsigned char> d(static_cast<size_t>(dirSize));
  if (!file.ReadAll(dirOffset + shift, d.data(), d.size())) return {};
  std::vector<uint64_t> offsets;
  for (size_t p = 0; offsets.size() < count;) {
    if (p + 46 > d.size() || std::memcmp(&d[p], "PK\1\2", 4) != 0) return {};
    size_t name = Le16(&d[p + 28]), extra = Le16(&d[p + 30]), comment = Le16(&d[p + 32]);
    if (p + 46 + name + extra + comment > d.size()) return {};
    uint64_t offset = Le32(&d[p + 42]);
    if (offset == 0xFFFFFFFF) {
      // The ZIP64 extra field holds, in order, whichever of the sizes and
      // the offset are too big for their own fields.
      for (size_t e = p + 46 + name; e + 4 <= p + 46 + name + extra;) {
        size_t id = Le16(&d[e]), length = Le16(&d[e + 2]);
        if (id == 1) {
          size_t skip = (Le32(&d[p + 24]) == 0xFFFFFFFF ? 8 : 0) + (Le32(&d[p + 20]) == 0xFFFFFFFF ? 8 : 0);
          if (skip + 8 <= length) offset = Le64(&d[e + 4 + skip]);
          break;
        }
        e += 4 + length;
      }
    }
    offsets.push_back(offset + shift);
    p += 46 + name + extra + comment;
  }
  std::sort(offsets.begin(), offsets.end());
  return offsets;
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

// One pass of libarchive over the archive, from its start; or, with a base,
// over the one ZIP entry whose local header stands there.
class Reader {
 public:
  explicit Reader(std::shared_ptr<ImageFile> file, uint64_t base = kNowhere)
      : source_(std::move(file), base == kNowhere ? 0 : base), a_(archive_read_new()) {
    if (base != kNowhere) {
      archive_read_support_format_zip_streamable(a_);
      archive_read_set_read_callback(a_, &Source::Read);
      archive_read_set_callback_data(a_, &source_);
      opened_ = archive_read_open1(a_) == ARCHIVE_OK;
      return;
    }
    // Only the kinds a drive may be; compressed tar through the filters
    // libarchive has built in (never an outside program).
    archive_read_support_format_zip(a_);
    archive_read_support_format_lha(a_);
    archive_read_support_format_7zip(a_);
    archive_read_support_format_tar(a_);
    archive_read_support_format_gnutar(a_);
    archive_read_support_format_cab(a_);
    archive_read_support_filter_gzip(a_);
    archive_read_support_filter_bzip2(a_);
    archive_read_support_filter_xz(a_);
    archive_read_support_filter_lzma(a_);
    archive_read_support_filter_lzip(a_);
    archive_read_support_filter_zstd(a_);
    archive_read_support_filter_compress(a_);
    archive_read_set_read_callback(a_, &Source::Read);
    archive_read_set_seek_callback(a_, &Source::Seek);
    archive_read_set_skip_callback(a_, &Source::Skip);
    archive_read_set_callback_data(a_, &source_);
    opened_ = archive_read_open1(a_) == ARCHIVE_OK;
  }
  ~Reader() { archive_read_free(a_); }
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
  la_ssize_t Data(void* buffer, size_t count) { return archive_read_data(a_, buffer, count); }
  bool opened() const { return opened_; }
  const char* Error() { return archive_error_string(a_); }
  int64_t index() const { return index_; }
  bool IsZip() { return (archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP; }

 private:
  Source source_;
  archive* a_;
  bool opened_ = false, done_ = false;
  int64_t index_ = -1;
};

// A file of the archive, read forward from its entry; a read before the
// position reached starts over: at the entry itself where it stands in the
// file by itself, else from the archive's start.
class ArchiveFile final : public VolumeFile {
 public:
  // size: as stored, or UINT64_MAX when the archive does not tell.
  ArchiveFile(std::shared_ptr<ImageFile> image, const ArchiveVolume::Entry& entry, uint64_t size)
      : image_(std::move(image)), entry_(entry), size_(uint32_t(std::min<uint64_t>(size, UINT32_MAX))),
        sizeKnown_(size != UINT64_MAX) {}

  uint32_t Size() const override { return size_; }
  VolumeStatus ReadAt(uint32_t position, void* buffer, uint16_t count, uint16_t& got) override {
    Utf8Locale utf8;
    got = 0;
    if (position >= size_) return VolumeStatus::Ok();
    count = uint16_t(std::min<uint32_t>(count, size_ - position));
    if (!reader_ || position < at_) {
      at_ = 0;
      ended_ = false;
      if (!Start()) return Fault();
    }
    unsigned char scratch[4096];
    while (at_ < position && !ended_) {
      la_ssize_t n = reader_->Data(scratch, std::min<size_t>(sizeof scratch, position - at_));
      if (n < 0 || (n == 0 && sizeKnown_)) return Fault();
      if (n == 0) ended_ = true;
      at_ += uint32_t(n);
    }
    while (got < count && !ended_) {
      la_ssize_t n = reader_->Data(static_cast<char*>(buffer) + got, count - got);
      // Data that ends before its stored size is missing: a damaged archive.
      if (n < 0 || (n == 0 && sizeKnown_)) return Fault();
      if (n == 0) ended_ = true;
      got = uint16_t(got + n);
      at_ += uint32_t(n);
    }
    return VolumeStatus::Ok();
  }

 private:
  // A reader at the start of the entry's data.
  bool Start() {
    if (entry_.start != kNowhere) {
      // The entry read where it stands, if it is the one listed there.
      reader_ = std::make_unique<Reader>(image_, entry_.start);
      archive_entry* e = reader_->Next();
      if (e && entry_.path == EntryPath(e)) return true;
    }
    reader_ = std::make_unique<Reader>(image_);
    return reader_->SeekEntry(entry_.number);
  }
  VolumeStatus Fault() {
    reader_.reset();
    return VolumeStatus::Critical(kCriticalReadFault);
  }
  std::shared_ptr<ImageFile> image_;
  ArchiveVolume::Entry entry_;
  uint32_t size_;
  bool sizeKnown_;
  std::unique_ptr<Reader> reader_;
  uint32_t at_ = 0;     // the position in the file that the reader stands at
  bool ended_ = false;  // the entry's data ended there
};

}  // namespace

ArchiveVolume::ArchiveVolume(std::shared_ptr<ImageFile> file, std::string_view label) : file_(std::move(file)) {
  label_ = DosLabel(label);
}

std::unique_ptr<ArchiveVolume> ArchiveVolume::Open(std::shared_ptr<ImageFile> file, std::string_view label,
                                                   std::string& error) {
  Utf8Locale utf8;
  std::unique_ptr<ArchiveVolume> volume(new ArchiveVolume(file, label));
  Reader reader(file);
  std::vector<uint64_t> zipHeaders;
  bool any = false;
  while (archive_entry* entry = reader.Next()) {
    if (!any && reader.IsZip()) zipHeaders = ZipLocalHeaders(*file);
    any = true;
    const std::string path = EntryPath(entry);
    if (path.empty()) continue;
    // Links are not followed: neither symbolic nor hard links are listed.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) continue;
    mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFDIR && type != AE_IFREG) continue;
    StoredTree::Node* node = volume->tree_.AddPath(path, type == AE_IFDIR);
    if (!node || type == AE_IFDIR) continue;
    node->where = volume->entries_.size();
    // Where the entry stands by itself; checked by its path when it is read.
    uint64_t index = uint64_t(reader.index());
    volume->entries_.push_back({index, index < zipHeaders.size() ? zipHeaders[index] : kNowhere, path});
    // Without a stored size the file reads as far as its data goes.
    node->size = archive_entry_size_is_set(entry) ? uint64_t(std::max<la_int64_t>(archive_entry_size(entry), 0))
                                                  : UINT64_MAX;
    node->encrypted = archive_entry_is_encrypted(entry) != 0;
  }
  if (!any) {
    const char* why = reader.Error();
    error = why ? why : "not an archive";
    // An archive that holds nothing at all is still one.
    if (!reader.opened() || why) return nullptr;
  }
  volume->tree_.Finish();
  return volume;
}

std::unique_ptr<VolumeFile> ArchiveVolume::OpenFile(const StoredTree::Node& node) {
  return std::make_unique<ArchiveFile>(file_, entries_[node.where], node.size);
}

}  // namespace volumes
