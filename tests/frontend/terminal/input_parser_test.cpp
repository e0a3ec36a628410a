#include "frontend/terminal/input_parser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace frontend {
namespace {

using machine::Keystroke;
using Type = InputEvent::Type;

// One expected event written shortly: K(word) for a key, M(...) for a mouse report.
struct Want {
  Type type;
  uint16_t word = 0;
  MouseReport mouse{};
  std::vector<int> params{};
  std::string text{};
};
Want K(uint16_t word) { return {Type::kKey, word}; }
Want M(MouseAction a, int button, int column, int row) { return {Type::kMouse, 0, {a, button, column, row}}; }
Want DA(std::vector<int> p) { return {Type::kDeviceAttributes, 0, {}, std::move(p)}; }

std::string Show(const InputEvent& e) {
  std::ostringstream o;
  if (e.type == Type::kKey) o << "key " << std::hex << e.key.Word();
  else if (e.type == Type::kMouse)
    o << "mouse a" << int(e.mouse.action) << " b" << e.mouse.button << " " << e.mouse.column << "," << e.mouse.row;
  else {
    o << "answer " << int(e.type) << " " << e.text;
    for (int p : e.params) o << " " << p;
  }
  return o.str();
}

std::string Show(const Want& w) {
  InputEvent e;
  e.type = w.type;
  e.key = Keystroke::FromWord(w.word);
  e.mouse = w.mouse;
  e.params = w.params;
  e.text = w.text;
  return Show(e);
}

std::string Escaped(std::string_view bytes) {
  std::ostringstream o;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) o << c;
    else o << "\\x" << std::hex << int(c >> 4) << int(c & 15);
  }
  return o.str();
}

struct Case {
  std::string bytes;
  std::vector<Want> want;
};

// Complete input, as it comes when the terminal has sent everything (final).
// clang-format off
const Case kCases[] = {
    // Printable characters carry their key's scan code.
    {"a", {K(0x1E61)}},
    {"A", {K(0x1E41)}},
    {"1!", {K(0x0231), K(0x0221)}},
    {" ", {K(0x3920)}},
    {"/?", {K(0x352F), K(0x353F)}},
    {"~`", {K(0x297E), K(0x2960)}},
    // Enter, Tab, Backspace (both encodings), Esc alone, Ctrl+letters.
    {"\r", {K(0x1C0D)}},
    {"\t", {K(0x0F09)}},
    {"\x7f", {K(0x0E08)}},
    {"\x08", {K(0x0E08)}},
    {"\x1b", {K(0x011B)}},
    {"\x01", {K(0x1E01)}},
    {"\x1a", {K(0x2C1A)}},
    {"\x03", {K(0x2E03)}},
    {std::string(1, '\0'), {K(0x0300)}},
    // Cursor keys: normal (CSI) and application (SS3) mode.
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {K(0x4800), K(0x5000), K(0x4D00), K(0x4B00)}},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", {K(0x4800), K(0x5000), K(0x4D00), K(0x4B00)}},
    // Home and End: xterm, application mode, tmux/screen and rxvt.
    {"\x1b[H\x1b[F", {K(0x4700), K(0x4F00)}},
    {"\x1bOH\x1bOF", {K(0x4700), K(0x4F00)}},
    {"\x1b[1~\x1b[4~", {K(0x4700), K(0x4F00)}},
    {"\x1b[7~\x1b[8~", {K(0x4700), K(0x4F00)}},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {K(0x5200), K(0x5300), K(0x4900), K(0x5100)}},
    // Function keys: xterm/tmux, old xterm/rxvt, Linux console.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", {K(0x3B00), K(0x3C00), K(0x3D00), K(0x3E00)}},
    {"\x1b[11~\x1b[14~", {K(0x3B00), K(0x3E00)}},
    {"\x1b[[A\x1b[[E", {K(0x3B00), K(0x3F00)}},
    {"\x1b[15~\x1b[17~\x1b[21~", {K(0x3F00), K(0x4000), K(0x4400)}},
    {"\x1b[23~\x1b[24~", {K(0x8500), K(0x8600)}},
    // Modified keys (xterm's 1;m): Shift+F1, Ctrl+F5, Alt+F12, Ctrl+Right, Alt+Up, Shift+Up.
    {"\x1b[1;2P", {K(0x5400)}},
    {"\x1b[15;5~", {K(0x6200)}},
    {"\x1b[24;3~", {K(0x8C00)}},
    {"\x1b[1;5C", {K(0x7400)}},
    {"\x1b[1;3A", {K(0x9800)}},
    {"\x1b[1;2A", {K(0x4800)}},
    {"\x1b[Z", {K(0x0F00)}},
    // Esc prefix is Alt: letters (either case), digits, Esc Esc is two Escs.
    {"\x1b" "c", {K(0x2E00)}},
    {"\x1bR", {K(0x1300)}},
    {"\x1b" "1\x1b" "0", {K(0x7800), K(0x8100)}},
    {"\x1b\x1b", {K(0x011B), K(0x011B)}},
    {"\x1b\x1b[A", {K(0x011B), K(0x4800)}},
    // 8-bit meta: a byte with the high bit that is not UTF-8.
    {"\xe3", {K(0x2E00)}},
    {"\xe1x", {K(0x1E00), K(0x2D78)}},
    // UTF-8 of a code page character gives that character; others are dropped.
    {"\xc3\xa9", {K(0x0082)}},
    {"\xe2\x96\x91", {K(0x00B0)}},
    {"\xe2\x82\xac", {}},
    // SGR mouse: press, motion with and without a button, release, wheel ignored.
    {"\x1b[<0;10;5M", {M(MouseAction::kPress, 0, 10, 5)}},
    {"\x1b[<2;1;1M\x1b[<2;1;1m", {M(MouseAction::kPress, 2, 1, 1), M(MouseAction::kRelease, 2, 1, 1)}},
    {"\x1b[<35;80;25M", {M(MouseAction::kMove, 3, 80, 25)}},
    {"\x1b[<32;3;4M", {M(MouseAction::kMove, 0, 3, 4)}},
    {"\x1b[<1;300;200M", {M(MouseAction::kPress, 1, 300, 200)}},
    // The wheel: up and down (SGR and X10); sideways means nothing.
    {"\x1b[<64;5;5M\x1b[<65;5;5M", {M(MouseAction::kWheelUp, 3, 5, 5), M(MouseAction::kWheelDown, 3, 5, 5)}},
    {"\x1b[M\x60\x21\x21\x1b[M\x61\x21\x21", {M(MouseAction::kWheelUp, 3, 1, 1), M(MouseAction::kWheelDown, 3, 1, 1)}},
    {"\x1b[<66;5;5M\x1b[<67;5;5M", {}},
    // Motion without a button as urxvt (0), xterm (3) and tmux (3) send it:
    // moves, whatever the button bits say (the host keeps buttons from
    // presses and releases alone).
    {"\x1b[<32;7;3M", {M(MouseAction::kMove, 0, 7, 3)}},
    {"\x1b[<35;7;3M", {M(MouseAction::kMove, 3, 7, 3)}},
    {"\x1b[M\x40\x27\x23", {M(MouseAction::kMove, 0, 7, 3)}},
    // urxvt's moves after a wheel notch keep the wheel's bits (64 + 32 + 1):
    // moves, not more notches.
    {"\x1b[<97;7;3M\x1b[<96;8;3M", {M(MouseAction::kMove, 1, 7, 3), M(MouseAction::kMove, 0, 8, 3)}},
    {"\x1b[M\x81\x27\x23", {M(MouseAction::kMove, 1, 7, 3)}},
    {"\x1b[<16;2;2M", {M(MouseAction::kPress, 0, 2, 2)}},  // Ctrl held
    // X10 mouse: values + 32; button 3 is the release of all.
    {"\x1b[M\x20\x21\x21", {M(MouseAction::kPress, 0, 1, 1)}},
    {"\x1b[M\x23\x2a\x25", {M(MouseAction::kRelease, 3, 10, 5)}},
    {"\x1b[M\x43\x30\x30", {M(MouseAction::kMove, 3, 16, 16)}},
    // Terminal answers: device attributes, cell size; others dropped.
    {"\x1b[?62;4;22c", {DA({62, 4, 22})}},
    {"\x1b[?1;2c", {DA({1, 2})}},
    {"\x1b[6;20;10t", {{Type::kCellSize, 0, {}, {20, 10}}}},
    {"\x1b[4;600;1000t", {{Type::kTextAreaSize, 0, {}, {600, 1000}}}},
    // XTSMGRAPHICS: the largest sixel image; a failure status is no answer.
    {"\x1b[?2;0;1000;1000S", {{Type::kSixelGeometry, 0, {}, {1000, 1000}}}},
    {"\x1b[?2;3;0S\x1b[?1;0;256S", {}},
    // The status report: the terminal took all that came before it.
    {"\x1b[0nx\x1b[3n", {{Type::kStatus}, K(0x2D78)}},
    // XTVERSION, then a key.
    {"\x1bP>|XTerm(388)\x1b\\x", {{Type::kTerminalName, 0, {}, {}, "XTerm(388)"}, K(0x2D78)}},
    {"\x1b_Gi=1;OK\x1b\\x", {K(0x2D78)}},
    {"\x1b]11;rgb:0000/0000/0000\x07q", {K(0x1071)}},
    {"\x1b[I\x1b[O\x1b[200~", {}},
    // An unfinished sequence at the very end is taken apart.
    {"\x1b[", {K(0x011B), K(0x1A5B)}},
    {"\xc3", {K(0x2E00) /* 0x43 = 'C' */}},
};
// clang-format on

TEST(InputParser, Table) {
  for (const Case& c : kCases) {
    ParseResult r = ParseInput(c.bytes, true);
    std::string got, want;
    for (auto& e : r.events) got += Show(e) + "; ";
    for (auto& w : c.want) want += Show(w) + "; ";
    EXPECT_EQ(got, want) << "input: " << Escaped(c.bytes);
    EXPECT_EQ(r.consumed, c.bytes.size()) << "input: " << Escaped(c.bytes);
  }
}

// Each sequence split at every byte: the first part, not final, must stop
// at the split (or give whole events), and the rest must complete it.
TEST(InputParser, SequencesSplitAcrossReads) {
  for (const Case& c : kCases) {
    if (c.bytes.size() < 2) continue;
    const ParseResult whole = ParseInput(c.bytes, true);
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      ParseResult first = ParseInput(std::string_view(c.bytes).substr(0, cut), false);
      std::string rest = c.bytes.substr(first.consumed);
      ParseResult second = ParseInput(rest, true);
      std::vector<InputEvent> all = first.events;
      all.insert(all.end(), second.events.begin(), second.events.end());
      if (c.bytes == "\x1b[" || c.bytes == "\xc3") continue;  // meant to be unfinished
      EXPECT_EQ(all, whole.events) << "input: " << Escaped(c.bytes) << " cut at " << cut;
    }
  }
}

// A Latin-1 terminal sends é as E9h: the code page's é (82h), not Alt+i.
TEST(InputParser, Latin1BytesAreCharacters) {
  const ParseResult r = ParseInput("caf\xe9\xbd\xa4", true, true);
  std::vector<uint16_t> words;
  for (auto& e : r.events) words.push_back(e.key.Word());
  EXPECT_EQ(words, (std::vector<uint16_t>{0x2E63, 0x1E61, 0x2166, 0x0082, 0x00AB}));  // ¤ has no code: dropped
}

TEST(InputParser, LoneEscWaitsOnlyUntilFinal) {
  ParseResult notFinal = ParseInput("x\x1b", false);
  ASSERT_EQ(notFinal.events.size(), 1u);
  EXPECT_EQ(notFinal.consumed, 1u);
  ParseResult final = ParseInput("\x1b", true);
  ASSERT_EQ(final.events.size(), 1u);
  EXPECT_EQ(final.events[0].key.Word(), 0x011B);
}

// A terminal that starts a sequence and never ends it: once the unfinished
// rest is as long as any sequence can be, it is taken apart as keys instead of
// being kept for a later read, so it cannot grow without bound. A long
// sequence counts as no sequence whether or not its end comes later.
TEST(InputParser, EndlessSequencesAreNotKeptForever) {
  for (std::string start : {"\x1b]11;", "\x1b[1;", "\x1bP", "\x1b_G"}) {
    const std::string endless = start + std::string(5000, '1');
    const ParseResult r = ParseInput(endless, false);
    EXPECT_GE(r.consumed, endless.size() - 1024) << Escaped(start);
    ASSERT_FALSE(r.events.empty()) << Escaped(start);
    EXPECT_EQ(r.events[0].key.Word(), 0x011B) << Escaped(start);  // the Esc, a key of its own
    const std::string ended = endless + "\x1b\\";
    EXPECT_EQ(ParseInput(ended, true).events, ParseInput(ended, false).events) << Escaped(start);
  }
  // Short answers still wait for their end.
  EXPECT_EQ(ParseInput("\x1b]11;rgb:0000/0000/0000", false).consumed, 0u);
}

TEST(InputParser, NoControlByteBecomesAPrintableKeyWithoutScanCode) {
  // Every single byte gives at most one key, and control bytes give keys
  // with a scan code (never a raw character with scan 0).
  for (int b = 0; b < 256; ++b) {
    if (b == 0x1b) continue;
    ParseResult r = ParseInput(std::string(1, char(b)), true);
    ASSERT_LE(r.events.size(), 1u) << b;
    if (b < 0x80 && !r.events.empty()) {
      EXPECT_NE(r.events[0].key.scan, 0) << b;
    }
  }
}

}  // namespace
}  // namespace frontend
