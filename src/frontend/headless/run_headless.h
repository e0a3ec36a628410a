// Runs a program on a PC driven by a script file.
#pragma once

#include <functional>
#include <string>

#include "frontend/common/run_on_host.h"

namespace frontend {

// Reads and parses the script (one that cannot be read or parsed, or that
// takes a snapshot without the fonts installed: one line on err, status 2),
// runs the program on a headless host (RunOnHost) and returns the status of
// the run: 0 done, 1 an expect failed or an error escaped the program, 3 the
// program quit with actions left. With exitAtEnd, as the program's own run
// gives it: the script's end ends the process (HeadlessHost).
int RunHeadless(const std::string& scriptPath, const RunSpec& run, const LazyStream& out, const LazyStream& err,
                bool exitAtEnd = false);

}  // namespace frontend
