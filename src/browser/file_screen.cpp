// The file screen: counting, reading and sorting the pictures' names, and
// the grid of 14 rows by 5 columns with its paging.
#include <span>

#include "browser/program.h"
#include "dosfs/strings.h"

namespace browser {
namespace {

constexpr int16_t kPageItems = 70;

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
  list.assign(size_t(n) + 1, std::string(12, ' '));
  list[0] = gifSpec;
  list[size_t(g)] = pcxSpec;
  dos_.ReadFileNames(list, size_t(g));
  list[size_t(g)] = std::string(12, ' ');
  dos_.ReadFileNames(list, 0);
  dosfs::SortStrings(std::span<std::string>(list).subspan(1), n, 0);
}

int16_t Program::FileScreen() {
  const int16_t n = int16_t(state_.fileList.size() - 1);
  mouse_.MouseArea(8, 10, 21, 75);
  int16_t current = 1, top = 1;
  console_.ClearScreen();
  screen_.FillBox(8, 77, 23, 77, 9, 176);
  screen_.FillBox(23, 6, 23, 77, 9, 176);
  screen_.FillBox(8, 75, 8, 75, 10, 30);
  screen_.FillBox(21, 75, 21, 75, 10, 31);
  screen_.FillBox(9, 75, 20, 75, 10, 176);
  screen_.FillBox(7, 10, 21, 74, 68, 219);
  screen_.DrawBox(7, 5, 22, 76, 1, 79);
  screen_.FillBox(3, 4, 5, 66, 9, 176);
  screen_.PrintAt("Select a file for display and press enter (or click twice)...", 3, 4, 79);
  screen_.DrawBox(2, 3, 4, 65, 1, 79);
  for (;;) {
    int16_t row = 8, column = 6, result = 0, pageStep = 0;
    mouse_.MouseWaitRelease();
    pickers_.GridPick(std::span<const std::string>(state_.fileList).subspan(1), current, top, n, result, 71, 26, 14, 5, 2, row, column);
    if (result > 999 && row >= 8 && row <= 21 && column == 75) pageStep = row <= 13 ? -1 : 1;
    if (result == -73) pageStep = -1;
    if (result == -81) pageStep = 1;
    if (result == -71) top = 1;
    if (result == -79) top = int16_t(n - 60);
    if (pageStep == 1) top = int16_t(top + kPageItems);
    if (pageStep == -1) top = int16_t(top - kPageItems);
    if (top > n) top = int16_t(n - 60);
    if (top < 1) top = 1;
    if (n < kPageItems) top = 1;
    if (result == 13 || result == 1003) return current;
    current = top;
    if (result == kEsc) return -1;
  }
}

}  // namespace browser
