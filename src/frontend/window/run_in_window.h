// The window frontend's entry, without SDL: the program reaches it through
// the window module that it loads when a window is asked for.
#pragma once

#include "frontend/common/run_on_host.h"

namespace frontend {

// Loads the fonts, opens the window, builds the PC, lets setup attach drives,
// runs the program; returns its status (0 when the window was closed or
// destroyed, or after Ctrl+C, 2 when fonts or window are missing, 1 after an
// error that escaped the program).
int RunInWindow(const RunSpec& run);

}  // namespace frontend
