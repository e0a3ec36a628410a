// ZIP drives read by the program itself: the central directory lists the
// entries, and each stored or deflated one is read from its local header on
// through zlib, with reads of the size it needs, its CRC checked at its end.
// A ZIP with an entry of another method goes to the archive module
// (volume_archive.h), which reads the rest of it with the same code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "volumes/archive_entries.h"
#include "volumes/image_file.h"
#include "volumes/stored_tree.h"
#include "volumes/volume.h"

namespace volumes {

// An entry of a ZIP file as its central directory records it.
struct ZipRecord {
  std::string path;      // as UTF-8
  uint64_t local = 0;    // where its local header stands
  uint64_t central = 0;  // where its central directory record stands
  uint64_t packed = 0, size = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  bool encrypted = false, directory = false, file = true;  // file: neither a link nor a device
};

// The entries of a ZIP file from its central directory, in the order of
// their local headers (the order libarchive hands them out in too). False
// when the file has no central directory that holds together, or is another
// kind of archive that happens to end in one.
bool ZipDirectory(const ImageFile& file, std::vector<ZipRecord>& records);

// Whether the program reads the entry itself: stored or deflated, and not
// encrypted (an encrypted one is access denied before it is read).
inline bool ZipInflates(const ZipRecord& r) { return !r.encrypted && (r.method == 0 || r.method == 8); }

// The data of an entry that ZipInflates, read from its local header on;
// nullptr when no local header stands there.
std::unique_ptr<EntryData> OpenZipEntry(std::shared_ptr<ImageFile> file, const ZipRecord& r);

// Stored names: whether the bytes are UTF-8, and bytes in code page 437 (the
// PC's own, which old DOS tools store names in and say nothing of) as UTF-8.
bool IsUtf8(std::string_view s);
std::string FromCp437(std::string_view s);

class ZipVolume final : public StoredTreeVolume {
 public:
  // The ZIP in file, or nullptr when it is none or has a file entry that is
  // neither stored nor deflated (which the archive module reads).
  static std::unique_ptr<ZipVolume> Mount(std::shared_ptr<ImageFile> file, std::string_view label);

 private:
  class Entries;
  explicit ZipVolume(std::string_view label);
  std::unique_ptr<VolumeFile> OpenFile(const StoredTree::Node& node) override;
  std::shared_ptr<Entries> entries_;
};

}  // namespace volumes
