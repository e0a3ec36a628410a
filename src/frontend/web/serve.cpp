/*
 * Turns the command line's options into a ServerConfig and runs the server with it, returning 2
 * before anything starts when the address or token file is refused.
 */
#include "frontend/web/serve.h"

#include <ostream>
#include <string>

#include "frontend/common/printable.h"
#include "frontend/web/server.h"

namespace frontend::web {

int Serve(const Options& options, const Program& program, std::ostream& out, std::ostream& err) {
  ServerConfig config;
  std::string error;
  if (!ParseListenAddress(options.serve, config.host, config.port)) {
    err << "picbrowse: --serve: '" << Printable(options.serve) << "' is not [HOST:]PORT\n";
    return 2;
  }
  // Without a token file config.token stays empty, and RunServer then makes a random one.
  if (!options.tokenFile.empty() && !ReadTokenFile(options.tokenFile, config.token, error)) {
    err << "picbrowse: " << error << "\n";
    return 2;
  }
  config.maxSessions = options.maxSessions;
  config.idleMinutes = options.idleMinutes;
  return RunServer(options, config, program, out, err);
}

}  // namespace frontend::web
