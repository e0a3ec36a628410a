// The web host as the command line starts it: the address, token and limits
// of the options, then the server until it is stopped. In the program this is
// the web module's entry (src/modules/web_entry.cpp), loaded for --serve only.
#pragma once

#include <iosfwd>

#include "frontend/common/options.h"
#include "frontend/common/run_on_host.h"

namespace frontend::web {

// The server's status; 2 with one line on err when the address or the token
// file will not do.
int Serve(const Options& options, const Program& program, std::ostream& out, std::ostream& err);

}  // namespace frontend::web
