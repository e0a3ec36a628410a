#include "frontend/headless/run_headless.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>

#include "frontend/headless/headless_host.h"
#include "volumes/unique_fd.h"

namespace frontend {
namespace {

// The whole file, or nullopt with errno set when it cannot be opened or a read
// fails (a folder opens but its read fails with EISDIR).
std::optional<std::string> ReadWholeFile(const std::string& path) {
  const volumes::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text;
  char chunk[65536];
  ssize_t n;
  while ((n = read(fd.Get(), chunk, sizeof chunk)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;  // errno survives the close
    text.append(chunk, size_t(n));
  }
  return text;
}

}  // namespace

int RunHeadless(const std::string& scriptPath, const RunSpec& run, const LazyStream& out, const LazyStream& err,
                bool exitAtEnd) {
  const auto text = ReadWholeFile(scriptPath);
  if (!text) {
    *err << "picbrowse: --script: cannot read " << scriptPath << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  std::string error;
  auto actions = ParseScript(*text, error);
  if (!actions) {
    *err << "picbrowse: " << scriptPath << ": " << error << "\n";
    return 2;
  }
  HeadlessHost host(std::move(*actions), out, exitAtEnd);
  if (host.NeedsFont()) {
    // A missing font stops the run before the program starts.
    auto font = LoadFont(error);
    if (!font) {
      *err << "picbrowse: " << error << "\n";
      return 2;
    }
    host.SetFont(std::move(*font));
  }
  // The script's checks after the program's end decide the status.
  return RunOnHost(host, run, err, {.finish = [&](machine::Pc& pc, int) { return host.Finish(pc); }});
}

}  // namespace frontend
