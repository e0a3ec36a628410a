// The directory screen: the scanning notice, the tree window and its picker.
#include <span>

#include "browser/list_window.h"
#include "browser/program.h"
#include "textui/look.h"

namespace browser {
namespace {

using textui::kDoubleClick;
using textui::kEnter;
using textui::kEsc;
using textui::kHighlightColour;
using textui::kItemColour;
using textui::kNoCharacter;
using textui::kScanPgDn;
using textui::kScanPgUp;
using textui::kWindowColour;
using textui::ListPickCall;

// The tree window: the list from column 10 to 73, the scroll column in 74.
constexpr int16_t kListLeft = 10;
constexpr int16_t kListRight = 73;
constexpr int16_t kScrollColumn = 74;
constexpr size_t kTreeLineWidth = 64;

}  // namespace

void Program::ScanDrive(const std::string& entry) {
  console_.ClearScreen();
  DrawShadowedWindow(screen_, 11, 19, 13, 60, "Scanning" + entry + "for tree info...");

  const std::string drive = entry.substr(entry.find_first_not_of(' '), 2);
  state_.treeLines[1] = drive + "\\";
  int16_t n = 1;
  tree_.BuildTree(state_.treeLines, state_.treePaths, n);
  state_.treePaths[1] = drive;
  state_.treeLineCount = n;
  for (int k = 1; k <= n; ++k) state_.treeLines[size_t(k)].resize(kTreeLineWidth, ' ');

  mouse_.MouseArea(kListTop, kListLeft, kListBottom, kScrollColumn);
  dirTop_ = 1;
  dirCurrent_ = 1;
  // The window and its shadow cover the scanning notice.
  DrawShadowedWindow(screen_, kListTop - 1, kListLeft - 1, kListBottom + 1, kScrollColumn + 1);
  DrawScrollColumn(screen_, kScrollColumn);
  screen_.FillBox(kListTop, kListLeft, kListBottom, kListRight, kWindowColour, kNoCharacter);
  DrawShadowedWindow(screen_, 2, 7, 4, 62, "Select a directory and press enter (or click twice)...");

  if (tree_.Cut()) {
    // More directories than the tree holds: say so on the message row.
    FlashMessage("Only the first " + std::to_string(kTreeCapacity) + " directories of this drive are shown.", 10);
  }
}

int16_t Program::PickDirectory() {
  const int16_t lines = state_.treeLineCount;
  for (;;) {
    dirCurrent_ = dirTop_;
    mouse_.MouseWaitRelease();
    ListPickCall call{.items = std::span<const std::string>(state_.treeLines).subspan(1),
                      .count = lines,
                      .current = dirCurrent_,
                      .top = dirTop_,
                      .normalColour = kItemColour,
                      .highlightColour = kHighlightColour,
                      .height = kListLines,
                      .row = kListTop,
                      .column = kListLeft};
    pickers_.ListPick(call);
    dirCurrent_ = call.current;
    dirTop_ = call.top;
    const int16_t result = call.result, row = call.row, column = call.column;
    const int16_t picked = dirCurrent_;
    // The scroll column: a page key for the next call of the picker.
    if (const int step = ScrollColumnStep(result, row, column, kScrollColumn))
      mouse_.StuffKeys(std::string{'\0', char(step < 0 ? kScanPgUp : kScanPgDn)});
    // The next call shows the highlighted line first, or the last full window.
    dirTop_ = dirCurrent_;
    if (lines > kListLines && dirCurrent_ > lines - (kListLines - 1)) dirTop_ = int16_t(lines - (kListLines - 1));
    if (lines < kListLines + 1) dirTop_ = 1;
    if (result == kEsc) return -1;
    if (result == kEnter || result == kDoubleClick) return picked;
  }
}

void Program::ShowNoPictures() { FlashMessage("There are no GIF or PCX files in the selected directory.", 10); }

}  // namespace browser
