#include "frontend/common/drives.h"

#include <memory>

#include "machine/volume_host.h"

namespace frontend {

void AttachDrives(machine::Pc& pc, const Options& options) {
  for (const DriveOption& d : options.drives) {
    if (d.empty) {
      pc.dos.Mount(d.letter, std::make_unique<machine::NoMediumVolume>());
      continue;
    }
    std::string label;
    for (const auto& [letter, text] : options.labels)
      if (letter == d.letter) label = text;
    pc.dos.Mount(d.letter, std::make_unique<machine::HostFolderVolume>(d.folder, label));
  }
}

}  // namespace frontend
