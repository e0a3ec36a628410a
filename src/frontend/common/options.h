// The command line of the simulated PC (the program itself reads none).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace frontend {

struct DriveOption {
  char letter = 'C';
  bool empty = false;   // a drive without a medium
  std::string path;     // the host folder, disk image or archive, when not empty
  bool image = false;   // path is a file (an image or an archive), not a folder
};

// Which host runs the program: the terminal (or, started without one, a
// window when a display is there), a desktop window, or a script.
enum class Frontend { kTerminal, kWindow, kHeadless };

struct Options {
  std::string adapter = "svga";
  int videoMemoryKb = 1024;
  bool mouse = true;
  std::string graphics = "auto";  // auto kitty sixel iterm symbols
  Frontend frontend = Frontend::kTerminal;
  std::string script;             // the script file of a headless run
  std::vector<DriveOption> drives;               // as given, defaults added by Parse
  std::vector<std::pair<char, std::string>> labels;
  bool help = false;
  bool version = false;
};

// Parses argv. On a bad option or value returns nullopt and sets error to one
// line naming it; a drive file is refused there when it is not an image or
// archive that can be read. Adds the default drives (A: empty, C: the current folder)
// where the command line does not name those letters.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);

std::string UsageText();

}  // namespace frontend
