// The command line of the simulated PC (the program itself reads none).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "volumes/volume.h"

namespace frontend {

struct DriveOption {
  char letter = 'C';
  bool empty = false;  // a drive without a medium
  std::string path;    // the host folder, disk image or archive, when not empty
  bool image = false;  // path is a file (an image or an archive), not a folder
  // The image or archive as the check of the option opened it (without a
  // label): the drive that AttachDrives mounts, so that the file is read once.
  std::shared_ptr<volumes::Volume> volume;
};

// Which host runs the program: the terminal (or, started without one, a
// window when a display is there), a desktop window, a script, or a web
// server with a session for each browser tab.
enum class Frontend { kTerminal, kWindow, kHeadless, kServe };

struct Options {
  std::string adapter = "svga";
  int videoMemoryKb = 1024;
  bool mouse = true;
  std::string graphics = "auto";  // auto kitty sixel iterm symbols
  Frontend frontend = Frontend::kTerminal;
  std::string script;                    // the script file of a headless run
  std::string serve = "127.0.0.1:8080";  // the web server's [HOST:]PORT
  std::string tokenFile;                 // its access token, else a random one
  int maxSessions = 16;
  int idleMinutes = 10;
  std::vector<DriveOption> drives;  // as given, defaults added by Parse
  std::vector<std::pair<char, std::string>> labels;
  bool help = false;
  bool version = false;
};

// Parses argv. On a bad option or value returns nullopt and sets error to one
// line naming it; a drive file is refused there when it is not an image or
// archive that can be read, and kept open as the drive's volume when it is.
// The one argument without a leading hyphen (or after "--") is PATH: drive C:
// is that folder, disk image or archive, or the folder of that picture (a .GIF
// or .PCX name, or a GIF signature). Adds the default drives (A: empty, C: the
// current folder) where the command line does not name those letters.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);

std::string UsageText();

}  // namespace frontend
