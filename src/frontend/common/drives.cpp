#include "frontend/common/drives.h"

#include <memory>

#include "volumes/volume_host.h"
#include "volumes/volume_image.h"

namespace frontend {

void AttachDrives(machine::Pc& pc, const Options& options) {
  for (const DriveOption& d : options.drives) {
    if (d.empty) {
      pc.dos.Mount(d.letter, std::make_unique<volumes::NoMediumVolume>());
      continue;
    }
    std::string label;
    for (const auto& [letter, text] : options.labels)
      if (letter == d.letter) label = text;
    if (!d.image) {
      pc.dos.Mount(d.letter, std::make_unique<volumes::HostFolderVolume>(d.path, label));
      continue;
    }
    // A file that could be read when the options were checked but no longer
    // can: a drive whose disk is gone.
    std::string error;
    std::unique_ptr<volumes::Volume> volume = volumes::OpenImageVolume(d.path, label, error);
    if (!volume) volume = std::make_unique<volumes::NoMediumVolume>();
    pc.dos.Mount(d.letter, std::move(volume));
  }
}

RunSpec RunFromOptions(const Options& options, Program program) {
  RunSpec run;
  run.config.adapter = *machine::FindAdapterProfile(options.adapter, options.videoMemoryKb);
  run.config.mouse = options.mouse;
  run.setup = [&options](machine::Pc& pc) { AttachDrives(pc, options); };
  run.program = std::move(program);
  return run;
}

}  // namespace frontend
