// picbrowse: builds the simulated PC from the command line, picks a frontend
// and runs the browser on it.
#include <cstdio>
#include <string>

#include "frontend/common/options.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = frontend::ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "picbrowse: %s\n", error.c_str());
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
  std::fprintf(stderr, "picbrowse: the program is not built yet\n");
  return 2;
}
