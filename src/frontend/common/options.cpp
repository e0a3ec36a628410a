#include "frontend/common/options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "machine/adapter.h"

namespace frontend {
namespace {

bool TakeValue(int argc, char** argv, int& i, std::string_view arg, std::string_view name,
               std::string& value, std::string& error) {
  // Accepts both "--name value" and "--name=value".
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  if (i + 1 >= argc) {
    error = std::string(name) + " needs a value";
    return false;
  }
  value = argv[++i];
  return true;
}

bool Matches(std::string_view arg, std::string_view name) {
  return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                         arg[name.size()] == '=');
}

// "X=REST" with X a drive letter A..Z (either case).
bool SplitLetter(const std::string& value, char& letter, std::string& rest) {
  if (value.size() < 2 || value[1] != '=') return false;
  char c = char(std::toupper(static_cast<unsigned char>(value[0])));
  if (c < 'A' || c > 'Z') return false;
  letter = c;
  rest = value.substr(2);
  return true;
}

}  // namespace

std::string UsageText() {
  return "usage: picbrowse [--drive X=FOLDER | --drive X=empty]... [--label X=TEXT]\n"
         "                 [--adapter PROFILE] [--video-memory KB] [--no-mouse]\n"
         "                 [--graphics auto|kitty|sixel|iterm|symbols]\n"
         "                 [--window | --script FILE] [--help] [--version]\n"
         "adapters: mda hercules cga tandy ega-mono ega mcga vga svga (default svga)\n"
         "defaults: A: a floppy drive without a disk, C: the current folder\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  bool memoryGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string value;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--window") {
      o.window = true;
    } else if (arg == "--no-mouse") {
      o.mouse = false;
    } else if (Matches(arg, "--adapter")) {
      if (!TakeValue(argc, argv, i, arg, "--adapter", value, error)) return std::nullopt;
      if (!machine::FindAdapterProfile(value)) {
        error = "--adapter: unknown profile '" + value + "'";
        return std::nullopt;
      }
      o.adapter = value;
    } else if (Matches(arg, "--video-memory")) {
      if (!TakeValue(argc, argv, i, arg, "--video-memory", value, error)) return std::nullopt;
      if (value != "512" && value != "1024") {
        error = "--video-memory: '" + value + "' is not 512 or 1024";
        return std::nullopt;
      }
      o.videoMemoryKb = std::stoi(value);
      memoryGiven = true;
    } else if (Matches(arg, "--graphics")) {
      if (!TakeValue(argc, argv, i, arg, "--graphics", value, error)) return std::nullopt;
      static const char* kModes[] = {"auto", "kitty", "sixel", "iterm", "symbols"};
      if (std::none_of(std::begin(kModes), std::end(kModes), [&](const char* m) { return value == m; })) {
        error = "--graphics: '" + value + "' is not auto, kitty, sixel, iterm or symbols";
        return std::nullopt;
      }
      o.graphics = value;
    } else if (Matches(arg, "--script")) {
      if (!TakeValue(argc, argv, i, arg, "--script", value, error)) return std::nullopt;
      o.script = value;
    } else if (Matches(arg, "--drive")) {
      if (!TakeValue(argc, argv, i, arg, "--drive", value, error)) return std::nullopt;
      DriveOption d;
      std::string rest;
      if (!SplitLetter(value, d.letter, rest) || rest.empty()) {
        error = "--drive: '" + value + "' is not X=FOLDER or X=empty with X a letter A..Z";
        return std::nullopt;
      }
      if (std::any_of(o.drives.begin(), o.drives.end(), [&](const DriveOption& e) { return e.letter == d.letter; })) {
        error = std::string("--drive: drive ") + d.letter + ": is given twice";
        return std::nullopt;
      }
      if (rest == "empty") {
        d.empty = true;
      } else {
        std::error_code ec;
        if (!std::filesystem::is_directory(rest, ec)) {
          error = "--drive: " + std::string(1, d.letter) + "=" + rest + ": no such folder";
          return std::nullopt;
        }
        d.folder = rest;
      }
      o.drives.push_back(d);
    } else if (Matches(arg, "--label")) {
      if (!TakeValue(argc, argv, i, arg, "--label", value, error)) return std::nullopt;
      char letter;
      std::string rest;
      if (!SplitLetter(value, letter, rest)) {
        error = "--label: '" + value + "' is not X=TEXT with X a letter A..Z";
        return std::nullopt;
      }
      o.labels.emplace_back(letter, rest);
    } else {
      error = "unknown option '" + std::string(arg) + "' (see --help)";
      return std::nullopt;
    }
  }
  if (memoryGiven && o.adapter != "svga") {
    error = "--video-memory: only the svga adapter has a choice of video memory";
    return std::nullopt;
  }
  auto has = [&](char l) {
    return std::any_of(o.drives.begin(), o.drives.end(), [&](const DriveOption& d) { return d.letter == l; });
  };
  if (!has('A')) o.drives.push_back({'A', true, {}});
  if (!has('C')) o.drives.push_back({'C', false, std::filesystem::current_path().string()});
  std::sort(o.drives.begin(), o.drives.end(),
            [](const DriveOption& a, const DriveOption& b) { return a.letter < b.letter; });
  return o;
}

}  // namespace frontend
