#include "frontend/common/options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "machine/adapter.h"
#include "volumes/volume_image.h"

namespace frontend {
namespace {

// "X=REST" with X a drive letter A..Z (either case).
bool SplitLetter(const std::string& value, char& letter, std::string& rest) {
  if (value.size() < 2 || value[1] != '=') return false;
  char c = char(std::toupper(static_cast<unsigned char>(value[0])));
  if (c < 'A' || c > 'Z') return false;
  letter = c;
  rest = value.substr(2);
  return true;
}

// The options read so far, and what the checks across options need.
struct Parsed {
  Options options;
  bool memoryGiven = false;
};

// An option's effect: empty, or the one line that says what is wrong with its value.
using Apply = std::string (*)(Parsed&, const std::string& value);

std::string Help(Parsed& p, const std::string&) {
  p.options.help = true;
  return {};
}

std::string Version(Parsed& p, const std::string&) {
  p.options.version = true;
  return {};
}

std::string NoMouse(Parsed& p, const std::string&) {
  p.options.mouse = false;
  return {};
}

std::string Adapter(Parsed& p, const std::string& value) {
  if (!machine::FindAdapterProfile(value)) return "--adapter: unknown profile '" + value + "'";
  p.options.adapter = value;
  return {};
}

std::string VideoMemory(Parsed& p, const std::string& value) {
  if (value != "512" && value != "1024") return "--video-memory: '" + value + "' is not 512 or 1024";
  p.options.videoMemoryKb = std::stoi(value);
  p.memoryGiven = true;
  return {};
}

std::string Graphics(Parsed& p, const std::string& value) {
  static const char* kModes[] = {"auto", "kitty", "sixel", "iterm", "symbols"};
  if (std::none_of(std::begin(kModes), std::end(kModes), [&](const char* m) { return value == m; }))
    return "--graphics: '" + value + "' is not auto, kitty, sixel, iterm or symbols";
  p.options.graphics = value;
  return {};
}

std::string Window(Parsed& p, const std::string&) {
  p.options.window = true;
  return {};
}

std::string Script(Parsed& p, const std::string& value) {
  p.options.script = value;
  return {};
}

std::string Drive(Parsed& p, const std::string& value) {
  DriveOption d;
  std::string rest;
  if (!SplitLetter(value, d.letter, rest) || rest.empty())
    return "--drive: '" + value + "' is not X=FOLDER, X=FILE or X=empty with X a letter A..Z";
  auto& drives = p.options.drives;
  if (std::any_of(drives.begin(), drives.end(), [&](const DriveOption& e) { return e.letter == d.letter; }))
    return std::string("--drive: drive ") + d.letter + ": is given twice";
  if (rest == "empty") {
    d.empty = true;
  } else {
    std::error_code ec;
    d.path = rest;
    d.image = !std::filesystem::is_directory(rest, ec);
    if (d.image && !std::filesystem::exists(rest, ec))
      return "--drive: " + std::string(1, d.letter) + "=" + rest + ": no such folder or file";
    // Read here, so that a file that is none of the kinds stops the start
    // with its name; the volume made is the one the drive mounts.
    std::string why;
    if (d.image && !(d.volume = volumes::OpenImageVolume(rest, {}, why)))
      return "--drive: " + std::string(1, d.letter) + "=" + rest + ": " + why;
  }
  drives.push_back(d);
  return {};
}

std::string Label(Parsed& p, const std::string& value) {
  char letter;
  std::string rest;
  if (!SplitLetter(value, letter, rest)) return "--label: '" + value + "' is not X=TEXT with X a letter A..Z";
  p.options.labels.emplace_back(letter, rest);
  return {};
}

struct OptionSpec {
  std::string_view name;
  bool takesValue;  // "--name VALUE" or "--name=VALUE"
  Apply apply;
};

constexpr OptionSpec kOptions[] = {
    {"--help", false, Help},
    {"-h", false, Help},
    {"--version", false, Version},
    {"--no-mouse", false, NoMouse},
    {"--adapter", true, Adapter},
    {"--video-memory", true, VideoMemory},
    {"--graphics", true, Graphics},
    {"--window", false, Window},
    {"--script", true, Script},
    {"--drive", true, Drive},
    {"--label", true, Label},
};

// The option that arg names; for one that takes a value, value is what follows
// its '=' when it has one.
const OptionSpec* FindOption(std::string_view arg, std::optional<std::string>& inlineValue) {
  for (const auto& spec : kOptions) {
    if (arg == spec.name) return &spec;
    if (spec.takesValue && arg.size() > spec.name.size() && arg.substr(0, spec.name.size()) == spec.name &&
        arg[spec.name.size()] == '=') {
      inlineValue = std::string(arg.substr(spec.name.size() + 1));
      return &spec;
    }
  }
  return nullptr;
}

// Checks across options, then the default drives (A: empty, C: the current
// folder) where the command line does not name those letters, in letter order.
std::string Complete(Parsed& p) {
  Options& o = p.options;
  if (p.memoryGiven && o.adapter != "svga") return "--video-memory: only the svga adapter has a choice of video memory";
  if (o.window && !o.script.empty()) return "--window: a script runs headless, without a window";
  auto has = [&](char l) {
    return std::any_of(o.drives.begin(), o.drives.end(), [&](const DriveOption& d) { return d.letter == l; });
  };
  if (!has('A')) o.drives.push_back({'A', true, {}, false, {}});
  if (!has('C')) o.drives.push_back({'C', false, std::filesystem::current_path().string(), false, {}});
  std::sort(o.drives.begin(), o.drives.end(),
            [](const DriveOption& a, const DriveOption& b) { return a.letter < b.letter; });
  return {};
}

}  // namespace

std::string UsageText() {
  return "usage: picbrowse [--drive X=FOLDER|IMAGE|ARCHIVE | --drive X=empty]... [--label X=TEXT]\n"
         "                 [--adapter PROFILE] [--video-memory KB] [--no-mouse]\n"
         "                 [--graphics auto|kitty|sixel|iterm|symbols]\n"
         "                 [--window | --script FILE] [--help] [--version]\n"
         "adapters: mda hercules cga tandy ega-mono ega mcga vga svga (default svga)\n"
         "defaults: A: a floppy drive without a disk, C: the current folder\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Parsed parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<std::string> value;
    const OptionSpec* spec = FindOption(arg, value);
    if (!spec) {
      error = "unknown option '" + std::string(arg) + "' (see --help)";
      return std::nullopt;
    }
    if (spec->takesValue && !value) {
      if (i + 1 >= argc) {
        error = std::string(spec->name) + " needs a value";
        return std::nullopt;
      }
      value = argv[++i];
    }
    error = spec->apply(parsed, value.value_or(""));
    if (!error.empty()) return std::nullopt;
  }
  error = Complete(parsed);
  if (!error.empty()) return std::nullopt;
  return parsed.options;
}

}  // namespace frontend
