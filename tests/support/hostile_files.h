// Drive files made to hurt: each small, and each shaped so that a reader
// that trusts its structure pays for it without end (a path of very many
// levels, directories that overlap, directories that share one chain, names
// that share one hash). Tests mount them small; the same makers at full
// size give the cases that are measured.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

// A tar (gzip-compressed unless filter says "none") whose one file X.GIF
// lies `levels` folders deep: "a/" that many times, then the name.
inline bool WriteDeepTar(const std::string& path, size_t levels, const std::string& filter = "gzip") {
  std::string name;
  name.reserve(levels * 2 + 5);
  for (size_t i = 0; i < levels; ++i) name += "a/";
  name += "X.GIF";
  const std::string content = "GIF89a";
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  if (filter == "gzip") archive_write_add_filter_gzip(a);
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, la_int64_t(content.size()));
  ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
  ok = ok && archive_write_data(a, content.data(), content.size()) == la_ssize_t(content.size());
  archive_entry_free(entry);
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

namespace hostile_detail {

inline void Put16(std::string& b, size_t at, uint32_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8 & 0xFF);
}
inline void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
}
// An ISO 9660 both-endian 32-bit field.
inline void PutBoth32(std::string& b, size_t at, uint32_t v) {
  Put32(b, at, v);
  for (int i = 0; i < 4; ++i) b[at + 7 - size_t(i)] = char(v >> (8 * i) & 0xFF);
}
inline std::string IsoRecord(uint32_t extent, uint32_t length, bool directory, const std::string& name) {
  size_t size = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
  std::string r(size, '\0');
  r[0] = char(size);
  PutBoth32(r, 2, extent);
  PutBoth32(r, 10, length);
  r[25] = directory ? 2 : 0;
  r[28] = 1;  // volume sequence number
  r[32] = char(name.size());
  std::memcpy(&r[33], name.data(), name.size());
  return r;
}

}  // namespace hostile_detail

// An ISO image whose root holds n folders D0001.. whose extents all cover
// the root's own sectors: folder k starts k sectors before the root (in
// empty sectors) and runs to the root's end. Read on trust, each of them
// holds the n folders again.
inline std::string OverlappingIso(uint32_t n) {
  using hostile_detail::IsoRecord;
  using hostile_detail::Put16;
  using hostile_detail::PutBoth32;
  constexpr uint32_t kSector = 2048;
  std::vector<std::string> records;
  records.push_back(IsoRecord(0, 0, true, std::string(1, '\0')));  // "."
  records.push_back(IsoRecord(0, 0, true, std::string(1, '\1')));  // ".."
  for (uint32_t k = 1; k <= n; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "D%04u", k);
    records.push_back(IsoRecord(0, 0, true, name));
  }
  // Records never cross a sector.
  uint32_t rootSectors = 1;
  for (size_t used = 0, i = 0; i < records.size(); ++i) {
    if (used + records[i].size() > kSector) ++rootSectors, used = 0;
    used += records[i].size();
  }
  const uint32_t root = 18 + n, rootLength = rootSectors * kSector;
  std::string image(size_t(root + rootSectors) * kSector, '\0');
  // The primary volume descriptor and the terminator.
  std::string pvd(kSector, '\0');
  pvd[0] = 1;
  std::memcpy(&pvd[1], "CD001", 5);
  pvd[6] = 1;
  std::memset(&pvd[40], ' ', 32);
  std::memcpy(&pvd[40], "OVERLAP", 7);
  PutBoth32(pvd, 80, root + rootSectors);
  Put16(pvd, 128, kSector);
  pvd[130] = char(kSector >> 8);
  const std::string rootRecord = IsoRecord(root, rootLength, true, std::string(1, '\0'));
  std::memcpy(&pvd[156], rootRecord.data(), rootRecord.size());
  std::memcpy(&image[16 * kSector], pvd.data(), kSector);
  image[17 * kSector] = char(255);
  std::memcpy(&image[17 * kSector + 1], "CD001", 5);
  image[17 * kSector + 6] = 1;
  // The root: its own records point at it, folder k from k sectors before it.
  records[0] = IsoRecord(root, rootLength, true, std::string(1, '\0'));
  records[1] = records[0];
  records[1][33] = 1;
  for (uint32_t k = 1; k <= n; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "D%04u", k);
    records[1 + k] = IsoRecord(root - k, rootLength + k * kSector, true, name);
  }
  size_t at = size_t(root) * kSector, used = 0;
  for (const std::string& r : records) {
    if (used + r.size() > kSector) at += kSector - used, used = 0;
    std::memcpy(&image[at], r.data(), r.size());
    at += r.size(), used += r.size();
  }
  return image;
}

// A FAT image (FAT12 below 4,085 clusters, else FAT16) whose data area is one
// long chain from cluster 2 to its last, every cluster full of file entries,
// and whose root holds `folders` folders D00000.. that start at successive
// clusters of it, the first at its start. Read on trust, folder k lists the
// chain from cluster 2 + k to its end.
inline std::string CrossLinkedFat(uint32_t bytesPerSector, uint32_t sectorsPerCluster, uint32_t clusters,
                                  uint32_t folders) {
  using hostile_detail::Put16;
  using hostile_detail::Put32;
  const uint32_t bps = bytesPerSector, clusterBytes = bps * sectorsPerCluster;
  const bool fat12 = clusters < 4085;
  const size_t fatBytes = fat12 ? (size_t(clusters) + 2) * 3 / 2 + 1 : (size_t(clusters) + 2) * 2;
  const uint32_t fatSectors = uint32_t((fatBytes + bps - 1) / bps);
  const uint32_t perSector = bps / 32;
  const uint32_t rootEntries = (folders + perSector) / perSector * perSector;
  const uint32_t rootSectors = rootEntries / perSector;
  const uint32_t dataSector = 1 + fatSectors + rootSectors;
  const uint64_t total = dataSector + uint64_t(clusters) * sectorsPerCluster;
  std::string image(size_t(total) * bps, '\0');
  std::memcpy(&image[3], "PICBROWS", 8);
  Put16(image, 0x0B, bps);
  image[0x0D] = char(sectorsPerCluster);
  Put16(image, 0x0E, 1);  // reserved sectors
  image[0x10] = 1;        // FATs
  Put16(image, 0x11, rootEntries);
  if (total < 65536) {
    Put16(image, 0x13, uint32_t(total));
  } else {
    Put32(image, 0x20, uint32_t(total));
  }
  image[0x15] = char(0xF8);
  Put16(image, 0x16, fatSectors);
  image[510] = char(0x55);
  image[511] = char(0xAA);
  auto setFat = [&](uint32_t cluster, uint32_t value) {
    size_t fat = bps;
    if (!fat12) return Put16(image, fat + size_t(cluster) * 2, value);
    size_t at = fat + size_t(cluster) * 3 / 2;
    if (cluster & 1) {
      image[at] = char((uint8_t(image[at]) & 0x0F) | (value << 4 & 0xF0));
      image[at + 1] = char(value >> 4 & 0xFF);
    } else {
      image[at] = char(value & 0xFF);
      image[at + 1] = char((uint8_t(image[at + 1]) & 0xF0) | (value >> 8 & 0x0F));
    }
  };
  const uint32_t end = fat12 ? 0xFFF : 0xFFFF;
  setFat(0, fat12 ? 0xFF8 : 0xFFF8);
  setFat(1, end);
  for (uint32_t c = 2; c < clusters + 2; ++c) setFat(c, c + 1 < clusters + 2 ? c + 1 : end);
  auto entry = [&](size_t at, const char* name11, uint8_t attributes, uint32_t cluster) {
    std::memcpy(&image[at], name11, 11);
    image[at + 11] = char(attributes);
    Put16(image, at + 26, cluster);
  };
  const size_t rootAt = size_t(1 + fatSectors) * bps, dataAt = size_t(dataSector) * bps;
  char name[24];
  for (uint32_t k = 0; k < folders; ++k) {
    std::snprintf(name, sizeof name, "D%05u     ", k);
    entry(rootAt + size_t(k) * 32, name, 0x10, 2 + k);
  }
  const size_t entries = size_t(clusters) * clusterBytes / 32;
  for (size_t i = 0; i < entries; ++i) {
    std::snprintf(name, sizeof name, "F%07zuGIF", i % 10000000);
    entry(dataAt + i * 32, name, 0x20, 0);
  }
  return image;
}

// Names of 16 bytes and a suffix (".gif") that the short-name tables' hash
// of old (a fixed seed, every step invertible) gave one and the same value:
// the first eight bytes are free, the next eight are worked back from the
// state wanted, and the suffix ends every name alike. With printable, every
// byte is a printable ASCII character that a file name may hold (tried
// until one fits); else only zero and '/' are kept out.
inline std::vector<std::string> CollidingNames(size_t count, bool printable, const std::string& suffix = {}) {
  constexpr uint64_t kMul = 0xFF51AFD7ED558CCDull;
  uint64_t inverse = kMul;  // of kMul modulo 2^64, by Newton's steps
  for (int i = 0; i < 6; ++i) inverse *= 2 - kMul * inverse;
  constexpr uint64_t kTarget = 0x0123456789ABCDEFull;
  const uint64_t before = (kTarget ^ (kTarget >> 32)) * inverse;  // undoes h ^= h >> 32, then * kMul
  auto fits = [&](unsigned char c) {
    if (!printable) return c != 0 && c != '/';
    return c > ' ' && c < 0x7F && !std::strchr("/\\:*?\"<>|", c);
  };
  std::vector<std::string> names;
  names.reserve(count);
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (uint64_t n = 0; names.size() < count; ++n) {
    // The free bytes first: only they vary the low bits of the state.
    char first[8] = {0, 0, 0, 0, 0, 'p', 'i', 'c'};
    uint64_t v = n;
    for (int i = 0; i < 5; ++i, v /= 62) first[i] = kDigits[v % 62];
    uint64_t w1;
    std::memcpy(&w1, first, 8);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (16 + suffix.size());
    h = (h ^ w1) * kMul;
    h ^= h >> 32;
    const uint64_t w2 = before ^ h;
    char second[8];
    std::memcpy(second, &w2, 8);
    bool ok = true;
    for (char c : second) ok = ok && fits(static_cast<unsigned char>(c));
    if (ok) names.push_back(std::string(first, 8) + std::string(second, 8) + suffix);
  }
  return names;
}

}  // namespace testing_support
