// The entry of the window module, picbrowse-window.so: the program loads it
// only to open a window, so that SDL2 and the many libraries it brings are
// not loaded for a terminal or a script. It runs on the program's own
// machine and frontend code, which the program exports to it.
#include "frontend/window/run_in_window.h"

// The loader finds these by their C names (modules/load.cpp), so they keep them.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

__attribute__((visibility("default"))) extern const char picbrowse_module_version[] = PICBROWSE_VERSION;

__attribute__((visibility("default"))) int picbrowse_window_run(const frontend::RunSpec& run) {
  return frontend::RunInWindow(run);
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
