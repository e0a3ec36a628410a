// The drives of the simulated PC from the command line.
#pragma once

#include <memory>

#include "frontend/common/options.h"
#include "frontend/common/run_on_host.h"
#include "machine/pc.h"

namespace frontend {

// Mounts every drive of the options: X=empty as a drive without a medium,
// X=FOLDER as a host folder, X=FILE as the disk image or archive in it, each
// with its --label (the last one given for the letter; without one a host
// folder and an archive have none, an image its own). Labels of letters
// without a drive are ignored.
void AttachDrives(machine::Pc& pc, const Options& options);
// The volume AttachDrives mounts for that drive.
std::unique_ptr<volumes::Volume> OpenDrive(const DriveOption& drive, const Options& options);

// The run the command line asks for: the PC of its --adapter, --video-memory
// and --no-mouse, its drives attached, the program on it. The options must
// outlive the run.
RunSpec RunFromOptions(const Options& options, Program program);

}  // namespace frontend
