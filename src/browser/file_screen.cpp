// The file screen: counting, reading and sorting the pictures' names, and
// the grid of 14 rows by 5 columns with its paging.
#include <span>

#include "browser/list_window.h"
#include "browser/program.h"
#include "dosfs/strings.h"
#include "textui/look.h"

namespace browser {
namespace {

using namespace textui;

constexpr size_t kNameWidth = 12;  // 8 + 1 + 3
constexpr int16_t kGridColumns = 5;
constexpr int16_t kGridGap = 2;
constexpr int16_t kPageItems = kListLines * kGridColumns;
// The window: frame from column 5 to 76, names from column 6, the scroll
// column in 75; the pointer is held from column 10 to the scroll column.
constexpr int16_t kFrameLeft = 5;
constexpr int16_t kFrameRight = 76;
constexpr int16_t kGridLeft = 6;
constexpr int16_t kPointerLeft = 10;
constexpr int16_t kScrollColumn = 75;

}  // namespace

void Program::CountPictures(const std::string& directoryPath) {
  state_.gifSpec = directoryPath + "\\*.gif";
  state_.pcxSpec = directoryPath + "\\*.pcx";
  state_.gifCount = dos_.CountFiles(state_.gifSpec);
  state_.pcxCount = dos_.CountFiles(state_.pcxSpec);
}

void Program::BuildFileList(const std::string& gifSpec, const std::string& pcxSpec, int16_t g, int16_t p) {
  const int n = g + p;
  auto& list = state_.fileList;
  list.assign(size_t(n) + 1, std::string(kNameWidth, ' '));
  list[0] = gifSpec;
  list[size_t(g)] = pcxSpec;
  dos_.ReadFileNames(list, size_t(g));
  list[size_t(g)] = std::string(kNameWidth, ' ');
  dos_.ReadFileNames(list, 0);
  dosfs::SortStrings(std::span<std::string>(list).subspan(1), n, 0);
}

int16_t Program::FileScreen() {
  const int16_t n = int16_t(state_.fileList.size() - 1);
  mouse_.MouseArea(kListTop, kPointerLeft, kListBottom, kScrollColumn);
  int16_t current = 1, top = 1;
  console_.ClearScreen();
  // The shadow as strips: the ground below does not fill the window's inside,
  // and it starts on the frame's top row, so the frame comes last.
  screen_.FillBox(kListTop, kFrameRight + 1, kListBottom + 2, kFrameRight + 1, kShadowColour, kShade);
  screen_.FillBox(kListBottom + 2, kFrameLeft + 1, kListBottom + 2, kFrameRight + 1, kShadowColour, kShade);
  DrawScrollColumn(screen_, kScrollColumn);
  screen_.FillBox(kListTop - 1, kPointerLeft, kListBottom, kScrollColumn - 1, kListGround, kFullBlock);
  screen_.DrawBox(kListTop - 1, kFrameLeft, kListBottom + 1, kFrameRight, kSingleLine, kWindowColour);
  DrawShadowedWindow(screen_, 2, 3, 4, 65, "Select a file for display and press enter (or click twice)...");
  for (;;) {
    int16_t row = kListTop, column = kGridLeft, result = 0;
    mouse_.MouseWaitRelease();
    pickers_.GridPick(std::span<const std::string>(state_.fileList).subspan(1), current, top, n, result,
                      kItemColour, kHighlightColour, kListLines, kGridColumns, kGridGap, row, column);
    int pageStep = ScrollColumnStep(result, row, column, kScrollColumn);
    if (result == kPgUpKey) pageStep = -1;
    if (result == kPgDnKey) pageStep = 1;
    // The last page starts where Page Down from the first page arrives; End
    // and paging past it show that page.
    const int16_t lastTop = int16_t(1 + kPageItems * ((n - 1) / kPageItems));
    if (result == kHomeKey) top = 1;
    if (result == kEndKey) top = lastTop;
    top = int16_t(top + pageStep * kPageItems);
    if (top > n) top = lastTop;
    if (top < 1) top = 1;
    if (n < kPageItems) top = 1;
    if (result == kEnter || result == kDoubleClick) return current;
    // The bar goes to the page's first name, after End to the last name.
    current = result == kEndKey && n >= kPageItems ? n : top;
    if (result == kEsc) return -1;
  }
}

}  // namespace browser
