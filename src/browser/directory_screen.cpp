// The directory screen: the scanning notice, the tree window and its picker.
#include <span>

#include "browser/program.h"

namespace browser {
namespace {

constexpr int16_t kWindowLines = 14;

}  // namespace

void Program::ScanDrive(const std::string& entry) {
  console_.ClearScreen();
  screen_.FillBox(12, 20, 14, 61, 9, 176);
  screen_.PrintAt("Scanning" + entry + "for tree info...", 12, 20, 79);
  screen_.DrawBox(11, 19, 13, 60, 1, 79);

  const std::string drive = entry.substr(entry.find_first_not_of(' '), 2);
  state_.treeLines[1] = drive + "\\";
  int16_t n = 1;
  tree_.BuildTree(state_.treeLines, state_.treePaths, n);
  state_.treePaths[1] = drive;
  state_.treeLineCount = n;
  for (int k = 1; k <= n; ++k) state_.treeLines[size_t(k)].resize(64, ' ');

  mouse_.MouseArea(8, 10, 21, 74);
  dirTop_ = 1;
  dirCurrent_ = 1;
  screen_.FillBox(8, 10, 23, 76, 9, 176);
  screen_.FillBox(8, 74, 8, 74, 10, 30);
  screen_.FillBox(21, 74, 21, 74, 10, 31);
  screen_.FillBox(9, 74, 20, 74, 10, 176);
  screen_.FillBox(8, 10, 21, 73, 79, 0);
  screen_.DrawBox(7, 9, 22, 75, 1, 79);
  screen_.FillBox(3, 8, 5, 63, 9, 176);
  screen_.PrintAt("Select a directory and press enter (or click twice)...", 3, 8, 79);
  screen_.DrawBox(2, 7, 4, 62, 1, 79);

  if (tree_.Cut()) {
    // More directories than the tree holds: say so on the message row.
    const std::string note = "Only the first 450 directories of this drive are shown.";
    screen_.PrintAt(note, 25, 10, 10);
    kit_.GfxWaitTicks(20);
    screen_.PrintAt(std::string(note.size(), ' '), 25, 10, 51);
  }
}

int16_t Program::PickDirectory() {
  const int16_t lines = state_.treeLineCount;
  for (;;) {
    int16_t row = 8, column = 10, count = lines;
    dirCurrent_ = dirTop_;
    mouse_.MouseWaitRelease();
    pickers_.ListPick(std::span<const std::string>(state_.treeLines).subspan(1), dirCurrent_, dirTop_, count, 71, 26, kWindowLines, row, column);
    const int16_t result = count;
    const int16_t picked = dirCurrent_;
    if (result > 999 && row >= 8 && row <= 21 && column == 74) {
      // The scroll column: a page key for the next call of the picker.
      mouse_.StuffKeys(row <= 13 ? std::string("\0\x49", 2) : std::string("\0\x51", 2));
    }
    dirTop_ = dirCurrent_;
    if (lines > kWindowLines && dirCurrent_ > lines - 13) dirTop_ = int16_t(lines - 13);
    if (lines < kWindowLines + 1) dirTop_ = 1;
    if (result == kEsc) return -1;
    if (result == 13 || result == 1003) return picked;
  }
}

void Program::ShowNoPictures() {
  screen_.PrintAt("There are no GIF or PCX files in the selected directory.", 25, 10, 10);
  kit_.GfxWaitTicks(20);
  screen_.PrintAt(std::string(56, ' '), 25, 10, 51);
}

}  // namespace browser
