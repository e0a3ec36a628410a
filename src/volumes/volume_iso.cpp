#include "volumes/volume_iso.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace volumes {
namespace {

constexpr uint64_t kSectorSize = 2048;
constexpr uint64_t kFirstDescriptor = 16;  // sectors 0..15 are the system area
constexpr size_t kMaxDescriptors = 64;

// Volume descriptor types and fields.
constexpr uint8_t kPrimary = 1, kSupplementary = 2, kTerminator = 255;
constexpr size_t kVolumeId = 40, kVolumeIdLength = 32;
constexpr size_t kEscapes = 88;
constexpr size_t kBlockSize = 128;
constexpr size_t kRootRecord = 156;

// Directory record fields.
constexpr size_t kExtent = 2, kDataLength = 10, kFlags = 25, kNameLength = 32, kName = 33;
constexpr uint8_t kFlagHidden = 0x01, kFlagDirectory = 0x02;
constexpr size_t kMinRecord = 34;

uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A Joliet name: UCS-2 big-endian, to UTF-8.
std::string FromUcs2(const unsigned char* p, size_t length) {
  std::string out;
  for (size_t i = 0; i + 1 < length; i += 2) {
    unsigned c = unsigned(p[i]) << 8 | p[i + 1];
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | c >> 6));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | c >> 12));
      out.push_back(char(0x80 | (c >> 6 & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The Rock Ridge name in a record's system use area (its NM entries), or
// empty when it has none.
std::string RockRidgeName(const unsigned char* use, size_t length) {
  std::string name;
  for (size_t at = 0; at + 4 <= length;) {
    size_t entryLength = use[at + 2];
    if (entryLength < 4 || at + entryLength > length) break;
    if (use[at] == 'N' && use[at + 1] == 'M' && entryLength >= 5) {
      uint8_t flags = use[at + 4];
      if (flags & 0x06) return {};  // "." or "..": not a name of its own
      name.append(reinterpret_cast<const char*>(use + at + 5), entryLength - 5);
    }
    at += entryLength;
  }
  return name;
}

// The ISO name of a record without its version and a trailing dot.
std::string IsoName(std::string name) {
  if (size_t semi = name.find(';'); semi != std::string::npos) name.resize(semi);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

std::string Trimmed(const unsigned char* p, size_t length) {
  std::string text(reinterpret_cast<const char*>(p), length);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class IsoFile final : public VolumeFile {
 public:
  IsoFile(std::shared_ptr<ImageFile> image, uint64_t start, uint32_t size)
      : image_(std::move(image)), start_(start), size_(size) {}
  uint32_t Size() const override { return size_; }
  VolumeStatus ReadAt(uint32_t position, void* buffer, uint16_t count, uint16_t& got) override {
    got = 0;
    if (position >= size_) return VolumeStatus::Ok();
    uint16_t want = uint16_t(std::min<uint32_t>(count, size_ - position));
    if (!image_->ReadAll(start_ + position, buffer, want)) return VolumeStatus::Critical(kCriticalReadFault);
    got = want;
    return VolumeStatus::Ok();
  }

 private:
  std::shared_ptr<ImageFile> image_;
  uint64_t start_;
  uint32_t size_;
};

// The descriptors from sector 16 on: the primary one, and a Joliet one
// (supplementary, with a UCS-2 escape sequence); empty where there is none.
struct Descriptors {
  std::vector<unsigned char> primary, joliet;
};

Descriptors ReadDescriptors(const ImageFile& file) {
  Descriptors found;
  unsigned char d[kSectorSize];
  for (size_t i = 0; i < kMaxDescriptors; ++i) {
    if (!file.ReadAll((kFirstDescriptor + i) * kSectorSize, d, sizeof d) || std::memcmp(d + 1, "CD001", 5) != 0) break;
    if (d[0] == kTerminator) break;
    if (d[0] == kPrimary && found.primary.empty()) found.primary.assign(d, d + sizeof d);
    if (d[0] == kSupplementary && found.joliet.empty() && d[kEscapes] == '%' && d[kEscapes + 1] == '/' &&
        (d[kEscapes + 2] == '@' || d[kEscapes + 2] == 'C' || d[kEscapes + 2] == 'E'))
      found.joliet.assign(d, d + sizeof d);
  }
  return found;
}

// Rock Ridge shows as a SUSP "SP" entry in the root's own "." record, at
// that byte of the image.
bool HasRockRidge(const ImageFile& file, uint64_t rootAt) {
  unsigned char first[kSectorSize];
  if (!file.ReadAll(rootAt, first, sizeof first) || first[0] < kMinRecord) return false;
  size_t nameLength = first[kNameLength];
  size_t use = kName + nameLength + (nameLength % 2 == 0 ? 1 : 0);
  return use + 7 <= first[0] && first[use] == 'S' && first[use + 1] == 'P' && first[use + 4] == 0xBE &&
         first[use + 5] == 0xEF;
}

// A directory record's name: Rock Ridge's where asked for and present, else
// Joliet's or ISO 9660's as a DOS name; "" for none.
std::string RecordName(const unsigned char* r, size_t length, bool joliet, bool rockRidge) {
  const size_t nameLength = r[kNameLength];
  std::string name;
  if (rockRidge) {
    size_t use = kName + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    if (use < length) name = RockRidgeName(r + use, length - use);
  }
  if (name.empty()) {
    name = joliet ? IsoName(FromUcs2(r + kName, nameLength))
                  : IsoName(std::string(reinterpret_cast<const char*>(r + kName), nameLength));
  }
  return name;
}

}  // namespace

bool IsoVolume::Recognise(const ImageFile& file) {
  unsigned char head[6];
  return file.ReadAll(kFirstDescriptor * kSectorSize, head, sizeof head) && std::memcmp(head + 1, "CD001", 5) == 0;
}

std::unique_ptr<IsoVolume> IsoVolume::Mount(std::shared_ptr<ImageFile> file, std::string_view label,
                                            std::string& error) {
  std::unique_ptr<IsoVolume> volume(new IsoVolume(file));
  const Descriptors d = ReadDescriptors(*file);
  if (d.primary.empty()) {
    error = "no primary volume descriptor";
    return nullptr;
  }
  const std::vector<unsigned char>& primary = d.primary;
  volume->blockSize_ = uint32_t(primary[kBlockSize]) | uint32_t(primary[kBlockSize + 1]) << 8;
  if (volume->blockSize_ != 512 && volume->blockSize_ != 1024 && volume->blockSize_ != 2048) {
    error = "bad logical block size";
    return nullptr;
  }
  volume->label_ = label.empty() ? DosLabel(Trimmed(&primary[kVolumeId], kVolumeIdLength)) : DosLabel(label);

  const unsigned char* root = &primary[kRootRecord];
  uint32_t rootExtent = Le32(root + kExtent), rootLength = Le32(root + kDataLength);
  const bool rockRidge = HasRockRidge(*file, uint64_t(rootExtent) * volume->blockSize_);
  const bool joliet = !rockRidge && !d.joliet.empty();
  if (joliet) {
    root = &d.joliet[kRootRecord];
    rootExtent = Le32(root + kExtent);
    rootLength = Le32(root + kDataLength);
  }
  volume->ReadTree(rootExtent, rootLength, joliet, rockRidge);
  volume->tree_.Finish();
  return volume;
}

void IsoVolume::ReadTree(uint64_t rootExtent, uint32_t rootLength, bool joliet, bool rockRidge) {
  std::vector<PendingFolder> pending{{&tree_.Root(), rootExtent, rootLength}};
  // The bytes of the image read as directories so far, as [start, end) by
  // start. Directories of an image never share sectors: one that would
  // read sectors read before (a directory pointing back up, or extents that
  // overlap) is not read, so no part of the image is read as a directory
  // twice and the tree grows with the image, not with its square.
  std::map<uint64_t, uint64_t> read;
  auto overlaps = [&](uint64_t from, uint64_t to) {
    auto after = read.lower_bound(to);
    return after != read.begin() && std::prev(after)->second > from;
  };
  while (!pending.empty()) {
    const PendingFolder p = pending.back();
    pending.pop_back();
    const uint64_t from = p.extent * blockSize_, to = from + std::max<uint32_t>(p.length, 1);
    if (overlaps(from, to)) {
      p.folder->unreadable = true;
      continue;
    }
    const uint64_t done = ReadDirectory(p, joliet, rockRidge, pending);
    if (done > 0) read.emplace(from, from + done);
  }
}

uint64_t IsoVolume::ReadDirectory(const PendingFolder& p, bool joliet, bool rockRidge,
                                  std::vector<PendingFolder>& pending) {
  const uint64_t from = p.extent * blockSize_;
  unsigned char sector[kSectorSize];
  uint64_t done = 0;  // bytes of the directory read
  for (uint64_t offset = 0; offset < p.length; offset += kSectorSize) {
    size_t got;
    if (!file_->ReadAt(from + offset, sector, kSectorSize, got) ||
        got < std::min<uint64_t>(kSectorSize, p.length - offset)) {
      p.folder->unreadable = tree_.Children(*p.folder).empty();  // what was read before the damage stays
      break;
    }
    size_t end = size_t(std::min<uint64_t>(kSectorSize, p.length - offset));
    done = offset + end;
    // Records never cross a sector; a zero length byte pads to its end.
    for (size_t at = 0; at + kMinRecord <= end;) {
      const unsigned char* r = &sector[at];
      size_t length = r[0];
      if (length == 0) break;
      if (length < kMinRecord || at + length > end) break;
      size_t nameLength = r[kNameLength];
      at += length;
      if (kName + nameLength > length) continue;
      if (nameLength == 1 && (r[kName] == 0 || r[kName] == 1)) continue;  // "." and ".."
      const std::string name = RecordName(r, length, joliet, rockRidge);
      if (name.empty()) continue;
      bool directory = (r[kFlags] & kFlagDirectory) != 0;
      StoredTree::Node* node = tree_.AddChild(*p.folder, name, directory);
      if (!node || node->where) continue;  // a second record of one name (a multi-extent file)
      node->where = uint64_t(Le32(r + kExtent)) * blockSize_;
      node->size = Le32(r + kDataLength);
      node->attributes = directory ? kAttrDirectory : kAttrReadOnly;
      if (r[kFlags] & kFlagHidden) node->attributes |= kAttrHidden;
      if (directory) pending.push_back({node, Le32(r + kExtent), Le32(r + kDataLength)});
    }
  }
  return done;
}

std::unique_ptr<VolumeFile> IsoVolume::OpenFile(const StoredTree::Node& node) {
  return std::make_unique<IsoFile>(file_, node.where, uint32_t(node.size));
}

}  // namespace volumes
