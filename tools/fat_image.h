// A FAT12 1.44 MB floppy image made in memory, as FORMAT and COPY would leave
// it: one boot sector with its BIOS parameter block, two FATs, a root
// directory of 224 entries, clusters of one sector. Names are given as DOS
// names (NAME.EXT, capitals). The demo's floppy and tests that need a disk
// with particular damage use it; the raw bytes stay open for such damage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fatimage {

class Floppy {
 public:
  static constexpr uint32_t kSector = 512, kSectors = 2880, kFatSectors = 9, kRootEntries = 224;
  static constexpr uint32_t kFatStart = 1, kRootStart = 1 + 2 * kFatSectors;
  static constexpr uint32_t kDataStart = kRootStart + kRootEntries * 32 / kSector;
  static constexpr uint32_t kClusters = kSectors - kDataStart;
  static constexpr uint16_t kEnd = 0xFFF;

  // label: up to 11 characters, empty for none (written to the boot sector
  // and as the root's label entry).
  explicit Floppy(std::string_view label = {}) : bytes(size_t(kSectors) * kSector) {
    uint8_t* b = bytes.data();
    const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
    std::memcpy(b, jump, 3);
    std::memcpy(b + 3, "PICBROWS", 8);
    Put16(b + 0x0B, kSector);
    b[0x0D] = 1;         // sectors per cluster
    Put16(b + 0x0E, 1);  // reserved sectors
    b[0x10] = 2;         // FATs
    Put16(b + 0x11, kRootEntries);
    Put16(b + 0x13, kSectors);
    b[0x15] = 0xF0;  // media: 3.5" high density
    Put16(b + 0x16, kFatSectors);
    Put16(b + 0x18, 18);  // sectors per track
    Put16(b + 0x1A, 2);   // heads
    b[0x26] = 0x29;       // extended boot record
    std::string padded = Padded(label.empty() ? "NO NAME" : label, 11);
    std::memcpy(b + 0x2B, padded.data(), 11);
    std::memcpy(b + 0x36, "FAT12   ", 8);
    b[510] = 0x55;
    b[511] = 0xAA;
    SetFat(0, 0xFF0);
    SetFat(1, kEnd);
    if (!label.empty()) {
      uint8_t e[32] = {};
      std::memcpy(e, padded.data(), 11);
      e[11] = 0x08;
      AddEntry(0, e);
    }
  }

  // A folder in a folder (0: the root); its first cluster.
  uint16_t AddDir(uint16_t parent, std::string_view name, uint8_t attributes = 0) {
    uint16_t cluster = Allocate(1);
    uint8_t dot[32] = {}, dotdot[32] = {};
    Entry(dot, ".", 0x10, cluster, 0);
    Entry(dotdot, "..", 0x10, parent, 0);
    std::memcpy(Cluster(cluster), dot, 32);
    std::memcpy(Cluster(cluster) + 32, dotdot, 32);
    uint8_t e[32];
    Entry(e, name, uint8_t(0x10 | attributes), cluster, 0);
    AddEntry(parent, e);
    return cluster;
  }
  // A file in a folder (0: the root), in clusters one after the other; its
  // first cluster (0 for an empty file).
  uint16_t AddFile(uint16_t folder, std::string_view name, std::string_view content, uint8_t attributes = 0x20) {
    uint32_t count = uint32_t((content.size() + kSector - 1) / kSector);
    uint16_t first = count ? Allocate(count) : 0;
    for (uint32_t i = 0; i < count; ++i) {
      size_t n = std::min<size_t>(kSector, content.size() - size_t(i) * kSector);
      std::memcpy(Cluster(uint16_t(first + i)), content.data() + size_t(i) * kSector, n);
    }
    uint8_t e[32];
    Entry(e, name, attributes, first, uint32_t(content.size()));
    AddEntry(folder, e);
    return first;
  }
  // A raw 32-byte entry at the next free slot of a folder (0: the root);
  // a subfolder grows by a cluster when full. False when the root is full.
  bool AddEntry(uint16_t folder, const uint8_t* entry) {
    if (folder == 0) {
      for (uint32_t i = 0; i < kRootEntries; ++i) {
        uint8_t* slot = bytes.data() + size_t(kRootStart) * kSector + i * 32;
        if (slot[0] == 0) return std::memcpy(slot, entry, 32), true;
      }
      return false;
    }
    for (uint16_t c = folder;; c = uint16_t(Fat(c))) {
      for (uint32_t i = 0; i < kSector; i += 32)
        if (Cluster(c)[i] == 0) return std::memcpy(Cluster(c) + i, entry, 32), true;
      if (Fat(c) >= 0xFF8) SetFat(c, Allocate(1));
    }
  }

  uint16_t Fat(uint16_t cluster) const {
    const uint8_t* f = bytes.data() + size_t(kFatStart) * kSector + cluster * 3 / 2;
    uint16_t pair = uint16_t(f[0] | f[1] << 8);
    return cluster & 1 ? uint16_t(pair >> 4) : uint16_t(pair & 0xFFF);
  }
  // Sets an entry in both FATs.
  void SetFat(uint16_t cluster, uint16_t value) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
      uint8_t* f = bytes.data() + size_t(kFatStart + copy * kFatSectors) * kSector + cluster * 3 / 2;
      if (cluster & 1) {
        f[0] = uint8_t((f[0] & 0x0F) | (value << 4 & 0xF0));
        f[1] = uint8_t(value >> 4);
      } else {
        f[0] = uint8_t(value);
        f[1] = uint8_t((f[1] & 0xF0) | (value >> 8 & 0x0F));
      }
    }
  }
  uint8_t* Cluster(uint16_t cluster) { return bytes.data() + (size_t(kDataStart) + cluster - 2) * kSector; }

  bool Save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
  }

  // A 32-byte directory entry.
  static void Entry(uint8_t* e, std::string_view name, uint8_t attributes, uint16_t cluster, uint32_t size) {
    std::memset(e, 0, 32);
    std::string base(name), ext;
    if (name != "." && name != "..") {
      size_t dot = name.find('.');
      base = std::string(name.substr(0, dot));
      if (dot != std::string_view::npos) ext = std::string(name.substr(dot + 1));
    }
    std::memcpy(e, Padded(base, 8).data(), 8);
    std::memcpy(e + 8, Padded(ext, 3).data(), 3);
    e[11] = attributes;
    Put16(e + 26, cluster);
    Put16(e + 28, uint16_t(size));
    Put16(e + 30, uint16_t(size >> 16));
  }

  std::vector<uint8_t> bytes;

 private:
  static void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  }
  static std::string Padded(std::string_view text, size_t n) {
    std::string s(text.substr(0, n));
    s.resize(n, ' ');
    return s;
  }
  // count free clusters in a row, chained and ended; the first of them.
  uint16_t Allocate(uint32_t count) {
    if (next_ + count > kClusters + 2) throw std::length_error("the floppy image is full");
    uint16_t first = next_;
    for (uint32_t i = 0; i < count; ++i) SetFat(uint16_t(first + i), i + 1 < count ? uint16_t(first + i + 1) : kEnd);
    next_ = uint16_t(next_ + count);
    return first;
  }
  uint16_t next_ = 2;
};

}  // namespace fatimage
