// The file screen: counting, reading and sorting the pictures' names, and
// the grid of 14 rows by 5 columns with its paging.
#include <algorithm>
#include <span>

#include "browser/list_window.h"
#include "browser/program.h"
#include "dosfs/strings.h"
#include "textui/look.h"

namespace browser {
namespace {

using textui::GridPickCall;
using textui::kDoubleClick;
using textui::kEndKey;
using textui::kEnter;
using textui::kEsc;
using textui::kFullBlock;
using textui::kHighlightColour;
using textui::kHomeKey;
using textui::kItemColour;
using textui::kListGround;
using textui::kPgDnKey;
using textui::kPgUpKey;
using textui::kShade;
using textui::kShadowColour;
using textui::kSingleLine;
using textui::kWindowColour;

constexpr size_t kNameWidth = 12;  // 8 + 1 + 3
constexpr dosfs::NameRecord kBlankName = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr size_t kNamesReserved = 32768;  // names of one format a folder listing holds room for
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
  for (size_t i = 0; i < display::kPictureFormatCount; ++i) {
    state_.specs[i] = directoryPath + std::string(display::kPictureFormats[i].pattern);
    // Room held for a big folder's names at once: pages are only touched as
    // names arrive, where growing the list would copy it again and again.
    state_.pictureNames[i].reserve(kNamesReserved);
    state_.counts[i] = dos_.ListFiles(state_.specs[i], state_.pictureNames[i]);
  }
  state_.namedSpecs = state_.specs;
}

bool Program::TakeCountedNames(const PictureSpecs& specs, const PictureCounts& counts) {
  // The names the count walk kept stand for a second walk when they are the
  // same searches' and as many as counted, and the first format found some
  // (otherwise its slot 0 ends up searched blank, left to the walk).
  bool same = specs == state_.namedSpecs && counts[0] > 0;
  for (size_t i = 0; same && i < display::kPictureFormatCount; ++i)
    same = state_.pictureNames[i].size() == size_t(counts[i]);
  if (same) {
    auto& list = state_.fileList;
    // The first format's names become the list (its room was held for a
    // big folder), the others' follow them.
    list = std::move(state_.pictureNames[0]);
    list.insert(list.begin(), kBlankName);
    for (size_t i = 1; i < display::kPictureFormatCount; ++i)
      list.insert(list.end(), state_.pictureNames[i].begin(), state_.pictureNames[i].end());
  }
  for (auto& names : state_.pictureNames) std::vector<dosfs::NameRecord>().swap(names);
  state_.namedSpecs = {};
  return same;
}

void Program::BuildFileList(const PictureSpecs& specs, const PictureCounts& counts) {
  // Each format's names follow the slot that holds its search: the names
  // before it end there, so the formats are read from the last one back, and
  // a slot is blanked once its search was read.
  std::array<size_t, display::kPictureFormatCount> slots{};
  int n = 0;
  for (size_t i = 0; i < display::kPictureFormatCount; ++i) {
    slots[i] = size_t(n);
    n += counts[i];
  }
  auto& list = state_.fileList;
  if (!TakeCountedNames(specs, counts)) {
    std::vector<std::string> read(size_t(n) + 1, std::string(kNameWidth, ' '));
    for (size_t i = 0; i < display::kPictureFormatCount; ++i) read[slots[i]] = specs[i];
    for (size_t i = display::kPictureFormatCount; i-- > 0;) {
      dos_.ReadFileNames(read, slots[i]);
      if (i > 0) read[slots[i]] = std::string(kNameWidth, ' ');
    }
    list.assign(read.size(), kBlankName);
    for (size_t i = 1; i < read.size(); ++i) read[i].copy(list[i].data(), kNameWidth);
  }
  dosfs::SortNames(std::span<dosfs::NameRecord>(list).subspan(1), n);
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
    mouse_.MouseWaitRelease();
    GridPickCall call{.items = textui::ItemTexts(n > 0 ? state_.fileList[1].data() : nullptr, kNameWidth,
                                                 size_t(std::max<int16_t>(n, 0))),
                      .count = n,
                      .current = current,
                      .top = top,
                      .normalColour = kItemColour,
                      .highlightColour = kHighlightColour,
                      .rows = kListLines,
                      .columns = kGridColumns,
                      .gap = kGridGap,
                      .row = kListTop,
                      .column = kGridLeft};
    pickers_.GridPick(call);
    current = call.current;
    top = call.top;
    const int16_t result = call.result, row = call.row, column = call.column;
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
