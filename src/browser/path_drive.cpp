// The path prompt and the drive menu.
#include <algorithm>
#include <span>

#include "browser/program.h"
#include "browser/trim.h"
#include "textui/look.h"

namespace browser {
namespace {

using textui::kEsc;
using textui::kHighlightColour;
using textui::kItemColour;
using textui::kListGround;
using textui::kMessageColour;
using textui::kNoCharacter;
using textui::kShade;
using textui::kShadowColour;
using textui::kSingleLine;
using textui::kWindowColour;
using textui::ListPickCall;

constexpr int16_t kDriveLetters = 26;
constexpr int16_t kFloppyDrives = 2;  // A: and B:, whose labels are never read
constexpr size_t kNoLabel = 12;       // the blanks that stand for their label
constexpr size_t kPathLength = 51;    // the input field's characters

// The drive list: from row 10, columns 31 to 47; it holds at most this many
// rows on the 25-row screen, and more drives scroll.
constexpr int16_t kMenuTop = 10;
constexpr int16_t kMenuLeft = 31;
constexpr int16_t kMenuRight = 47;
constexpr int16_t kMenuRows = 14;

}  // namespace

bool Program::PathPrompt() {
  // This window's shadow starts two columns right of the frame.
  screen_.FillBox(11, 10, 20, 72, kShadowColour, kShade);
  screen_.DrawBox(10, 8, 19, 71, kSingleLine, kWindowColour);
  screen_.FillBox(11, 9, 18, 70, kWindowColour, kNoCharacter);
  screen_.PrintAt("Enter a drive and path (ie. C:\\GRAPHICS\\GIF) or press enter.", 12, 10, kWindowColour);
  for (;;) {
    textui::EditFieldCall call{.text = std::string(kPathLength, ' '),
                               .code = pathCode_,
                               .upperCase = 1,
                               .doneColour = kHighlightColour,
                               .editColour = kHighlightColour,
                               .row = 15,
                               .column = 14};
    field_.EditField(call);
    pathCode_ = call.code;
    state_.typedPath = TrimRight(call.text);
    if (state_.typedPath.empty()) return false;
    for (const display::PictureFormat& f : display::kPictureFormats)
      if (dos_.FileExists(state_.typedPath + std::string(f.pattern)) == -1) return true;
    screen_.PrintAt("This is not a valid path for GIF or PCX files.", 17, 15, kMessageColour);
  }
}

std::string Program::DriveMenu() {
  std::vector<std::string> drives(kDriveLetters + 1);
  int16_t n = 0;
  for (int i = 1; i <= kDriveLetters; ++i) {
    const std::string letter(1, char('A' - 1 + i));
    if (dos_.DriveExists(letter) == 0) continue;
    std::string entry = " " + letter + ":  ";
    entry += i > kFloppyDrives ? dos_.VolumeLabel(letter) + " " : std::string(kNoLabel, ' ');
    drives[size_t(++n)] = entry;
  }
  console_.ClearScreen();
  DrawShadowedWindow(screen_, 4, 5, 6, 60);
  screen_.FillBox(5, 6, 5, 59, kWindowColour, kNoCharacter);
  screen_.PrintAt("Select a drive and press enter (or click twice)...", 5, 7, kWindowColour);
  if (n == 0) return std::string();  // no drive at all: nothing to pick
  // The window grows with the drives up to the rows the screen holds; beyond
  // that the list scrolls inside it.
  const int16_t rows = std::min(n, kMenuRows);
  const int16_t bottom = int16_t(kMenuTop + rows - 1);
  mouse_.MouseArea(kMenuTop, kMenuLeft, bottom, kMenuRight);
  DrawShadowedWindow(screen_, kMenuTop - 1, kMenuLeft - 1, bottom + 1, kMenuRight + 1);
  screen_.FillBox(kMenuTop, kMenuLeft, bottom, kMenuRight, kListGround, kNoCharacter);
  for (;;) {
    ListPickCall call{.items = std::span<const std::string>(drives).subspan(1),
                      .count = n,
                      .normalColour = kItemColour,
                      .highlightColour = kHighlightColour,
                      .height = rows,
                      .row = kMenuTop,
                      .column = kMenuLeft};
    pickers_.ListPick(call);
    if (call.result == kEsc) return std::string();
    const std::string& entry = drives[size_t(call.current)];
    const std::string letter(1, entry[entry.find_first_not_of(' ')]);
    if (dos_.DriveReady(letter) == -1) return entry;
    FlashMessage("No disk" + entry.substr(0, 3) + " is present, or it is unreadable.", 13);
  }
}

}  // namespace browser
