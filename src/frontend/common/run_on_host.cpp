#include "frontend/common/run_on_host.h"

#include <exception>
#include <ostream>

#include "frontend/common/input_queue.h"

namespace frontend {
namespace {

// Runs the program; after Ctrl+C the video mode the PC started in is set
// again and the status is 0.
int RunProgram(machine::Pc& pc, const Program& program) {
  const uint8_t startMode = pc.video.GetCurrentMode().mode;
  try {
    return program(pc);
  } catch (const ProgramInterrupted&) {
    pc.video.SetTextMode(startMode);
    return 0;
  }
}

}  // namespace

int RunOnHost(machine::Host& host, const RunSpec& run, const LazyStream& err, const HostEnd& end) {
  auto stop = [&] {
    if (end.stop) end.stop();
  };
  int status = 0;
  try {
    machine::Pc pc(run.config, host);
    if (run.setup) run.setup(pc);
    status = RunProgram(pc, run.program);
    if (end.finish) status = end.finish(pc, status);
  } catch (const HostExit& exit) {
    status = exit.status;
  } catch (const std::exception& e) {
    stop();
    *err << "picbrowse: " << e.what() << "\n";
    return 1;
  } catch (...) {
    stop();
    *err << "picbrowse: stopped by an unexpected error\n";
    return 1;
  }
  stop();
  return status;
}

}  // namespace frontend
