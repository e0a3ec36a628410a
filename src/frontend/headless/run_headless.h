// Runs a program on a PC driven by a script file.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "machine/pc.h"

namespace frontend {

// Reads and parses the script (one that cannot be read or parsed, or that
// takes a snapshot without the fonts installed: one line on err, status 2),
// builds the PC, calls setup on it, runs the program and returns the status
// of the run: 0 done, 1 an expect failed, 3 the program quit with actions left.
int RunHeadless(const std::string& scriptPath, const machine::PcConfig& config,
                const std::function<void(machine::Pc&)>& setup,
                const std::function<int(machine::Pc&)>& program, std::ostream& out, std::ostream& err);

}  // namespace frontend
