/*
 * Checks script-driven runs without a window, from script text to exit status. The Script tests
 * look only at the action list that ParseScript builds. The host tests go through RunScript, which
 * parses a script, puts a HeadlessHost over its actions and a machine::Pc over that host, then
 * runs a small program against them. The programs write character and attribute words at segment
 * 0xB800, where the script's checks and dumps find them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "frontend/common/keys.h"
#include "frontend/headless/headless_host.h"
#include "frontend/headless/run_headless.h"
#include "frontend/headless/script.h"
#include "machine/pc.h"

namespace {

using frontend::Action;
using frontend::HeadlessHost;
using frontend::HostExit;
using frontend::KeyForName;
using frontend::ParseScript;
using frontend::RunHeadless;
using Kind = Action::Kind;

// A script that fails to parse marks the test as failed with the parser's message but does not
// stop it: the caller goes on with an empty list.
std::vector<Action> Parse(const std::string& text) {
  std::string error;
  auto actions = ParseScript(text, error);
  EXPECT_TRUE(actions) << error;
  return actions ? *actions : std::vector<Action>{};
}

TEST(Script, KeysByName) {
  struct Case {
    const char* name;
    uint8_t character, scan;
  };
  // Keys without a character have 0 and are told apart by scan code; Shift+Tab shares Tab's scan
  // code and differs only in that 0. Ctrl+letter gives the letter's place in the alphabet, so
  // Ctrl+Z is 26. The é is found by its code page byte and has no scan code.
  const Case cases[] = {{"Enter", 13, 0x1C}, {"Esc", 27, 0x01},  {"Tab", 9, 0x0F},    {"Backspace", 8, 0x0E},
                        {"Space", 32, 0x39}, {"Up", 0, 0x48},    {"PgDn", 0, 0x51},   {"Del", 0, 0x53},
                        {"F1", 0, 0x3B},     {"F10", 0, 0x44},   {"F12", 0, 0x86},    {"Shift+Tab", 0, 0x0F},
                        {"Alt+C", 0, 0x2E},  {"Alt+r", 0, 0x13}, {"Ctrl+A", 1, 0x1E}, {"Ctrl+Z", 26, 0x2C},
                        {"a", 'a', 0x1E},    {"\\", '\\', 0x2B}, {":", ':', 0x27},    {"é", 0x82, 0}};
  for (const auto& c : cases) {
    auto key = KeyForName(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(key->character, c.character) << c.name;
    EXPECT_EQ(key->scan, c.scan) << c.name;
  }
  EXPECT_FALSE(KeyForName("F13"));
  EXPECT_FALSE(KeyForName("Alt+1"));
  EXPECT_FALSE(KeyForName("Bogus"));
}

TEST(Script, CompoundActionsBecomeSteps) {
  auto a = Parse(
      "# a comment\n"
      "type c:\\x\n"
      "click 10 31 right\n"
      "dblclick 3 4\n"
      "expect 12 10 \"  Enter \"\n"
      "expect-attr 1 1 0x34 80\n"
      "expect-attr 1 1 34h\n"
      "wait 20   # pause\n");
  std::vector<Kind> kinds;
  for (auto& x : a) kinds.push_back(x.kind);
  // The typed text gives four keys, click gives move, wait, down, up, and dblclick adds a wait and
  // a second down and up. So the right click's press is at index 6 and the expect at 4 + 4 + 7 =
  // 15.
  std::vector<Kind> want = {Kind::kKey,    Kind::kKey,        Kind::kKey,        Kind::kKey,  Kind::kMove,
                            Kind::kWait,   Kind::kDown,       Kind::kUp,         Kind::kMove, Kind::kWait,
                            Kind::kDown,   Kind::kUp,         Kind::kWait,       Kind::kDown, Kind::kUp,
                            Kind::kExpect, Kind::kExpectAttr, Kind::kExpectAttr, Kind::kWait};
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(a[2].key.character, '\\');
  EXPECT_EQ(a[6].button, 2);
  // The quotes keep the blanks at both ends of the text.
  EXPECT_EQ(a[15].text, "  Enter ");
  EXPECT_EQ(a[16].attribute, 0x34);
  EXPECT_EQ(a[16].count, 80);
  EXPECT_EQ(a[17].attribute, 0x34);
  EXPECT_EQ(a.back().count, 20);
}

TEST(Script, ErrorsNameTheLine) {
  const char* bad[] = {"key Nope",   "move 1",     "click 1 2 sideways",
                       "wait x",     "expect 1 1", "expect-attr 1 1 300",
                       "frobnicate", "screen",     "down up"};
  for (const char* line : bad) {
    std::string error;
    auto a = ParseScript(std::string("wait 1\n") + line + "\n", error);
    EXPECT_FALSE(a) << line;
    EXPECT_NE(error.find("script line 2"), std::string::npos) << error;
  }
}

// Lines end at a newline, a CR before it dropped; the last needs none, and
// blank and comment lines count.
TEST(Script, LinesAndTheirNumbers) {
  auto a = Parse("# a comment\r\nkey a\r\n\n  \nwait 2\nkey b");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].line, 2);
  EXPECT_EQ(*a[0].source, "key a");
  EXPECT_EQ(a[1].line, 5);
  EXPECT_EQ(a[2].line, 6);
  EXPECT_EQ(*a[2].source, "key b");
  EXPECT_TRUE(Parse("").empty());
  EXPECT_TRUE(Parse("\n\n").empty());
}

TEST(Script, TheStepsOfALineShareOneCopyOfIt) {
  const std::string text(100000, 'x');
  auto a = Parse("type " + text + "\n");
  ASSERT_EQ(a.size(), text.size());
  EXPECT_EQ(*a.front().source, "type " + text);
  // Compares pointers, not text: a copy of the 100,005-byte line in each of 100,000 steps would
  // take about 10 GB.
  for (const auto& step : a) ASSERT_EQ(step.source.get(), a.front().source.get());
}

TEST(RunHeadless, AScriptThatCannotBeReadEndsWithOneLineAndStatusTwo) {
  const std::string folder = std::filesystem::temp_directory_path().string();
  struct Case {
    std::string path, why;
  };
  // The reasons are the system's own error texts, and the second case needs Linux's /proc.
  const Case cases[] = {{folder, "Is a directory"},
                        {"/proc/self/mem", "Input/output error"},  // opens, but reading offset 0 fails
                        {folder + "/no-such-script.txt", "No such file or directory"}};
  for (const auto& c : cases) {
    bool ran = false;
    std::ostringstream out, err;
    const int status = RunHeadless(c.path, {.program = [&](machine::Pc&) { return ran = true, 0; }}, out, err);
    EXPECT_EQ(status, 2) << c.path;
    EXPECT_FALSE(ran) << c.path;
    EXPECT_EQ(err.str(), "picbrowse: --script: cannot read " + c.path + ": " + c.why + "\n");
  }
}

// A program that echoes each key it reads at the top left, until Esc.
int EchoProgram(machine::Pc& pc) {
  for (int col = 0;; ++col) {
    auto key = pc.ReadKey();
    if (key.character == 27) return 0;
    // A cell is two bytes, character low and attribute high: 'b' as the second key goes to offset
    // 2 as 0x1F62.
    pc.memory.Write16(0xB800, uint16_t(col * 2), uint16_t(key.character | 0x1F00));
  }
}

// Runs the program under the script and returns the run's status, with what the host printed in
// output. The program's own return value is ignored: the status comes from Finish if the program
// returns, or from the HostExit that cut it short.
int RunScript(const std::string& script, std::string& output, int (*program)(machine::Pc&) = EchoProgram) {
  std::string error;
  auto actions = ParseScript(script, error);
  EXPECT_TRUE(actions) << error;
  std::ostringstream out;
  HeadlessHost host(*actions, out);
  machine::Pc pc({}, host);
  int status;
  try {
    program(pc);
    status = host.Finish(pc);
  } catch (const HostExit& end) {
    status = end.status;
  }
  output = out.str();
  return status;
}

TEST(HeadlessHost, StatusOfARun) {
  std::string out;
  EXPECT_EQ(RunScript("type ab\nexpect 1 1 ab\nexpect-attr 1 1 0x1F 2\n", out), 0) << out;
  EXPECT_EQ(RunScript("type ab\nexpect 1 1 ax\n", out), 1);
  EXPECT_NE(out.find("script line 2: expect 1 1 ax"), std::string::npos) << out;
  EXPECT_NE(out.find("\"ab\""), std::string::npos) << out;
  // The program ends at Esc with a key still unread, which is a status of its own, apart from a
  // failed check's 1.
  EXPECT_EQ(RunScript("key Esc\nkey a\n", out), 3);
  EXPECT_EQ(RunScript("key Esc\nexpect-mode 3\n", out), 0) << out;  // checks still run after the end
}

TEST(HeadlessHost, ScreenDumpIsUtf8ThroughTheCodePage) {
  std::string out;
  auto program = [](machine::Pc& pc) {
    pc.memory.Write16(0xB800, 0, 0x4FC9);  // ╔
    pc.memory.Write16(0xB800, 2, 0x4F00);  // NUL shows blank
    pc.memory.Write16(0xB800, 4, 0x4F01);  // ☺
    pc.ReadKey();
    return 0;
  };
  EXPECT_EQ(RunScript("screen -\nattrs -\n", out, program), 0);
  // In UTF-8 the two symbols take three bytes each and the blank one, hence the length of 3 + 1 +
  // 3.
  EXPECT_EQ(out.substr(0, out.find('\n')).substr(0, 3 + 1 + 3), "╔ ☺");
  // The attribute dump has two hex digits a cell: three cells written with 4F, then the untouched
  // fourth with 07.
  EXPECT_NE(out.find("\n4f4f4f07"), std::string::npos);
}

TEST(HeadlessHost, AClickIsSeenAsPressThenRelease) {
  // A program that polls the mouse as a picker does and records the states it saw.
  static std::vector<uint16_t> seen;
  // The list is static because a lambda with captures would not convert to RunScript's function
  // pointer; it therefore outlives a run and must be emptied first.
  seen.clear();
  auto program = [](machine::Pc& pc) {
    int16_t buttons;
    pc.mouse.Reset(buttons);
    for (;;) {
      if (auto key = pc.TestKey()) return 0;
      auto s = pc.mouse.GetState();
      // Only changes are recorded, so the number of polls during one state does not matter.
      if (seen.empty() || seen.back() != s.buttons) seen.push_back(s.buttons);
      pc.Idle();
    }
  };
  std::string out;
  EXPECT_EQ(RunScript("click 5 5\nclick 5 5 right\n", out, program), 0);
  // The script sends no key, so the loop never returns and a HostExit ends the run. Left is 1 and
  // right is 2, and the 0 between them shows that the first release was seen before the second
  // press.
  EXPECT_EQ(seen, (std::vector<uint16_t>{0, 1, 0, 2, 0}));
}

TEST(HeadlessHost, TickPausesRunChecksAndLetInputWait) {
  auto program = [](machine::Pc& pc) {
    pc.memory.Write16(0xB800, 0, 0x0A4E);
    // The N is on screen only during this pause, so the script's wait and first check must run
    // inside it. The q sent after them has to be kept until ReadKey asks for it; the last check
    // then finds the blank and the q side by side.
    pc.WaitTicks(20);
    pc.memory.Write16(0xB800, 0, 0x0720);
    auto key = pc.ReadKey();
    pc.memory.Write16(0xB800, 2, uint16_t(key.character | 0x0700));
    pc.ReadKey();
    return 0;
  };
  std::string out;
  EXPECT_EQ(RunScript("wait 5\nexpect 1 1 N\nkey q\nexpect 1 1 \" q\"\n", out, program), 0) << out;
}

}  // namespace
