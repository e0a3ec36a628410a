// The program's entry and spine: start-up, the shared state, the chain of
// screens as a state machine, the dispatch of a picked picture, quitting.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/tree_builder.h"
#include "display/devices.h"
#include "display/picture_formats.h"
#include "dosfs/services.h"
#include "gfx/kit.h"
#include "machine/pc.h"
#include "textui/console.h"
#include "textui/edit_field.h"
#include "textui/mouse_keys.h"
#include "textui/pickers.h"
#include "textui/screen.h"

namespace browser {

inline constexpr int kTreeEntries = kTreeCapacity + 1;  // indices 1..kTreeCapacity, 0 unused

// A value for each picture format, in the table's order.
using PictureSpecs = std::array<std::string, display::kPictureFormatCount>;
using PictureCounts = std::array<int16_t, display::kPictureFormatCount>;

// State that the screens hand to one another, alive for the whole run.
struct SharedState {
  int16_t savedMode = gfx::kColourTextMode;
  int16_t pathFlag = 0;  // -1 once a typed path was accepted
  std::string typedPath;
  std::vector<std::string> treeLines;  // released when the file list is made
  std::vector<std::string> treePaths;
  int16_t treeLineCount = 0;
  std::string directoryPath;
  PictureSpecs specs;      // each format's search in the directory
  PictureCounts counts{};  // ... and the pictures it found
  // 1..n, blank-filled to 12 characters; entry 0 blank.
  std::vector<dosfs::NameRecord> fileList;

  // The names the count walk kept, for the list made from the same searches.
  PictureSpecs namedSpecs;
  std::array<std::vector<dosfs::NameRecord>, display::kPictureFormatCount> pictureNames;
};

// The states of the chain.
enum class Step { kPathPrompt, kDriveMenu, kScan, kPick, kCountPictures, kBuildList, kFiles, kQuit };

class Program {
 public:
  explicit Program(machine::Pc& pc);

  // Start-up, then the chain until the program quits; the exit status (0).
  int Run();

  // Screens of the chain, in its order.
  // Empty, or the accepted path (then also in the shared state).
  bool PathPrompt();
  // Esc (empty), or the menu entry of a ready drive.
  std::string DriveMenu();
  void ScanDrive(const std::string& entry);
  // Esc as -1, or the index of the tree line opened.
  int16_t PickDirectory();
  void ShowNoPictures();
  void CountPictures(const std::string& directoryPath);
  void BuildFileList(const PictureSpecs& specs, const PictureCounts& counts);
  // The file list from the names CountPictures kept, when they match; false
  // (and the names dropped either way) when the folder must be read again.
  bool TakeCountedNames(const PictureSpecs& specs, const PictureCounts& counts);
  // -1 for Esc, or the index of the entry opened.
  int16_t FileScreen();
  void ShowPicture(const std::string& fullName);
  void QuitProgram();

  SharedState& State() { return state_; }

 private:
  void StartUp();
  // A message on the message row from the column for a while, then blanks over it.
  void FlashMessage(const std::string& text, int column);

  machine::Pc& pc_;
  display::DeviceSet devices_;
  gfx::Kit& kit_ = devices_.kit;
  textui::Screen& screen_ = devices_.screen;
  textui::MouseKeys& mouse_ = devices_.mouse;
  textui::Console& console_ = devices_.console;
  textui::Pickers& pickers_ = devices_.pickers;
  textui::FieldEditor field_;
  dosfs::Services dos_;
  TreeBuilder tree_;
  SharedState state_;

  // Path prompt: the exit code kept from one EditField call to the next.
  int16_t pathCode_ = 0;
  // Directory screen: kept between calls of PickDirectory within one scan.
  int16_t dirTop_ = 1, dirCurrent_ = 1;
};

}  // namespace browser
