/*
 * Mounts a FAT12 or FAT16 disk image and serves folder listings and file reads from it. Mount
 * turns the boot sector into a Layout of byte offsets, loads the first FAT into memory and derives
 * from it which clusters may start a directory; later calls rely on that state. Paths are walked
 * folder by folder from the root, for which cluster number 0 stands. Folders once read stay in
 * folders_, so later changes to their entries in the image are not seen. An opened file carries
 * its own cluster chain and a share of the image, and does not need the volume any more.
 */
#include "volumes/volume_fat.h"

#include <algorithm>
#include <cstring>

namespace volumes {
namespace {

constexpr uint32_t kBootSector = 512;
constexpr size_t kSignature = 510;  // 55h AAh
// BIOS parameter block fields.
constexpr size_t kBytesPerSector = 0x0B, kSectorsPerCluster = 0x0D, kReservedSectors = 0x0E, kFatCount = 0x10,
                 kRootEntries = 0x11, kTotalSectors16 = 0x13, kMedia = 0x15, kSectorsPerFat = 0x16,
                 kTotalSectors32 = 0x20, kExtendedSignature = 0x26, kBootLabel = 0x2B;
// Partition table of a hard disk's first sector.
constexpr size_t kPartitionTable = 0x1BE, kPartitionEntry = 16, kPartitionType = 4, kPartitionStart = 8;
// Directory entry fields.
constexpr size_t kEntrySize = 32, kEntryAttributes = 11, kEntryCluster = 26, kEntrySize32 = 28;
constexpr uint8_t kDeleted = 0xE5, kEndOfDirectory = 0x00, kLongName = 0x0F;
// The cluster count alone decides the kind: up to 4084 is FAT12, up to 65524 FAT16, more is
// refused. The last cluster number is then at most 4085 or 65525, below the bad-cluster marks FF7h
// (4087) and FFF7h (65527), so a walk stops at such a mark as at a cluster outside the disk.
constexpr uint32_t kFat12Limit = 4085, kFat16Limit = 65525;
// The most entries a directory has on a FAT disk (2 MB of them).
constexpr size_t kMaxDirectoryEntries = 65536;

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The layout a boot sector describes, or false with the reason when its
// BIOS parameter block does not hold together.
bool ParseBootSector(const unsigned char* b, uint64_t start, FatVolume::Layout& l, std::string& error) {
  uint32_t bps = Le16(b + kBytesPerSector), spc = b[kSectorsPerCluster], reserved = Le16(b + kReservedSectors);
  uint32_t fats = b[kFatCount], rootEntries = Le16(b + kRootEntries), spf = Le16(b + kSectorsPerFat);
  uint32_t total = Le16(b + kTotalSectors16) ? Le16(b + kTotalSectors16) : Le32(b + kTotalSectors32);
  uint8_t media = b[kMedia];
  // Set ahead for the plain failures below and left in place on success, so callers must go by the
  // return value, not by the text.
  error = "bad BIOS parameter block";
  // spc & (spc - 1) is zero for powers of two (8 & 7 is 0, 6 & 5 is 4) but also for 0, which needs
  // its own test because spc is a divisor below.
  if ((bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) || spc == 0 || (spc & (spc - 1)) != 0 ||
      reserved == 0 || fats == 0 || fats > 4 || rootEntries == 0 || total == 0 || (media < 0xF8 && media != 0xF0))
    return false;
  if (spf == 0) {
    error = "not a FAT12 or FAT16 file system";
    return false;
  }
  // A 1.44 MB floppy has 224 root entries, one reserved sector, two FATs of 9 sectors and 2880
  // sectors in all: the root takes 224 * 32 / 512 = 14 sectors, data starts at sector 1 + 18 + 14
  // = 33, and 2847 clusters of one sector remain, so it is FAT12.
  uint64_t rootSectors = (uint64_t(rootEntries) * kEntrySize + bps - 1) / bps;
  uint64_t dataSector = reserved + uint64_t(fats) * spf + rootSectors;
  if (dataSector >= total) return false;
  uint64_t clusters = (total - dataSector) / spc;
  if (clusters == 0) return false;
  if (clusters >= kFat16Limit) {
    error = "not a FAT12 or FAT16 file system";
    return false;
  }
  l.start = start;
  l.bytesPerSector = bps;
  l.clusterBytes = bps * spc;
  l.fatStart = start + uint64_t(reserved) * bps;
  l.rootStart = start + (reserved + uint64_t(fats) * spf) * bps;
  l.rootEntries = rootEntries;
  l.dataStart = start + dataSector * bps;
  l.clusters = uint32_t(clusters);
  l.fat12 = clusters < kFat12Limit;
  // The FAT must reach the last cluster.
  uint64_t fatBytes = uint64_t(spf) * bps,
           needed = l.fat12 ? (uint64_t(clusters) + 2) * 3 / 2 + 1 : (uint64_t(clusters) + 2) * 2;
  // For the 2847 clusters of that floppy, needed is 2849 * 3 / 2 + 1 = 4274 bytes, and its 9 FAT
  // sectors give 4608. The two extra entries are those of the numbers 0 and 1, which have no data
  // cluster.
  if (fatBytes < needed) return false;
  l.bootLabel.clear();
  if (b[kExtendedSignature] == 0x29) {
    std::string text(reinterpret_cast<const char*>(b + kBootLabel), 11);
    if (text != "NO NAME    " && text.find_first_not_of(' ') != std::string::npos) l.bootLabel = text;
  }
  return true;
}

// A directory entry's DOS name: the 8 and 3 characters without their blanks.
std::string EntryName(const unsigned char* e) {
  std::string base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
  if (uint8_t(base[0]) == 0x05) base[0] = char(kDeleted);  // a name that starts with E5h
  // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // field is erased. "README  " and "TXT" become README.TXT.
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  return ext.empty() ? base : base + "." + ext;
}

// An open file: its clusters are looked up once, at open, so a read needs no FAT. Every number in
// chain_ must be a data cluster, 2 or higher, because ReadAt subtracts 2 to find its place; Chain
// delivers no others.
class FatFile final : public VolumeFile {
 public:
  FatFile(std::shared_ptr<ImageFile> image, const FatVolume::Layout& layout, std::vector<uint32_t> chain, uint32_t size)
      : image_(std::move(image)), layout_(layout), chain_(std::move(chain)), size_(size) {}
  uint32_t Size() const override { return size_; }
  VolumeStatus ReadAt(uint32_t position, void* buffer, uint16_t count, uint16_t& got) override {
    got = 0;
    // The file ends where its chain does, whatever its size says.
    uint64_t end = std::min<uint64_t>(size_, uint64_t(chain_.size()) * layout_.clusterBytes);
    // Each round reads up to the end of one cluster. With 1024-byte clusters, 1000 bytes from
    // position 1500 start in chain_[1] at offset 476: the first round takes 548 bytes, the second
    // 452 from chain_[2]. A position at or past the end skips the loop and gives Ok with got 0.
    while (got < count && position + got < end) {
      uint64_t at = uint64_t(position) + got;
      uint64_t index = at / layout_.clusterBytes, within = at % layout_.clusterBytes;
      size_t step = size_t(std::min<uint64_t>({uint64_t(count - got), layout_.clusterBytes - within, end - at}));
      uint64_t where = layout_.dataStart + uint64_t(chain_[index] - 2) * layout_.clusterBytes + within;
      // On a fault got still counts the bytes that earlier rounds delivered.
      if (!image_->ReadAll(where, static_cast<char*>(buffer) + got, step))
        return VolumeStatus::Critical(kCriticalReadFault);
      got = uint16_t(got + step);
    }
    return VolumeStatus::Ok();
  }

 private:
  std::shared_ptr<ImageFile> image_;
  FatVolume::Layout layout_;
  std::vector<uint32_t> chain_;
  uint32_t size_;
};

}  // namespace

bool FatVolume::Recognise(const ImageFile& file) {
  unsigned char signature[2];
  return file.ReadAll(kSignature, signature, 2) && signature[0] == 0x55 && signature[1] == 0xAA;
}

std::unique_ptr<FatVolume> FatVolume::Mount(std::shared_ptr<ImageFile> file, std::string_view label,
                                            std::string& error) {
  unsigned char boot[kBootSector];
  if (!file->ReadAll(0, boot, sizeof boot)) {
    error = "cannot read the boot sector";
    return nullptr;
  }
  Layout layout;
  if (!ParseBootSector(boot, 0, layout, error)) {
    // A hard disk image: the first FAT12 or FAT16 partition of its table.
    std::string partitionError = error;
    bool found = false;
    // The first entry of a fitting type decides: if its boot sector cannot be read or does not
    // parse, the mount fails and later entries are not tried.
    for (size_t i = 0; i < 4 && !found; ++i) {
      const unsigned char* p = boot + kPartitionTable + i * kPartitionEntry;
      uint8_t type = p[kPartitionType];
      if (type != 0x01 && type != 0x04 && type != 0x06 && type != 0x0E) continue;
      // The table counts in 512-byte sectors whatever bytesPerSector the file system uses: a start
      // of 63 is byte 32256.
      uint64_t start = uint64_t(Le32(p + kPartitionStart)) * kBootSector;
      unsigned char partition[kBootSector];
      if (!file->ReadAll(start, partition, sizeof partition)) {
        error = "cannot read the boot sector of its first FAT partition";
        return nullptr;
      }
      if (!ParseBootSector(partition, start, layout, error)) return nullptr;
      found = true;
    }
    if (!found) {
      error = partitionError;
      return nullptr;
    }
  }
  std::unique_ptr<FatVolume> volume(new FatVolume(file, layout));
  // The first FAT as far as the clusters need; what a cut-short image lacks
  // reads as free clusters, so chains end there.
  size_t fatBytes = layout.fat12 ? (size_t(layout.clusters) + 2) * 3 / 2 + 1 : (size_t(layout.clusters) + 2) * 2;
  volume->fat_.assign(fatBytes, 0);
  size_t got;
  if (!file->ReadAt(layout.fatStart, volume->fat_.data(), fatBytes, got)) {
    error = "cannot read the FAT";
    return nullptr;
  }
  // Must come after fat_ is filled, since it follows the chains there, and before any subdirectory
  // is read, since ReadDirectory looks its start cluster up in heads_.
  volume->FindChainHeads();
  volume->label_ = DosLabel(label);
  // Without a given label, a label entry in the root wins over the boot sector's. A root that
  // cannot be read does not fail the mount here; the boot label then stays.
  if (label.empty()) {
    volume->label_ = layout.bootLabel;
    std::vector<unsigned char> root;
    if (volume->ReadDirectory(0, root).IsOk()) {
      for (size_t at = 0; at + kEntrySize <= root.size(); at += kEntrySize) {
        const unsigned char* e = &root[at];
        uint8_t attributes = e[kEntryAttributes];
        // The attributes of a long-name entry, 0Fh, include the label bit, so such entries must be
        // ruled out before that bit is tested.
        if (e[0] != kDeleted && attributes != kLongName && (attributes & kAttrLabel)) {
          volume->label_.assign(reinterpret_cast<const char*>(e), 11);
          break;
        }
      }
    }
  }
  return volume;
}

// The FAT entry of a cluster, with end marks turned into FFFFFFFFh so that one range check by the
// caller ends a walk at them too. Free entries come back as 0. The cluster must be below clusters
// + 2, as fat_ is indexed without a check.
uint32_t FatVolume::Next(uint32_t cluster) const {
  if (layout_.fat12) {
    // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits of
    // the pair there; cluster 5 starts at byte 7 and takes the high 12.
    size_t at = size_t(cluster) * 3 / 2;
    uint16_t pair = Le16(&fat_[at]);
    uint32_t value = cluster & 1 ? pair >> 4 : pair & 0xFFF;
    return value >= 0xFF8 ? 0xFFFFFFFF : value;
  }
  uint32_t value = Le16(&fat_[size_t(cluster) * 2]);
  return value >= 0xFFF8 ? 0xFFFFFFFF : value;
}

void FatVolume::FindChainHeads() {
  const uint32_t end = layout_.clusters + 2;
  // Just none, one and several matter; stopping at 2 also keeps the byte from wrapping on a FAT
  // where hundreds of entries name one cluster.
  std::vector<uint8_t> into(end, 0);  // how many clusters lead to each, at most 2
  for (uint32_t c = 2; c < end; ++c)
    if (uint32_t n = Next(c); n >= 2 && n < end && into[n] < 2) ++into[n];
  heads_.assign(end, false);
  // With 2 -> 3 -> 4 and 7 -> 4, cluster 3 is led to once and is no head, while 2 and 7 (by none)
  // and 4 (by two) are. Free clusters that nothing names count as heads as well.
  for (uint32_t c = 2; c < end; ++c) heads_[c] = into[c] != 1;
  // Each cluster that exactly one leads to belongs to the chain of that one:
  // walking on from every head reaches all of them but the rings.
  std::vector<bool> reached(end, false);
  auto walk = [&](uint32_t c) {
    reached[c] = true;
    for (uint32_t n = Next(c); n >= 2 && n < end && !heads_[n] && !reached[n]; n = Next(n)) reached[n] = true;
  };
  for (uint32_t c = 2; c < end; ++c)
    if (heads_[c]) walk(c);
  // What is left lies on rings such as 5 -> 6 -> 5, where each cluster is led to once. Going
  // upwards meets 5 first, makes it the head, and its walk marks 6, so a ring gets exactly one
  // head.
  for (uint32_t c = 2; c < end; ++c) {
    if (reached[c]) continue;
    heads_[c] = true;
    walk(c);
  }
}

// Used for files, which may share clusters, so heads_ plays no part here. A start of 0 or a limit
// of 0 gives an empty chain; passed ends a chain that turns back on itself.
std::vector<uint32_t> FatVolume::Chain(uint32_t start, uint64_t limit) const {
  std::vector<uint32_t> chain;
  std::vector<bool> passed(size_t(layout_.clusters) + 2);
  for (uint32_t c = start; chain.size() < limit && c >= 2 && c < layout_.clusters + 2 && !passed[c]; c = Next(c)) {
    passed[c] = true;
    chain.push_back(c);
  }
  return chain;
}

VolumeStatus FatVolume::ReadDirectory(uint32_t cluster, std::vector<unsigned char>& raw) const {
  raw.clear();
  auto readRegion = [&](uint64_t where, size_t bytes) {
    size_t old = raw.size();
    raw.resize(old + bytes);
    return file_->ReadAll(where, raw.data() + old, bytes);
  };
  // Cuts raw at the first end mark from a given offset. Sectors are at least 512 bytes, so
  // clusters hold whole 32-byte entries and a scan that begins at a cluster's start stays in step
  // with them.
  auto ended = [&](size_t from) {
    for (size_t at = from; at + kEntrySize <= raw.size(); at += kEntrySize)
      if (raw[at] == kEndOfDirectory) {
        raw.resize(at);
        return true;
      }
    return false;
  };
  if (cluster == 0) {
    if (!readRegion(layout_.rootStart, size_t(layout_.rootEntries) * kEntrySize)) {
      raw.clear();
      return VolumeStatus::Critical(kCriticalReadFault);
    }
    ended(0);
    return VolumeStatus::Ok();
  }
  // A directory starts at a head and goes on over the clusters that only
  // its own chain leads to; one outside the disk has none.
  if (cluster < 2 || cluster >= layout_.clusters + 2) return VolumeStatus::Ok();
  if (!heads_[cluster]) return VolumeStatus::Critical(kCriticalReadFault);
  const size_t most = kMaxDirectoryEntries * kEntrySize;
  // This needs no record of passed clusters: the walk moves on just to clusters that are not
  // heads, whose single predecessor is the one before, so it cannot come back to one it has read.
  for (uint32_t c = cluster;;) {
    size_t from = raw.size();
    if (!readRegion(layout_.dataStart + uint64_t(c - 2) * layout_.clusterBytes, layout_.clusterBytes)) {
      raw.clear();
      return VolumeStatus::Critical(kCriticalReadFault);
    }
    if (ended(from)) break;
    if (raw.size() >= most) {
      raw.resize(most);
      break;
    }
    c = Next(c);
    if (c < 2 || c >= layout_.clusters + 2 || heads_[c]) break;
  }
  return VolumeStatus::Ok();
}

// Answers from folders_ when it can. A failed read is not kept, so the next call tries again. The
// pointer handed out stays valid while other folders are added, as a std::map does not move its
// elements.
VolumeStatus FatVolume::ReadFolder(uint32_t cluster, const Folder*& folder) {
  if (auto it = folders_.find(cluster); it != folders_.end()) {
    folder = &it->second;
    return VolumeStatus::Ok();
  }
  std::vector<unsigned char> raw;
  if (VolumeStatus s = ReadDirectory(cluster, raw); !s.IsOk()) return s;
  auto entries = std::make_shared<std::vector<DirEntry>>();
  Folder made;
  for (size_t at = 0; at + kEntrySize <= raw.size(); at += kEntrySize) {
    const unsigned char* e = &raw[at];
    uint8_t attributes = e[kEntryAttributes];
    if (e[0] == kDeleted || attributes == kLongName || (attributes & kAttrLabel)) continue;
    bool directory = (attributes & kAttrDirectory) != 0;
    entries->push_back({EntryName(e), uint8_t(attributes & 0x3F), directory ? 0 : Le32(e + kEntrySize32)});
    // Kept in step with entries: starts[i] belongs to entry i, so an entry skipped above must be
    // missing from both.
    made.starts.push_back(Le16(e + kEntryCluster));
  }
  made.entries = std::move(entries);
  folder = &(folders_[cluster] = std::move(made));
  return VolumeStatus::Ok();
}

VolumeStatus FatVolume::Resolve(const DosPath& path, const Folder*& folder) {
  if (VolumeStatus s = ReadFolder(0, folder); !s.IsOk()) return s;
  for (const std::string& part : path) {
    const std::vector<DirEntry>& entries = *folder->entries;
    size_t i = 0;
    while (i < entries.size() && !(entries[i].name == part && (entries[i].attributes & kAttrDirectory))) ++i;
    // The "." and ".." entries of a subdirectory are listed like others, but a path may not lead
    // through them.
    if (i == entries.size() || part == "." || part == "..") return VolumeStatus::Error(kDosPathNotFound);
    uint32_t start = folder->starts[i];
    // ReadFolder takes 0 for the root, so without this test such a folder would show the root's
    // entries.
    if (start == 0) return VolumeStatus::Error(kDosPathNotFound);  // a folder without clusters
    if (VolumeStatus s = ReadFolder(start, folder); !s.IsOk()) return s;
  }
  return VolumeStatus::Ok();
}

VolumeStatus FatVolume::Probe() {
  const Folder* folder;
  return ReadFolder(0, folder);
}

VolumeStatus FatVolume::Label(std::string& label) {
  label = label_;
  return VolumeStatus::Ok();
}

VolumeStatus FatVolume::List(const DosPath& path, DirListing& entries) {
  // Callers get an empty listing, not a null pointer, when the path fails.
  static const DirListing kNone = std::make_shared<const std::vector<DirEntry>>();
  entries = kNone;
  const Folder* folder;
  if (VolumeStatus s = Resolve(path, folder); !s.IsOk()) return s;
  entries = folder->entries;
  return VolumeStatus::Ok();
}

VolumeStatus FatVolume::Open(const DosPath& path, std::string_view name, std::unique_ptr<VolumeFile>& file) {
  file.reset();
  const Folder* folder;
  if (VolumeStatus s = Resolve(path, folder); !s.IsOk()) return s;
  const std::vector<DirEntry>& entries = *folder->entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != name) continue;
    if (entries[i].attributes & kAttrDirectory) return VolumeStatus::Error(kDosAccessDenied);
    uint32_t size = entries[i].size;
    // Rounded up: 1025 bytes in 1024-byte clusters need 2. Clusters linked beyond the file's size
    // are left out of its chain.
    uint64_t clusters = (uint64_t(size) + layout_.clusterBytes - 1) / layout_.clusterBytes;
    file = std::make_unique<FatFile>(file_, layout_, Chain(folder->starts[i], clusters), size);
    return VolumeStatus::Ok();
  }
  return VolumeStatus::Error(kDosFileNotFound);
}

}  // namespace volumes
