/*
 * Turns the command line into one Options value, or into a single line saying what is wrong.
 * ParseOptions goes through the arguments from left to right, looks each option up in kOptions and
 * runs its handler, which writes to the shared Parsed and returns an empty string or the error.
 * Handlers see what earlier ones stored, and so refuse repeated drives and clashing front ends. An
 * argument that is no option becomes drive C: through the same code as --drive. Complete runs
 * last, since its checks and defaults need the whole line.
 */
#include "frontend/common/options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "machine/adapter.h"
#include "volumes/volume_image.h"

namespace frontend {
namespace {

// "X=REST" with X a drive letter A..Z (either case).
bool SplitLetter(const std::string& value, char& letter, std::string& rest) {
  // The text after '=' may be empty here; Drive refuses that and Label accepts it.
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
  // Set when the option was given, as the size in options cannot tell a chosen value from the
  // default.
  bool memoryGiven = false;
  bool pathGiven = false;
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
  // stoi cannot fail here: only the two accepted strings get this far.
  p.options.videoMemoryKb = std::stoi(value);
  p.memoryGiven = true;
  return {};
}

std::string Graphics(Parsed& p, const std::string& value) {
  static const char* kModes[] = {"auto", "kitty", "sixel", "iterm", "symbols"};
  // The names stand in kModes, in this message and in UsageText; a new mode has to be added to all
  // three.
  if (std::none_of(std::begin(kModes), std::end(kModes), [&](const char* m) { return value == m; }))
    return "--graphics: '" + value + "' is not auto, kitty, sixel, iterm or symbols";
  p.options.graphics = value;
  return {};
}

constexpr const char* kWindowAndScript = "--window: a script runs headless, without a window";

std::string Window(Parsed& p, const std::string&) {
  if (p.options.frontend == Frontend::kServe) return "--serve: the server runs without a window or a script";
  // Script makes the matching check, so the pair is refused in either order. Giving --window twice
  // is harmless.
  if (p.options.frontend == Frontend::kHeadless) return kWindowAndScript;
  p.options.frontend = Frontend::kWindow;
  return {};
}

std::string Script(Parsed& p, const std::string& value) {
  if (p.options.frontend == Frontend::kServe) return "--serve: the server runs without a window or a script";
  if (p.options.frontend == Frontend::kWindow) return kWindowAndScript;
  p.options.frontend = Frontend::kHeadless;
  p.options.script = value;
  return {};
}

// [HOST:]PORT, the host a name, an IPv4 address or a bracketed IPv6 one.
bool ListenAddressForm(std::string_view text) {
  // The last colon splits off the port, so the colons of a bracketed address stay in the host:
  // [::1]:8080 gives host [::1] and port 8080.
  const size_t colon = text.rfind(':');
  const std::string_view port = colon == std::string_view::npos ? text : text.substr(colon + 1);
  const std::string_view host = colon == std::string_view::npos ? "" : text.substr(0, colon);
  auto digits = [](std::string_view s) {
    // The limit of five digits keeps the stoi below from overflowing; 65535 is checked there.
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(port) || std::stoi(std::string(port)) > 65535) return false;
  if (colon == std::string_view::npos) return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') return true;
  // A colon is not allowed in a host without brackets, so ::1:80 is refused.
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
  });
}

std::string Serve(Parsed& p, const std::string& value) {
  // Passes only while no other front end has been chosen, which also refuses a second --serve.
  if (p.options.frontend != Frontend::kTerminal) return "--serve: the server runs without a window or a script";
  p.options.frontend = Frontend::kServe;
  // Without an address, options.serve keeps the value it had.
  if (value.empty()) return {};
  if (!ListenAddressForm(value)) return "--serve: '" + value + "' is not [HOST:]PORT";
  p.options.serve = value;
  return {};
}

std::string TokenFile(Parsed& p, const std::string& value) {
  p.options.tokenFile = value;
  return {};
}

// Reads a whole number within the given limits into out and returns an empty string, or returns
// the complaint and leaves out as it was. The callers put their option's name in front.
std::string Whole(const std::string& value, int low, int high, int& out) {
  size_t used = 0;
  int n = 0;
  try {
    n = std::stoi(value, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stoi stops at the first character it cannot use, so the count must cover the whole text: for
  // 12x it is 2 of 3. It stays 0 when stoi throws, for no digits or a number too large.
  if (used == 0 || used != value.size() || n < low || n > high)
    return "'" + value + "' is not a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  out = n;
  return {};
}

std::string MaxSessions(Parsed& p, const std::string& value) {
  const std::string why = Whole(value, 1, 1000, p.options.maxSessions);
  return why.empty() ? why : "--max-sessions: " + why;
}

std::string IdleTimeout(Parsed& p, const std::string& value) {
  const std::string why = Whole(value, 1, 1440, p.options.idleMinutes);
  return why.empty() ? why : "--idle-timeout: " + why;
}

// Adds one drive to the list: without a disk, a folder, or an image whose volume is opened at
// once. Nothing is added unless every check passes. PathArgument calls this too and relies on how
// the messages begin.
std::string Drive(Parsed& p, const std::string& value) {
  DriveOption d;
  std::string rest;
  if (!SplitLetter(value, d.letter, rest) || rest.empty())
    return "--drive: '" + value + "' is not X=FOLDER, X=FILE or X=empty with X a letter A..Z";
  auto& drives = p.options.drives;
  if (std::any_of(drives.begin(), drives.end(), [&](const DriveOption& e) { return e.letter == d.letter; }))
    return std::string("--drive: drive ") + d.letter + ": is given twice";
  // The bare word is reserved; a folder of that name can be given as ./empty.
  if (rest == "empty") {
    d.empty = true;
  } else {
    std::error_code ec;
    d.path = rest;
    // Whatever is not a folder counts as an image. With the error code overloads a failed query
    // gives false instead of throwing, so an unreachable path ends in the message below.
    d.image = !std::filesystem::is_directory(rest, ec);
    if (d.image && !std::filesystem::exists(rest, ec))
      return "--drive: " + std::string(1, d.letter) + "=" + rest + ": no such folder or file";
    // Read here, so that a file that is none of the kinds stops the start
    // with its name; the volume made is the one the drive mounts.
    std::string why;
    // The assignment inside the condition is meant: the volume is kept in d, and a null one leads
    // to the message with the reason in why.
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
  // Labels are collected in the order given, repeated letters included, and the drive need not be
  // named.
  p.options.labels.emplace_back(letter, rest);
  return {};
}

// A picture by its name (as the browser lists pictures) or a GIF by its signature.
bool IsPicture(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".gif" || extension == ".pcx") return true;
  // Through stdio: a file stream would set up the stream library's locale.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char signature[4] = {};
  // A file shorter than four bytes is no GIF. The signature has no terminating zero, so the
  // comparison below gives its length.
  const bool read = std::fread(signature, 1, sizeof signature, f) == sizeof signature;
  std::fclose(f);
  return read && std::string_view(signature, sizeof signature) == "GIF8";
}

// The one argument that is not an option: drive C: is that folder, disk image
// or archive, or the folder that holds that picture, checked as --drive C=
// checks it; an error names the path.
std::string PathArgument(Parsed& p, const std::string& path) {
  if (path.empty()) return "an empty PATH names no folder or file";
  if (p.pathGiven) return path + ": one PATH only (see --help)";
  p.pathGiven = true;
  const auto& drives = p.options.drives;
  // Checked before Drive, which would report the clash without naming the path. When the path
  // comes first and --drive C= follows, Drive itself finds it.
  if (std::any_of(drives.begin(), drives.end(), [](const DriveOption& d) { return d.letter == 'C'; }))
    return path + ": drive C: is given twice (by the path and by --drive)";
  std::error_code ec;
  std::string drive = path;
  // The path is made absolute first, because a bare name such as cat.gif has an empty parent path.
  if (!std::filesystem::is_directory(path, ec) && std::filesystem::is_regular_file(path, ec) && IsPicture(path))
    drive = std::filesystem::absolute(path, ec).parent_path().string();
  std::string error = Drive(p, "C=" + drive);
  const std::string prefix = "--drive: C=";
  // Drive's message starts with an option the user did not type; cutting it turns "--drive: C=foo:
  // no such folder or file" into "foo: no such folder or file".
  if (error.rfind(prefix, 0) == 0) error = error.substr(prefix.size());
  return error;
}

struct OptionSpec {
  std::string_view name;
  bool takesValue;  // "--name VALUE" or "--name=VALUE"
  Apply apply;
  // The value may be left out: "--name=VALUE", or "--name VALUE" when the
  // next argument has the value's form.
  bool (*optionalValue)(std::string_view next) = nullptr;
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
    {"--serve", false, Serve, ListenAddressForm},
    {"--token-file", true, TokenFile},
    {"--max-sessions", true, MaxSessions},
    {"--idle-timeout", true, IdleTimeout},
};

// The option that arg names; for one that takes a value, value is what follows
// its '=' when it has one.
const OptionSpec* FindOption(std::string_view arg, std::optional<std::string>& inlineValue) {
  for (const auto& spec : kOptions) {
    if (arg == spec.name) return &spec;
    // An inline value counts only right after the full name: --drive=C=pics gives C=pics, as later
    // equals signs belong to the value. For an option without a value, such as --help=1, nothing
    // matches and it is reported as unknown.
    if ((spec.takesValue || spec.optionalValue) && arg.size() > spec.name.size() &&
        arg.substr(0, spec.name.size()) == spec.name && arg[spec.name.size()] == '=') {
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
  // This has to wait for the end, as --adapter may come after --video-memory.
  if (p.memoryGiven && o.adapter != "svga") return "--video-memory: only the svga adapter has a choice of video memory";
  auto has = [&](char l) {
    return std::any_of(o.drives.begin(), o.drives.end(), [&](const DriveOption& d) { return d.letter == l; });
  };
  if (!has('A')) o.drives.push_back({'A', true, {}, false, {}});
  if (!has('C')) o.drives.push_back({'C', false, std::filesystem::current_path().string(), false, {}});
  // No letter occurs twice, since Drive refuses repeats and the defaults fill only free letters,
  // so the order is fully determined.
  std::sort(o.drives.begin(), o.drives.end(),
            [](const DriveOption& a, const DriveOption& b) { return a.letter < b.letter; });
  return {};
}

}  // namespace

// Written by hand and not built from kOptions, so a new or changed option needs its text here as
// well.
std::string UsageText() {
  return "usage: picbrowse [--drive X=FOLDER|IMAGE|ARCHIVE | --drive X=empty]... [--label X=TEXT]\n"
         "                 [--adapter PROFILE] [--video-memory KB] [--no-mouse]\n"
         "                 [--graphics auto|kitty|sixel|iterm|symbols]\n"
         "                 [--window | --script FILE | --serve [HOST:]PORT [--token-file FILE]\n"
         "                  [--max-sessions N] [--idle-timeout MINUTES]] [--help] [--version] [PATH]\n"
         "PATH: a folder, disk image or archive as drive C:, or a picture, whose folder is drive C:\n"
         "adapters: mda hercules cga tandy ega-mono ega mcga vga svga (default svga)\n"
         "defaults: A: a floppy drive without a disk, C: the current folder\n";
}

// Stops at the first error and then returns nullopt with the message; on success error is left
// empty. Because of this a wrong argument after --help is still an error.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Parsed parsed;
  bool options = true;  // until "--"
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    // After "--" even an argument that starts with a dash is a path. An empty argument goes the
    // same way, before its first character is read.
    if (!options || arg.empty() || arg[0] != '-') {
      error = PathArgument(parsed, std::string(arg));
      if (!error.empty()) return std::nullopt;
      continue;
    }
    std::optional<std::string> value;
    const OptionSpec* spec = FindOption(arg, value);
    if (!spec) {
      error = "unknown option '" + std::string(arg) + "' (see --help)";
      return std::nullopt;
    }
    // The next argument is taken only if it has the right form: in "--serve 8080 pics" 8080 is the
    // address, while in "--serve pics" pics is left to be the PATH.
    if (spec->optionalValue && !value && i + 1 < argc && spec->optionalValue(argv[i + 1])) value = argv[++i];
    if (spec->takesValue && !value) {
      if (i + 1 >= argc) {
        error = std::string(spec->name) + " needs a value";
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like, even when it starts with a dash.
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
