/*
 * Runs the browser as a loop of steps, where each case calls a screen and picks the next step from
 * its result. A typed path goes straight to counting pictures, while an empty one leads through
 * drive menu, scan and directory pick. StartUp has to run first, because it saves the video mode
 * that QuitProgram sets back.
 */
#include "browser/program.h"

#include <numeric>

#include "display/picture_formats.h"
#include "textui/look.h"

namespace browser {

// Members are built in the order the header declares them: devices_ before the screen_ reference
// that field_ takes, and dos_ before tree_.
Program::Program(machine::Pc& pc) : pc_(pc), devices_(pc), field_(pc, screen_), dos_(pc), tree_(dos_) {}

void Program::StartUp() {
  state_.treeLines.assign(kTreeEntries, std::string());
  state_.treePaths.assign(kTreeEntries, std::string());
  state_.savedMode = kit_.GfxGetMode();
  kit_.GfxSvgaInit(0);
  int16_t present = 0;
  mouse_.MouseInit(present);
  mouse_.MouseCursor(textui::MouseKeys::kInvertColour, textui::MouseKeys::kInvertColour);
  mouse_.MouseShow();
  console_.SetTextColours(textui::kRed, textui::kCyan);
  console_.ClearScreen();
}

int Program::Run() {
  StartUp();
  Step step = Step::kPathPrompt;
  std::string driveEntry;
  int16_t picked = 0;
  while (step != Step::kQuit) {
    switch (step) {
      case Step::kPathPrompt:
        if (PathPrompt()) {
          state_.pathFlag = -1;
          state_.directoryPath = state_.typedPath;
          step = Step::kCountPictures;
        } else {
          step = Step::kDriveMenu;
        }
        break;
      case Step::kDriveMenu:
        driveEntry = DriveMenu();
        step = driveEntry.empty() ? Step::kQuit : Step::kScan;
        break;
      case Step::kScan:
        ScanDrive(driveEntry);
        step = Step::kPick;
        break;
      case Step::kPick:
        picked = PickDirectory();
        if (picked < 0) {
          console_.ClearScreen();
          step = Step::kDriveMenu;
        } else {
          state_.directoryPath = state_.treePaths[size_t(picked)];
          step = Step::kCountPictures;
        }
        break;
      case Step::kCountPictures:
        CountPictures(state_.directoryPath);
        // The int 0 makes the sum an int, so counts of 20000 and 20000 give 40000, which int16_t
        // could not hold.
        if (std::accumulate(state_.counts.begin(), state_.counts.end(), 0) > 0) {
          step = Step::kBuildList;
        } else if (state_.pathFlag == -1) {
          // The typed path's pictures vanished since the prompt accepted it: ask again.
          console_.ClearScreen();
          step = Step::kPathPrompt;
        } else {
          ShowNoPictures();
          step = Step::kPick;
        }
        break;
      case Step::kBuildList:
        // From here the chain only reaches the file screen and quitting, so the tree lines are not
        // needed again.
        state_.treeLines.clear();
        state_.treeLines.shrink_to_fit();
        BuildFileList(state_.specs, state_.counts);
        step = Step::kFiles;
        break;
      case Step::kFiles:
        picked = FileScreen();
        if (picked < 0) {
          step = Step::kQuit;
        } else {
          const dosfs::NameRecord& name = state_.fileList[size_t(picked)];
          // A picked drive root is stored as "C:" without a backslash, hence the one added here.
          // The step stays kFiles, so the list returns after the picture.
          ShowPicture(state_.directoryPath + "\\" + std::string(name.data(), name.size()));
        }
        break;
      case Step::kQuit:
        break;
    }
  }
  QuitProgram();
  return 0;
}

void Program::ShowPicture(const std::string& fullName) {
  console_.ClearScreen();
  mouse_.MouseHide();
  display::FormatOfName(fullName).show(devices_.view, fullName);
  mouse_.MouseShow();
}

void Program::FlashMessage(const std::string& text, int column) {
  screen_.PrintAt(text, textui::kMessageRow, column, textui::kMessageColour);
  // The text stays up for the wait, then as many blanks cover it.
  kit_.GfxWaitTicks(textui::kMessageTicks);
  screen_.PrintAt(std::string(text.size(), ' '), textui::kMessageRow, column, textui::kMessageCover);
}

void Program::QuitProgram() {
  mouse_.MouseHide();
  kit_.GfxSetMode(state_.savedMode);
}

}  // namespace browser
