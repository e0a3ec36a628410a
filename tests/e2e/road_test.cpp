// The road of one picture through the whole chain, and the first screen as
// a new user sees it.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/browser_run.h"

namespace {

using e2e::Keys;
using e2e::RunBrowser;
using e2e::StandardDrives;

TEST(Road, OnePictureFromThePathPromptToTheFileListAgain) {
  // Counts in expect-attr run on past the row end: 720 cells from row 1 are rows 1 to 9, and 320
  // from row 21 are rows 21 to 24. The raw strings need the delimiter S because the mode menu's
  // title contains a bracket followed by a quote, which would end a plain raw string. The 17 Down
  // keys take the menu's bar from row 7 to row 24.
  const std::string script =
      // Start-up: the screen in 34h, row 25 as the mode left it, the path prompt.
      "expect-attr 1 1 34h 720\n"
      "expect-attr 21 1 34h 320\n"
      "expect-attr 25 1 7 80\n"
      "expect 25 1 \"" +
      std::string(80, ' ') +
      "\"\n"
      R"S(expect 10 8 ┌──────────────────────────────────────────────────────────────┐
expect 12 10 Enter a drive and path (ie. C:\GRAPHICS\GIF) or press enter.
expect-attr 11 9 79 62
expect-attr 15 14 26 51
expect-attr 15 65 79 6
expect 11 72 ░
expect-attr 11 72 9
expect 20 10 ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
expect-attr 20 10 9 63
expect-attr 20 73 34h
# 1. Nothing typed: the drive menu, every drive with its label.
key Enter
expect-attr 1 1 34h 240
expect 4 5 ┌
expect 5 7 Select a drive and press enter (or click twice)...
expect-attr 5 6 79 54
expect 7 6 ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
expect-attr 5 61 9
expect-attr 6 61 9
expect 7 61 ░
expect 9 30 ┌─────────────────┐
expect 10 31 " A:              "
expect 11 31 " C:  HARDDISK    "
expect-attr 10 31 26 17
expect-attr 11 31 71 17
expect 12 30 └─────────────────┘░
expect 13 31 ░░░░░░░░░░░░░░░░░░░
expect-attr 13 31 9 19
expect-attr 25 1 7 80
key Down
expect-attr 11 31 26 17
# 2. Drive C: the tree, 14 lines a page, with its scroll column.
key Enter
expect 2 7 ┌──────────────────────────────────────────────────────┐
expect 3 8 Select a directory and press enter (or click twice)...
expect-attr 3 8 79 54
expect-attr 3 63 9
expect 7 9 ┌─────────────────────────────────────────────────────────────────┐
expect 8 10 "C:\                                                             "
expect-attr 8 10 26 64
expect 9 10 ├───DOS
expect 10 10 ├───IMAGES
expect 11 10 "│   ├───SCANS"
expect 12 10 "│   └───ICONS"
expect 13 10 └───UTIL
expect 14 10 "    └───VIEWERS"
expect-attr 9 10 71 64
expect-attr 15 10 79 64
expect 8 74 ▲
expect 21 74 ▼
expect 9 74 ░
expect 20 74 ░
expect-attr 20 74 10
expect-attr 8 74 10
expect-attr 21 74 10
expect 23 10 ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
expect-attr 23 10 9 67
expect-attr 8 76 9
key Down
key Down
key Down
expect-attr 11 10 26 64
# 3. IMAGES\SCANS opened: its pictures sorted in the 14 x 5 grid.
key Enter
expect 2 3 ┌─────────────────────────────────────────────────────────────┐
expect 3 4 Select a file for display and press enter (or click twice)...
expect 7 5 ┌
expect 22 76 ┘
expect 8 6 "A.GIF       "
expect-attr 8 6 26 12
expect 9 6 "B.GIF       "
expect 10 6 "C.PCX       "
expect-attr 9 6 71 12
expect 8 18 ██
expect-attr 8 18 68 2
expect-attr 8 74 68
expect 8 75 ▲
expect 21 75 ▼
expect 9 75 ░
expect-attr 9 75 10
expect-attr 20 75 10
expect 23 77 ░
expect-attr 8 77 9
expect 23 6 ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
expect-attr 23 6 9 72
# 4-5. A double click on A.GIF: its facts beside the mode menu. (A first
# click within 8 ticks of the list's start would count as a double click, and
# the second would go to the menu.)
wait 10
dblclick 8 6
expect 2 5 " Please select a screen resolution then press enter (or click twice)"
expect 12 51 " Gif Type:         87a"
expect 13 51 " Width:            32"
expect 14 51 " Height:           16"
expect 15 51 " # of Colors:      16"
expect-attr 1 1 3Ch
expect-attr 7 15 26 29
)S" + Keys("Down", 17) +
      R"S(expect 24 15 "  99    Auto-detect     Mode "
expect-attr 24 15 26 29
# 6. Enter on the automatic line: the picture in the mode it picked, until a key.
key Enter
expect-mode 13
key Space
# 7. The file list again from its first page, entry 1 highlighted.
expect-mode 3
expect 3 4 Select a file for display and press enter (or click twice)...
expect 8 6 "A.GIF       "
expect-attr 8 6 26 12
expect-attr 9 6 71 12
expect-attr 1 1 3Ch 80
key Esc
expect-mode 3
)S";
  // All checks sit in the script, so the run yields one status; the output is printed with it to
  // show how far the road went.
  const auto r = RunBrowser(script, StandardDrives());
  EXPECT_EQ(r.status, 0) << r.output;
}

// Rows of a dump ("screen -" or "attrs -") in the output, from line `first`.
std::vector<std::string> Lines(const std::string& text) {
  // getline drops the line ends and a final newline adds no empty entry, so row n of a dump that
  // starts the text is at index n - 1.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// For each adapter the first screen is dumped before any key is sent, then Enter and Esc are sent
// and the video mode must be the adapter's start mode again: 7 for mda and hercules, 3 for the
// others.
TEST(Road, FirstWaitThenTwoKeysEndsWithTheStartModeAgain) {
  struct Case {
    const char* adapter;
    int startMode;
  };
  // The adapter name is added to the failure messages, since the cases share the same checks.
  for (const Case& c : {Case{"svga", 3}, Case{"vga", 3}, Case{"mda", 7}, Case{"hercules", 7}, Case{"cga", 3}}) {
    machine::PcConfig config;
    // The result is dereferenced at once, so a name added to the list must be one that
    // FindAdapterProfile knows.
    config.adapter = *machine::FindAdapterProfile(c.adapter);
    const auto r =
        RunBrowser("attrs -\nscreen -\nkey Enter\nkey Esc\nexpect-mode " + std::to_string(c.startMode) + "\n",
                   StandardDrives(), config);
    ASSERT_EQ(r.status, 0) << c.adapter << "\n" << r.output;
    const auto lines = Lines(r.output);
    ASSERT_GE(lines.size(), 50u) << c.adapter << "\n" << r.output;
    std::string all34, all07;
    // The comma joins both appends into the loop body; 80 cells of two hex digits make a row of
    // 160 characters.
    for (int i = 0; i < 80; ++i) all34 += "34", all07 += "07";
    // Rows 1-9 and 21-24 lie outside the prompt's window and its shadow.
    for (int row : {1, 2, 3, 9, 21, 22, 23, 24})
      EXPECT_EQ(lines[size_t(row - 1)], all34) << c.adapter << " row " << row;
    EXPECT_EQ(lines[24], all07) << c.adapter << ": row 25 was touched";
    EXPECT_EQ(lines[25 + 24], std::string(80, ' ')) << c.adapter;
    // Index 25 + 11 is row 12 of the character dump; find is used because the prompt text is just
    // part of that row.
    EXPECT_NE(lines[25 + 11].find("Enter a drive and path (ie. C:\\GRAPHICS\\GIF) or press enter."), std::string::npos)
        << c.adapter;
  }
}

}  // namespace
