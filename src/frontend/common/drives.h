// The drives of the simulated PC from the command line.
#pragma once

#include "frontend/common/options.h"
#include "machine/pc.h"

namespace frontend {

// Mounts every drive of the options: X=empty as a drive without a medium,
// X=FOLDER as a host folder with its --label (the last one given for the
// letter; none without). Labels of letters without a folder are ignored.
void AttachDrives(machine::Pc& pc, const Options& options);

}  // namespace frontend
