#include "frontend/common/drives.h"

#include <memory>

#include "machine/volume_host.h"
#include "machine/volume_image.h"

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
    if (!d.image) {
      pc.dos.Mount(d.letter, std::make_unique<machine::HostFolderVolume>(d.path, label));
      continue;
    }
    // A file that could be read when the options were checked but no longer
    // can: a drive whose disk is gone.
    std::string error;
    std::unique_ptr<machine::Volume> volume = machine::OpenImageVolume(d.path, label, error);
    if (!volume) volume = std::make_unique<machine::NoMediumVolume>();
    pc.dos.Mount(d.letter, std::move(volume));
  }
}

}  // namespace frontend
