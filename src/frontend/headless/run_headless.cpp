#include "frontend/headless/run_headless.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "frontend/headless/headless_host.h"

namespace frontend {

int RunHeadless(const std::string& scriptPath, const machine::PcConfig& config,
                const std::function<void(machine::Pc&)>& setup,
                const std::function<int(machine::Pc&)>& program, std::ostream& out, std::ostream& err) {
  std::ifstream in(scriptPath, std::ios::binary);
  if (!in) {
    err << "picbrowse: --script: cannot read " << scriptPath << "\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto actions = ParseScript(text.str(), error);
  if (!actions) {
    err << "picbrowse: " << scriptPath << ": " << error << "\n";
    return 2;
  }
  HeadlessHost host(std::move(*actions), out);
  if (host.NeedsFont()) {
    // A missing font stops the run before the program starts.
    auto font = LoadFont(error);
    if (!font) {
      err << "picbrowse: " << error << "\n";
      return 2;
    }
    host.SetFont(std::move(*font));
  }
  machine::Pc pc(config, host);
  if (setup) setup(pc);
  try {
    program(pc);
  } catch (const ScriptEnd& end) {
    return end.status;
  }
  return host.Finish(pc);
}

}  // namespace frontend
