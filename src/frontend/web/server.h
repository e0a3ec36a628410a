// The web host: the browser in any browser tab. An HTTP server hands out
// one page and its script; each tab's WebSocket gets a session, the program
// on its own simulated PC, on drives opened once and shared read-only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "frontend/common/options.h"
#include "frontend/common/run_on_host.h"

namespace frontend::web {

struct ServerConfig {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;  // 0: any free port (the address printed says which)
  std::string token;     // the access token; empty: a random one
  int maxSessions = 16;
  int idleMinutes = 10;       // a session without input this long ends
  int reconnectSeconds = 60;  // a session without its tab this long ends
};

// Splits "[HOST:]PORT"; false when it is not that form.
bool ParseListenAddress(const std::string& text, std::string& host, uint16_t& port);
// A token as a file gives it (blanks around it dropped); false with a reason
// when it cannot be read or is too weak (fewer than 16 characters, or any
// but letters, digits, '-' and '_').
bool ReadTokenFile(const std::string& path, std::string& token, std::string& error);
// Equal strings, in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);
// Whether a WebSocket's Origin names the host the request was made to.
bool OriginMatchesHost(const std::string& origin, const std::string& host);

// Opens the drives of the options, serves until SIGINT or SIGTERM and
// returns 0; 2 with one line on err when the address cannot be listened on
// or the fonts are missing. The address to open is printed on out.
int RunServer(const Options& options, const ServerConfig& config, Program program, std::ostream& out,
              std::ostream& err);

}  // namespace frontend::web
