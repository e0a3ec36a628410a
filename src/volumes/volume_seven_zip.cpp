#include "volumes/volume_seven_zip.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>

#include "volumes/archive_entries.h"
#include "volumes/seven_zip.h"

namespace volumes {
namespace {

// What a pass through a solid folder keeps of the files it goes by, at
// most: the latest of them, the earliest dropped first.
constexpr size_t kKeepPassed = 16 << 20;

constexpr uint64_t kNone = UINT64_MAX;

// A file this far into its folder's data or further looks for a restart
// point before it: the walk over the folder's chunk headers costs a read for
// each 64 KB of packed data, once, where decoding a megabyte costs tens of
// milliseconds.
constexpr uint64_t kRestartWorth = 1 << 20;

// One file's data read from its folder's reader, its CRC checked once all
// of it is read.
class FileData final : public EntryData {
 public:
  FileData(std::unique_ptr<SevenZipFolderReader> folder, const SevenZipFile& f)
      : folder_(std::move(folder)), size_(f.size), crc_(f.crc), crcDefined_(f.crcDefined) {}

  ssize_t Data(void* buffer, size_t count) override {
    if (read_ == size_) return 0;
    count = size_t(std::min<uint64_t>(count, size_ - read_));
    const ssize_t n = folder_->Read(buffer, count);
    if (n <= 0) return -1;
    sum_ = uint32_t(crc32(sum_, static_cast<const Bytef*>(buffer), uInt(n)));
    read_ += uint64_t(n);
    if (read_ == size_ && crcDefined_ && sum_ != crc_) return -1;
    return n;
  }
  // The folder's reader, for a file further on in it.
  std::unique_ptr<SevenZipFolderReader> Release() { return std::move(folder_); }
  const SevenZipFolderReader* Reader() const { return folder_.get(); }

 private:
  std::unique_ptr<SevenZipFolderReader> folder_;
  uint64_t size_, read_ = 0;
  uint32_t crc_, sum_ = 0;
  bool crcDefined_;
};

}  // namespace

class SevenZipVolume::Entries final : public EntryStore {
 public:
  explicit Entries(std::shared_ptr<ImageFile> file) : file_(std::move(file)) {}

  std::unique_ptr<EntryData> ReaderAt(uint64_t index) override {
    const SevenZipFile& f = archive.files[size_t(files[size_t(index)])];
    if (!f.hasData || tooLarge[size_t(f.folder)]) return nullptr;
    std::unique_ptr<SevenZipFolderReader> folder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The reader of the file closed last goes on if it stands before this
      // file in the same folder; else it goes before a new one starts (each
      // holds a dictionary).
      if (parked_ && parked_->reader) {
        auto* data = static_cast<FileData*>(parked_->reader.get());
        const SevenZipFolderReader* r = data->Reader();
        if (r && r->Folder() == f.folder && r->Position() <= f.offset) folder = data->Release();
        parked_.reset();
      }
    }
    // Or a restart point of the folder nearer to the file than either.
    const SevenZipRestart restart = RestartBefore(f.folder, f.offset);
    if (!folder || folder->Position() < restart.unpacked)
      folder = SevenZipFolderReader::Open(file_, archive, f.folder, restart);
    if (!folder || !PassTo(*folder, f.offset)) return nullptr;
    return std::make_unique<FileData>(std::move(folder), f);
  }

  SevenZipArchive archive;
  std::vector<uint64_t> files;                  // the archive's file of each entry (a node's `where`)
  std::vector<uint64_t> entryOf;                // the entry of each of the archive's files, or kNone
  std::vector<bool> tooLarge;                   // of each folder: needs more memory to decode than allowed
  std::vector<std::vector<uint64_t>> byFolder;  // the files with data of each folder, in order

 private:
  // The last restart point of a folder at or before offset; the folder's
  // restart points are found the first time one is asked for.
  SevenZipRestart RestartBefore(uint64_t folder, uint64_t offset) {
    if (offset < kRestartWorth) return {};
    std::lock_guard<std::mutex> lock(restartsMutex_);
    if (restarts_.empty()) restarts_.resize(archive.folders.size());
    std::vector<SevenZipRestart>& points = restarts_[size_t(folder)];
    if (points.empty()) points = SevenZipRestarts(*file_, archive, folder);
    auto after = std::upper_bound(points.begin(), points.end(), offset,
                                  [](uint64_t at, const SevenZipRestart& r) { return at < r.unpacked; });
    return after == points.begin() ? SevenZipRestart() : *(after - 1);
  }

  // Decodes the folder on to `offset`, keeping the files passed whole on the
  // way (those a drive lists, up to kKeepEntry each) when their CRC is right.
  bool PassTo(SevenZipFolderReader& r, uint64_t offset) {
    const std::vector<uint64_t>& inFolder = byFolder[size_t(r.Folder())];
    auto next = std::lower_bound(inFolder.begin(), inFolder.end(), r.Position(),
                                 [&](uint64_t file, uint64_t at) { return archive.files[size_t(file)].offset < at; });
    for (; r.Position() < offset && next != inFolder.end(); ++next) {
      const SevenZipFile& f = archive.files[size_t(*next)];
      const uint64_t entry = entryOf[size_t(*next)];
      if (f.offset != r.Position() || f.offset + f.size > offset || f.size > kKeepEntry || entry == kNone ||
          Kept(entry)) {
        if (f.offset + f.size > r.Position() && !r.Skip(std::min(f.offset + f.size, offset) - r.Position()))
          return false;
        continue;
      }
      auto data = std::make_shared<std::string>(size_t(f.size), '\0');
      for (size_t got = 0; got < data->size();) {
        const ssize_t n = r.Read(data->data() + got, data->size() - got);
        if (n <= 0) return false;
        got += size_t(n);
      }
      if (!f.crcDefined ||
          uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data->data()), uInt(data->size()))) == f.crc)
        Keep(entry, std::move(data), kKeepPassed);
    }
    return r.Position() >= offset || r.Skip(offset - r.Position());
  }

  std::shared_ptr<ImageFile> file_;
  std::mutex restartsMutex_;
  std::vector<std::vector<SevenZipRestart>> restarts_;  // of each folder, once found
};

SevenZipVolume::SevenZipVolume(std::string_view label) { label_ = DosLabel(label); }

std::unique_ptr<SevenZipVolume> SevenZipVolume::Mount(std::shared_ptr<ImageFile> file, std::string_view label) {
  if (SevenZipSignature(*file, true) != 0) return nullptr;
  auto entries = std::make_shared<Entries>(file);
  SevenZipArchive& a = entries->archive;
  if (!ReadSevenZip(*file, 0, a)) return nullptr;
  for (const SevenZipFolder& f : a.folders)
    if (f.streams > 0 && !SevenZipDecodes(f)) return nullptr;
  entries->tooLarge.resize(a.folders.size());
  for (size_t i = 0; i < a.folders.size(); ++i)
    entries->tooLarge[i] = a.folders[i].memory > kDecoderMemory || SevenZipDecoderMemory(a.folders[i]) > kDecoderMemory;
  entries->byFolder.resize(a.folders.size());
  entries->entryOf.assign(a.files.size(), kNone);
  std::unique_ptr<SevenZipVolume> volume(new SevenZipVolume(label));
  volume->entries_ = entries;
  for (size_t i = 0; i < a.files.size(); ++i) {
    const SevenZipFile& f = a.files[i];
    if (f.hasData) entries->byFolder[size_t(f.folder)].push_back(i);
    if (f.anti || f.path.empty()) continue;
    bool directory = f.directory;
    // A Unix mode in the attributes tells the kind; links and devices are
    // not listed.
    const uint32_t type = f.attributes >> 16 & 0170000;
    if (f.attributesDefined && (f.attributes & 0x8000) && type != 0) {
      if (type != 0040000 && type != 0100000) continue;
      directory = type == 0040000;
    }
    StoredTree::Node* node = volume->tree_.AddPath(f.path, directory);
    if (!node || directory) continue;
    node->where = entries->files.size();
    node->size = f.hasData ? f.size : 0;
    entries->entryOf[i] = entries->files.size();
    entries->files.push_back(i);
  }
  volume->tree_.Finish();
  return volume;
}

std::unique_ptr<VolumeFile> SevenZipVolume::OpenFile(const StoredTree::Node& node) {
  return OpenEntryFile(entries_, node.where, node.size);
}

}  // namespace volumes
