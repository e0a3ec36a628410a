// Every way a run ends becomes one status, the same on every host: the
// program's own, Ctrl+C (0, in the start-up mode), a host's exit, an error
// that escaped the program (1, one line, after the host was stopped).
#include "frontend/common/run_on_host.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "frontend/common/input_queue.h"
#include "support/fake_host.h"

namespace frontend {
namespace {

TEST(RunOnHost, EachWayOutIsOneStatus) {
  struct Case {
    const char* name;
    Program program;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"the program ends", [](machine::Pc&) { return 5; }, 5, ""},
      {"Ctrl+C", [](machine::Pc&) -> int { throw ProgramInterrupted{}; }, 0, ""},
      {"the host ends the run", [](machine::Pc&) -> int { throw HostExit{3}; }, 3, ""},
      {"an error escapes", [](machine::Pc&) -> int { throw std::runtime_error("disk on fire"); }, 1,
       "picbrowse: disk on fire\n"},
      {"something else escapes", [](machine::Pc&) -> int { throw 42; }, 1,
       "picbrowse: stopped by an unexpected error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FakeHost host;
    std::ostringstream err;
    std::string order;
    bool setUp = false;
    RunSpec run;
    run.setup = [&](machine::Pc&) { setUp = true; };
    run.program = c.program;
    HostEnd end;
    end.stop = [&] { order += err.str().empty() ? "stop " : "stop-after-print "; };
    EXPECT_EQ(RunOnHost(host, run, err, end), c.status);
    EXPECT_TRUE(setUp);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(order, "stop ");  // once, and before anything is printed
  }
}

TEST(RunOnHost, CtrlCLeavesTheStartUpModeAndFinishDecidesANormalEnd) {
  testing_support::FakeHost host;
  std::ostringstream err;
  uint8_t modeAfter = 0;
  RunSpec run;
  run.program = [](machine::Pc& pc) -> int {
    machine::GraphicsModeInfo info;
    info.kitMode = 19, info.biosMode = 0x13, info.width = 320, info.height = 200, info.colours = 256;
    pc.video.SetGraphicsMode(info);
    throw ProgramInterrupted{};
  };
  HostEnd end;
  end.finish = [&](machine::Pc& pc, int status) {
    modeAfter = pc.video.GetCurrentMode().mode;
    return status + 10;
  };
  EXPECT_EQ(RunOnHost(host, run, err, end), 10);
  EXPECT_EQ(modeAfter, 3);
  // A host exit skips finish: the host has said how the run ends.
  run.program = [](machine::Pc&) -> int { throw HostExit{1}; };
  EXPECT_EQ(RunOnHost(host, run, err, end), 1);
}

}  // namespace
}  // namespace frontend
