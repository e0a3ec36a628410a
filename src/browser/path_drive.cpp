// The path prompt and the drive menu.
#include <algorithm>
#include <span>

#include "browser/program.h"
#include "browser/trim.h"

namespace browser {
namespace {

// The menu holds at most this many rows on the 25-row screen; more drives scroll.
constexpr int16_t kMenuRows = 14;

}  // namespace

bool Program::PathPrompt() {
  screen_.FillBox(11, 10, 20, 72, 9, 176);
  screen_.DrawBox(10, 8, 19, 71, 1, 79);
  screen_.FillBox(11, 9, 18, 70, 79, 0);
  screen_.PrintAt("Enter a drive and path (ie. C:\\GRAPHICS\\GIF) or press enter.", 12, 10, 79);
  for (;;) {
    std::string buffer(51, ' ');
    int16_t length = 0;
    field_.EditField(buffer, length, pathCode_, 0, 1, 26, 26, 15, 14);
    state_.typedPath = TrimRight(buffer);
    if (state_.typedPath.empty()) return false;
    if (dos_.FileExists(state_.typedPath + "\\*.gif") == -1) return true;
    if (dos_.FileExists(state_.typedPath + "\\*.pcx") == -1) return true;
    screen_.PrintAt("This is not a valid path for GIF or PCX files.", 17, 15, 10);
  }
}

std::string Program::DriveMenu() {
  std::vector<std::string> drives(27);
  int16_t n = 0;
  for (int i = 1; i <= 26; ++i) {
    const std::string letter(1, char(64 + i));
    if (dos_.DriveExists(letter) == 0) continue;
    std::string entry = " " + letter + ":  ";
    entry += i > 2 ? dos_.VolumeLabel(letter) + " " : std::string(12, ' ');
    drives[size_t(++n)] = entry;
  }
  console_.ClearScreen();
  screen_.FillBox(7, 6, 7, 61, 9, 176);
  screen_.FillBox(5, 61, 7, 61, 9, 176);
  screen_.DrawBox(4, 5, 6, 60, 1, 79);
  screen_.FillBox(5, 6, 5, 59, 79, 0);
  screen_.PrintAt("Select a drive and press enter (or click twice)...", 5, 7, 79);
  if (n == 0) return std::string();  // no drive at all: nothing to pick
  // The window grows with the drives up to the rows the screen holds; beyond
  // that the list scrolls inside it.
  const int16_t rows = std::min(n, kMenuRows);
  mouse_.MouseArea(10, 31, int16_t(rows + 9), 47);
  screen_.DrawBox(9, 30, rows + 10, 48, 1, 79);
  screen_.FillBox(10, 31, rows + 9, 47, 68, 0);
  screen_.FillBox(rows + 11, 31, rows + 11, 49, 9, 176);
  screen_.FillBox(10, 49, rows + 11, 49, 9, 176);
  for (;;) {
    int16_t current = 1, top = 1, count = n, row = 10, column = 31;
    pickers_.ListPick(std::span<const std::string>(drives).subspan(1), current, top, count, 71, 26, rows, row, column);
    if (count == kEsc) return std::string();
    const std::string& entry = drives[size_t(current)];
    const std::string letter(1, entry[entry.find_first_not_of(' ')]);
    if (dos_.DriveReady(letter) == -1) return entry;
    screen_.PrintAt("No disk" + entry.substr(0, 3) + " is present, or it is unreadable.", 25, 13, 10);
    kit_.GfxWaitTicks(20);
    screen_.PrintAt(std::string(43, ' '), 25, 13, 51);
  }
}

}  // namespace browser
