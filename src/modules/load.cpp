#include "load.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "frontend/common/png_file.h"
#include "frontend/terminal/picture_chafa.h"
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

void* Load(const char* file, std::string& error) {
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
    return module;
  }
  error = std::string(file) + " is not installed beside the program";
  return nullptr;
}

void* Find(void* module, const char* file, const char* name, std::string& error) {
  void* symbol = dlsym(module, name);
  if (!symbol) error = std::string(file) + " lacks " + name;
  return symbol;
}

}  // namespace modules

// The program's definitions of the ways into the modules: picbrowse is
// linked with these instead of the window frontend's and the volume
// library's (so without SDL2, libarchive, chafa and libpng), and they call the
// module's own.
namespace frontend {

int RunInWindow(std::function<int(machine::Pc&)> program, machine::PcConfig config,
                std::function<void(machine::Pc&)> setup) {
  constexpr const char* kFile = "picbrowse-window.so";
  std::string error;
  void* module = modules::Load(kFile, error);
  void* entry = module ? modules::Find(module, kFile, "picbrowse_window_run", error) : nullptr;
  if (!entry) {
    std::fprintf(stderr, "picbrowse: %s\n", error.c_str());
    return 2;
  }
  using Run = int(const std::function<int(machine::Pc&)>&, const machine::PcConfig&,
                  const std::function<void(machine::Pc&)>&);
  return reinterpret_cast<Run*>(entry)(program, config, setup);
}

namespace {

// Without the picture module: the terminal offers nothing, and pictures other
// than kitty images are not drawn.
class NoPictures final : public PictureEngine {
 public:
  const TerminalOffers& Offers() const override { return offers_; }
  PictureBytes Render(PictureProtocol, int, const uint8_t*, int, int, const PictureArea&, int, int, bool) override {
    return {};
  }
  const ArtFrame& FrameArt(int, const uint8_t*, int, int, const PictureArea&) override { return art_; }

 private:
  TerminalOffers offers_;
  ArtFrame art_;
};

}  // namespace

std::unique_ptr<PictureEngine> MakeChafaPictures(char** env, bool ascii) {
  constexpr const char* kFile = "picbrowse-chafa.so";
  using NewEntry = PictureEngine*(char**, bool);
  static std::string loadError;
  static NewEntry* const entry = [] {
    void* module = modules::Load(kFile, loadError);
    return module ? reinterpret_cast<NewEntry*>(modules::Find(module, kFile, "picbrowse_pictures_new", loadError))
                  : nullptr;
  }();
  if (!entry) return std::make_unique<NoPictures>();
  return std::unique_ptr<PictureEngine>(entry(env, ascii));
}

bool WritePng(const std::string& path, const Image& image, std::string& error) {
  constexpr const char* kFile = "picbrowse-png.so";
  using WriteEntry = bool(const std::string&, const Image&, std::string&);
  static std::string loadError;
  static WriteEntry* const entry = [] {
    void* module = modules::Load(kFile, loadError);
    return module ? reinterpret_cast<WriteEntry*>(modules::Find(module, kFile, "picbrowse_png_write", loadError))
                  : nullptr;
  }();
  if (!entry) {
    error = loadError;
    return false;
  }
  return entry(path, image, error);
}

}  // namespace frontend

namespace volumes {

std::unique_ptr<Volume> OpenArchiveVolume(std::shared_ptr<ImageFile> file, std::string_view label,
                                          std::string& error) {
  constexpr const char* kFile = "picbrowse-archive.so";
  using OpenEntry = Volume*(const std::shared_ptr<ImageFile>&, std::string_view, std::string&);
  // Loaded once for the run, by whichever thread mounts the first archive.
  static std::string loadError;
  static OpenEntry* const entry = [] {
    void* module = modules::Load(kFile, loadError);
    return module ? reinterpret_cast<OpenEntry*>(modules::Find(module, kFile, "picbrowse_archive_open", loadError))
                  : nullptr;
  }();
  if (!entry) {
    error = loadError;
    return nullptr;
  }
  return std::unique_ptr<Volume>(entry(file, label, error));
}

}  // namespace volumes
