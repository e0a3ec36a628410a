// The command line of the simulated PC (the program itself reads none).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace frontend {

struct DriveOption {
  char letter = 'C';
  bool empty = false;   // a drive without a medium
  std::string folder;   // the host folder, when not empty
};

struct Options {
  std::string adapter = "svga";
  int videoMemoryKb = 1024;
  bool mouse = true;
  std::string graphics = "auto";  // auto kitty sixel iterm symbols
  std::string script;             // headless when set
  bool window = false;            // in a desktop window
  std::vector<DriveOption> drives;               // as given, defaults added by Parse
  std::vector<std::pair<char, std::string>> labels;
  bool help = false;
  bool version = false;
};

// Parses argv. On a bad option or value returns nullopt and sets error to one
// line naming it. Adds the default drives (A: empty, C: the current folder)
// where the command line does not name those letters.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);

std::string UsageText();

}  // namespace frontend
