// What the drive targets do with a volume they mounted: every folder listed
// and every file read, to a bounded depth and number of entries.
#pragma once

#include <cstdint>
#include <memory>

#include "volumes/volume.h"

namespace fuzzsupport {

inline void WalkDrive(volumes::Volume& v, volumes::DosPath& folder, int& budget) {
  volumes::DirListing entries;
  if (!v.List(folder, entries).IsOk() || folder.size() > 8) return;
  for (const volumes::DirEntry& e : *entries) {
    if (--budget < 0) return;
    if (e.name == "." || e.name == "..") continue;
    if (e.attributes & volumes::kAttrDirectory) {
      folder.push_back(e.name.String());
      WalkDrive(v, folder, budget);
      folder.pop_back();
      continue;
    }
    std::unique_ptr<volumes::VolumeFile> file;
    if (!v.Open(folder, e.name, file).IsOk()) continue;
    char buffer[4096];
    uint16_t got = 0;
    for (uint32_t at = 0; at < 1 << 16 && file->ReadAt(at, buffer, sizeof buffer, got).IsOk() && got; at += got) {
    }
    file->ReadAt(0, buffer, 16, got);  // and back to the start
  }
}

}  // namespace fuzzsupport
