// The entry of the web module, picbrowse-web.so: the program loads it only
// for --serve, so that the web host's code (Boost.Beast's HTTP and WebSocket,
// a million bytes of it) is neither mapped nor set up at any other start. It
// runs on the program's own machine and frontend code, which the program
// exports to it.
#include <ostream>

#include "frontend/web/serve.h"

// The loader finds these by their C names (modules/load.cpp), so they keep them.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

__attribute__((visibility("default"))) extern const char picbrowse_module_version[] = PICBROWSE_VERSION;

__attribute__((visibility("default"))) int picbrowse_web_serve(const frontend::Options& options,
                                                               const frontend::Program& program, std::ostream& out,
                                                               std::ostream& err) {
  return frontend::web::Serve(options, program, out, err);
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
