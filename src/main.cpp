// picbrowse: builds the simulated PC from the command line, picks a frontend
// and runs the browser on it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "browser/program.h"
#include "frontend/common/drives.h"
#include "frontend/common/options.h"
#include "frontend/common/printable.h"
#include "frontend/headless/run_headless.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/web/serve.h"
#include "frontend/window/run_in_window.h"

namespace {

// The run on the frontend the options pick; its status.
int RunFrontend(const frontend::Options& options) {
  const frontend::RunSpec run =
      frontend::RunFromOptions(options, [](machine::Pc& pc) { return browser::Program(pc).Run(); });
  switch (options.frontend) {
    case frontend::Frontend::kHeadless:
      return frontend::RunHeadless(options.script, run, frontend::LazyStream::Output(), frontend::LazyStream::Error(),
                                   /*exitAtEnd=*/true);
    case frontend::Frontend::kWindow:
      return frontend::RunInWindow(run);
    case frontend::Frontend::kServe:
      return frontend::web::Serve(options, run.program, *frontend::LazyStream::Output(),
                                  *frontend::LazyStream::Error());
    case frontend::Frontend::kTerminal:
      break;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    // Started without a terminal, as from a desktop launcher: a display gets the window.
    auto set = [](const char* name) {
      const char* v = std::getenv(name);
      return v && *v;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return frontend::RunInWindow(run);
    std::fprintf(stderr,
                 "picbrowse: standard input and output must be a terminal (or give --window or --script FILE)\n");
    return 2;
  }
  return frontend::RunInTerminal(options, run);
}

}  // namespace

int main(int argc, char** argv) {
  // Without TZ glibc looks at /etc/localtime again on every time conversion,
  // and libarchive converts the time of each archive entry it reads: the
  // same zone, named once.
  ::setenv("TZ", ":/etc/localtime", 0);
  std::string error;
  auto options = frontend::ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "picbrowse: %s\n", frontend::Printable(error).c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(frontend::UsageText().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("picbrowse %s\n", PICBROWSE_VERSION);
    return 0;
  }
  // The drives (their trees, listings and open files) are left to the
  // system: freeing them one entry at a time is more than the rest of the
  // end of a short run.
  std::exit(RunFrontend(*options));
}
