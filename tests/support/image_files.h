// Disk images and archives that tests make themselves: a temporary folder,
// archives through libarchive's writer, and the outside tools (mkfs.fat,
// mcopy, xorriso, lha, gcab) when they are installed.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "volumes/volume.h"

namespace testing_support {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/picbrowse-images-XXXXXX";
    if (::mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command quietly; true when it succeeded.
inline bool Shell(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

#define SKIP_WITHOUT(tool) \
  if (!testing_support::HaveTool(tool)) GTEST_SKIP() << tool " is not installed (make deps installs it)"

// One entry of an archive written by libarchive.
struct StoredEntry {
  enum class Kind { kFile, kDir, kSymlink, kHardlink };
  std::string path;
  std::string content;  // a file's data, a link's target
  Kind kind = Kind::kFile;
};

// format: "zip", "7zip", "tar" (pax), with a filter "gzip", "bzip2", "xz" or
// none; passphrase set: entries are encrypted (zip).
inline bool WriteArchive(const std::string& path, const std::string& format, const std::vector<StoredEntry>& entries,
                         const std::string& filter = {}, const std::string& passphrase = {}) {
  archive* a = archive_write_new();
  if (format == "zip") archive_write_set_format_zip(a);
  if (format == "7zip") archive_write_set_format_7zip(a);
  if (format == "tar") archive_write_set_format_pax_restricted(a);
  if (filter == "gzip") archive_write_add_filter_gzip(a);
  if (filter == "bzip2") archive_write_add_filter_bzip2(a);
  if (filter == "xz") archive_write_add_filter_xz(a);
  if (!passphrase.empty()) {
    archive_write_set_passphrase(a, passphrase.c_str());
    archive_write_set_options(a, "zip:encryption=zipcrypt");
  }
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const StoredEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, 0644);
    switch (e.kind) {
      case StoredEntry::Kind::kFile:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, la_int64_t(e.content.size()));
        break;
      case StoredEntry::Kind::kDir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case StoredEntry::Kind::kSymlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case StoredEntry::Kind::kHardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
    }
    ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
    if (e.kind == StoredEntry::Kind::kFile && !e.content.empty())
      ok = ok && archive_write_data(a, e.content.data(), e.content.size()) == la_ssize_t(e.content.size());
    archive_entry_free(entry);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

// A folder's listing as "NAME attributes size" lines, or the failure.
inline std::vector<std::string> Listing(volumes::Volume& v, const volumes::DosPath& folder) {
  volumes::DirListing entries;
  volumes::VolumeStatus s = v.List(folder, entries);
  if (!s.IsOk()) return {"failed " + std::to_string(int(s.kind)) + " " + std::to_string(s.code)};
  std::vector<std::string> lines;
  for (const volumes::DirEntry& e : *entries) {
    char attributes[8];
    std::snprintf(attributes, sizeof attributes, "%02X", e.attributes);
    lines.push_back(e.name.String() + " " + attributes + " " + std::to_string(e.size));
  }
  return lines;
}

// A file read whole through its volume, or the failure as text
// "failed KIND CODE" after whatever was read before it.
inline std::string ReadVolumeFile(volumes::Volume& v, const volumes::DosPath& folder, const std::string& name,
                                  size_t limit = 1 << 24) {
  std::unique_ptr<volumes::VolumeFile> file;
  volumes::VolumeStatus s = v.Open(folder, name, file);
  if (!s.IsOk()) return "failed " + std::to_string(int(s.kind)) + " " + std::to_string(s.code);
  std::string data;
  char buffer[4096];
  for (;;) {
    uint16_t got = 0;
    s = file->ReadAt(uint32_t(data.size()), buffer, sizeof buffer, got);
    if (!s.IsOk()) return data + "failed " + std::to_string(int(s.kind)) + " " + std::to_string(s.code);
    if (got == 0 || data.size() >= limit) return data;
    data.append(buffer, got);
  }
}

}  // namespace testing_support
