// One way to run the program on a host: build the PC, attach what the
// command line gives, run, and turn every way out into the run's status.
#pragma once

#include <functional>

#include "frontend/common/lazy_stream.h"
#include "machine/host.h"
#include "machine/pc.h"

namespace frontend {

// Thrown out of a host's waits to end the run with a status: the window was
// closed (0), a script came to its end (0), a check failed (1).
struct HostExit {
  int status;
};

using Program = std::function<int(machine::Pc&)>;
using PcSetup = std::function<void(machine::Pc&)>;

// What a run is: the PC, what goes on it before the program starts (drives),
// and the program.
struct RunSpec {
  machine::PcConfig config = {};
  PcSetup setup = {};
  Program program = {};
};

// How a host ends a run. finish, when given, turns the end of the program
// into the run's status (a script's checks left to run); stop, when given,
// runs on every way out before anything is printed (the terminal given back).
struct HostEnd {
  std::function<int(machine::Pc&, int programStatus)> finish = {};
  std::function<void()> stop = {};
};

// Builds the PC on the host, calls setup and runs the program (Ctrl+C ends
// it with status 0, as RunProgram does). The status: the program's (or
// finish's), a HostExit's, or 1 with one line on err for an error that
// escaped the program.
int RunOnHost(machine::Host& host, const RunSpec& run, const LazyStream& err, const HostEnd& end = {});

}  // namespace frontend
