#include "load.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <vector>

#include "frontend/common/png_file.h"
#include "frontend/terminal/art_engine.h"
#include "frontend/terminal/iterm.h"
#include "frontend/web/serve.h"
#include "frontend/window/run_in_window.h"
#include "volumes/archive_open.h"

namespace modules {
namespace {

// The folder of the running program, from the kernel (never from the
// environment or argv[0], which the caller chooses).
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string s(path, size_t(n));
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

}  // namespace

void* LoadEntry(const char* file, const char* symbol, std::string& error) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    error = std::string("cannot find the folder of the program to load ") + file;
    return nullptr;
  }
  for (const std::string& dir : {folder, folder + "/../lib/picbrowse"}) {
    const std::string path = dir + "/" + file;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      error = std::string("cannot load ") + file + ": " + (why ? why : "unknown error");
      return nullptr;
    }
    const auto* version = static_cast<const char*>(dlsym(module, "picbrowse_module_version"));
    if (!version || std::strcmp(version, PICBROWSE_VERSION) != 0) {
      dlclose(module);
      error = std::string(file) + " is not the one of picbrowse " PICBROWSE_VERSION;
      return nullptr;
    }
    void* entry = dlsym(module, symbol);
    if (!entry) error = std::string(file) + " lacks " + symbol;
    return entry;
  }
  error = std::string(file) + " is not installed beside the program";
  return nullptr;
}

}  // namespace modules

// The program's definitions of the ways into the modules: picbrowse is
// linked with these instead of the libraries' own (so without SDL2 and
// libarchive), and they call the module's.
namespace {

// A module's entry, loaded the first time it is asked for and kept for the
// run (a function's static: made once, by whichever thread comes first).
template <class Function>
class Entry {
 public:
  Entry(const char* file, const char* symbol)
      : function_(reinterpret_cast<Function*>(modules::LoadEntry(file, symbol, error_))) {}
  Function* Get() const { return function_; }
  const std::string& Error() const { return error_; }

 private:
  std::string error_;  // before function_, which its constructor fills
  Function* function_;
};

// What a run went without because a module could not be loaded, said once
// on stderr as the program ends (a terminal's screen is its own until then).
class Missing {
 public:
  static void Note(const std::string& line) {
    Missing& m = Get();
    const std::lock_guard<std::mutex> lock(m.mutex_);
    if (m.lines_.empty()) std::atexit(Say);
    if (std::find(m.lines_.begin(), m.lines_.end(), line) == m.lines_.end()) m.lines_.push_back(line);
  }

 private:
  static Missing& Get() {
    static Missing* m = new Missing;  // outlives the other statics, for Say
    return *m;
  }
  static void Say() {
    Missing& m = Get();
    const std::lock_guard<std::mutex> lock(m.mutex_);
    for (const std::string& line : m.lines_) std::fprintf(stderr, "picbrowse: %s\n", line.c_str());
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace

namespace frontend {

namespace web {

int Serve(const Options& options, const Program& program, std::ostream& out, std::ostream& err) {
  using Function = int(const Options&, const Program&, std::ostream&, std::ostream&);
  static const Entry<Function> kServe("picbrowse-web.so", "picbrowse_web_serve");
  if (!kServe.Get()) {
    err << "picbrowse: " << kServe.Error() << "\n";
    return 2;
  }
  return kServe.Get()(options, program, out, err);
}

}  // namespace web

int RunInWindow(const RunSpec& spec) {
  static const Entry<int(const RunSpec&)> kRun("picbrowse-window.so", "picbrowse_window_run");
  if (!kRun.Get()) {
    std::fprintf(stderr, "picbrowse: %s\n", kRun.Error().c_str());
    return 2;
  }
  return kRun.Get()(spec);
}

std::unique_ptr<ArtEngine> MakeArtEngine(char** env, bool ascii, std::string& error) {
  using Make = ArtEngine*(char**, bool, std::string&);
  static const Entry<Make> kMake("picbrowse-chafa.so", "picbrowse_chafa_engine");
  if (!kMake.Get()) {
    error = kMake.Error();
    Missing::Note("pictures through chafa not drawn: " + error);
    return nullptr;
  }
  return std::unique_ptr<ArtEngine>(kMake.Get()(env, ascii, error));
}

bool WritePng(const std::string& path, const Image& image, std::string& error) {
  using Write = bool(const std::string&, const Image&, std::string&);
  static const Entry<Write> kWrite("picbrowse-png.so", "picbrowse_png_write");
  if (!kWrite.Get()) {
    error = "cannot write " + path + ": " + kWrite.Error();
    return false;
  }
  return kWrite.Get()(path, image, error);
}

std::string PalettePng(const PageImage& page) {
  using Palette = void(const PageImage&, std::string&);
  static const Entry<Palette> kPalette("picbrowse-png.so", "picbrowse_png_palette");
  if (!kPalette.Get()) {
    Missing::Note("iTerm2 pictures through chafa, not from the page: " + kPalette.Error());
    return {};
  }
  std::string png;
  kPalette.Get()(page, png);
  return png;
}

}  // namespace frontend

namespace volumes {

std::unique_ptr<Volume> OpenArchiveVolume(std::shared_ptr<ImageFile> file, std::string_view label, std::string& error) {
  using Open = Volume*(const std::shared_ptr<ImageFile>&, std::string_view, std::string&);
  static const Entry<Open> kOpen("picbrowse-archive.so", "picbrowse_archive_open");
  if (!kOpen.Get()) {
    error = kOpen.Error();
    Missing::Note("archives other than ZIPs of stored and deflated files not read: " + error);
    return nullptr;
  }
  return std::unique_ptr<Volume>(kOpen.Get()(file, label, error));
}

std::unique_ptr<Volume> OpenSevenZipVolume(std::shared_ptr<ImageFile> file, std::string_view label) {
  // Only a file that begins as a 7z does loads the module.
  unsigned char signature[6];
  if (!file->ReadAll(0, signature, sizeof signature) || std::memcmp(signature, "7z\xBC\xAF\x27\x1C", 6) != 0)
    return nullptr;
  using Open = Volume*(const std::shared_ptr<ImageFile>&, std::string_view);
  static const Entry<Open> kOpenSevenZip("picbrowse-7z.so", "picbrowse_seven_zip_open");
  if (!kOpenSevenZip.Get()) {
    Missing::Note("7z archives read through the archive module: " + kOpenSevenZip.Error());
    return nullptr;
  }
  return std::unique_ptr<Volume>(kOpenSevenZip.Get()(file, label));
}

}  // namespace volumes
