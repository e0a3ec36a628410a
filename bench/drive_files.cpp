// Drives made of files against a host folder, through the whole program run
// headless: Enter on the drive in the drive menu to the tree, to the file
// list of 5,000 pictures, and to a 1024 x 768 picture drawn, from a ZIP and
// from the same files in a host folder (goal: the ZIP at most 1.5 times the
// folder at each step); and a 650 MB ISO image of 20,000 files: mount and
// tree (goal under 1 s), a picture from its last folder drawn (under 50 ms).
// Each step is timed as the run up to it less the run up to the screen
// before it, both on a fresh PC, so start-up and mounting cancel out; the
// mounts are timed on their own. The fixtures are made into a temporary
// folder at the start and removed at exit (the ISO needs xorriso).
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "browser/program.h"
#include "frontend/headless/headless_host.h"
#include "frontend/headless/script.h"
#include "machine/pc.h"
#include "volumes/volume_host.h"
#include "volumes/volume_image.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kGalleryPictures = 5000;
constexpr int kCdFolders = 200, kCdFilesAFolder = 100;  // 20,000 files
constexpr size_t kCdFileBytes = 33 * 1024;              // 650 MB in all

std::string SmallGif(int seed) {
  picenc::GifFile f;
  f.screenWidth = 32, f.screenHeight = 24;
  f.globalTable = benchsupport::Ramp(16);
  picenc::GifFrame fr;
  fr.width = 32, fr.height = 24;
  fr.pixels = benchsupport::PhotoLike(32, 24, 16, unsigned(seed));
  f.frames.push_back(std::move(fr));
  auto bytes = picenc::EncodeGif(f);
  return {bytes.begin(), bytes.end()};
}

std::string BigGif(int w, int h) {
  auto bytes = benchsupport::PhotoGif(w, h);
  return {bytes.begin(), bytes.end()};
}

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

const fs::path& Temp() {
  static const fs::path* const kPath = new fs::path([] {
    char tmpl[] = "/tmp/picbrowse-bench-drives-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    return fs::path(tmpl);
  }());
  static const bool kCleanup = [] { return std::atexit([] { fs::remove_all(*kPath); }) == 0; }();
  (void)kCleanup;
  return *kPath;
}

// folder/PICS/P0000.GIF..P4999.GIF and folder/PICS/BIG/BIG.GIF, and the same
// paths in gallery.zip.
void MakeGallery() {
  static const bool kMade = [] {
    const fs::path folder = Temp() / "gallery";
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (archive_write_open_filename(a, (Temp() / "gallery.zip").c_str()) != ARCHIVE_OK) std::abort();
    auto add = [&](const std::string& name, const std::string& data) {
      Put(folder / name, data);
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, name.c_str());
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, la_int64_t(data.size()));
      if (archive_write_header(a, e) != ARCHIVE_OK) std::abort();
      archive_write_data(a, data.data(), data.size());
      archive_entry_free(e);
    };
    for (int i = 0; i < kGalleryPictures; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "PICS/P%04d.GIF", i);
      add(name, SmallGif(i));
    }
    add("PICS/BIG/BIG.GIF", BigGif(1024, 768));
    archive_write_close(a);
    archive_write_free(a);
    return true;
  }();
  (void)kMade;
}

// cd.iso: folders D000..D199 of 100 files each, every file a small GIF
// padded to 33 KB; F000.GIF of the last folder a 320 x 200 picture.
bool MakeCd() {
  static const bool kMade = [] {
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0) return false;
    const fs::path folder = Temp() / "cd";
    const std::string small = SmallGif(7), padding(kCdFileBytes - small.size(), '\0');
    for (int d = 0; d < kCdFolders; ++d)
      for (int f = 0; f < kCdFilesAFolder; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "D%03d/F%03d.GIF", d, f);
        Put(folder / name, d == kCdFolders - 1 && f == 0 ? BigGif(320, 200) : small + padding);
      }
    const std::string command = "xorriso -as mkisofs -quiet -R -J -V BENCHCD -o " + (Temp() / "cd.iso").string() + " " +
                                folder.string() + " >/dev/null 2>&1";
    bool ok = std::system(command.c_str()) == 0;
    fs::remove_all(folder);
    return ok;
  }();
  return kMade;
}

// Runs the program on a fresh PC with drive C: from mount until the script
// is done; aborts unless it ended well.
void Run(const std::function<std::unique_ptr<volumes::Volume>()>& mount, const std::string& script) {
  std::string error;
  auto actions = frontend::ParseScript(script, error);
  if (!actions) std::abort();
  std::ostringstream out;
  frontend::HeadlessHost host(std::move(*actions), out);
  machine::Pc pc({}, host);
  pc.dos.Mount('A', std::make_unique<volumes::NoMediumVolume>());
  pc.dos.Mount('C', mount());
  int status = 0;
  try {
    browser::Program(pc).Run();
    status = host.Finish(pc);
  } catch (const frontend::HostExit& end) {
    status = end.status;
  }
  if (status != 0) {
    std::fprintf(stderr, "script failed (%d):\n%s\n", status, out.str().c_str());
    std::abort();
  }
}

std::string Keys(const char* key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string("key ") + key + "\n";
  return s;
}

// The steps from the drive menu, each script ending on its screen.
const std::string kMenu = "key Enter\nexpect 5 7 Select a drive\n";
const std::string kTree = kMenu + "key Down\nkey Enter\nexpect 3 8 Select a directory\n";
const std::string kList = kTree + "key Down\nkey Enter\nexpect 8 6 P0000.GIF\n";
const std::string kBigModes = kTree + "key Down\nkey Down\nkey Enter\nkey Enter\nexpect 2 6 Please select\n";
// Mode 27 (1024 x 768, 256 colours) is the menu's 15th line.
const std::string kBigPicture = kBigModes + Keys("Down", 14) + "key Enter\nexpect-mode 27\n";

std::unique_ptr<volumes::Volume> MountGallery(bool zip) {
  if (!zip) return std::make_unique<volumes::HostFolderVolume>((Temp() / "gallery").string(), "");
  std::string error;
  auto v = volumes::OpenImageVolume((Temp() / "gallery.zip").string(), {}, error);
  if (!v) std::abort();
  return v;
}

// The time of `to` less the time of `from`, each run on a fresh PC.
void StepTime(benchmark::State& state, const std::function<std::unique_ptr<volumes::Volume>()>& mount,
              const std::string& from, const std::string& to) {
  for (auto _ : state) {
    auto t0 = Clock::now();
    Run(mount, from);
    auto t1 = Clock::now();
    Run(mount, to);
    auto t2 = Clock::now();
    double step = std::chrono::duration<double>((t2 - t1) - (t1 - t0)).count();
    state.SetIterationTime(std::max(step, 0.0));
  }
}

// Arg 0: the host folder, 1: the ZIP.
void GalleryMount(benchmark::State& state) {
  MakeGallery();
  for (auto _ : state) benchmark::DoNotOptimize(MountGallery(state.range(0) != 0));
}
BENCHMARK(GalleryMount)->Arg(0)->Arg(1)->ArgName("zip")->Unit(benchmark::kMillisecond);

void GalleryToTree(benchmark::State& state) {
  MakeGallery();
  StepTime(
      state, [&] { return MountGallery(state.range(0) != 0); }, kMenu, kTree);
}
BENCHMARK(GalleryToTree)->Arg(0)->Arg(1)->ArgName("zip")->UseManualTime()->Unit(benchmark::kMillisecond);

void GalleryToFileList(benchmark::State& state) {
  MakeGallery();
  StepTime(
      state, [&] { return MountGallery(state.range(0) != 0); }, kMenu, kList);
}
BENCHMARK(GalleryToFileList)->Arg(0)->Arg(1)->ArgName("zip")->UseManualTime()->Unit(benchmark::kMillisecond);

void GalleryToBigPicture(benchmark::State& state) {
  MakeGallery();
  StepTime(
      state, [&] { return MountGallery(state.range(0) != 0); }, kMenu, kBigPicture);
}
BENCHMARK(GalleryToBigPicture)->Arg(0)->Arg(1)->ArgName("zip")->UseManualTime()->Unit(benchmark::kMillisecond);

// The big picture alone: from its mode menu to the picture drawn.
void GalleryBigPictureDrawn(benchmark::State& state) {
  MakeGallery();
  StepTime(
      state, [&] { return MountGallery(state.range(0) != 0); }, kBigModes, kBigPicture);
}
BENCHMARK(GalleryBigPictureDrawn)->Arg(0)->Arg(1)->ArgName("zip")->UseManualTime()->Unit(benchmark::kMillisecond);

std::unique_ptr<volumes::Volume> MountCd() {
  std::string error;
  auto v = volumes::OpenImageVolume((Temp() / "cd.iso").string(), {}, error);
  if (!v) std::abort();
  return v;
}

// Mounting the image, and the menu to the tree of its 200 folders.
void CdMountAndTree(benchmark::State& state) {
  if (!MakeCd()) return state.SkipWithError("xorriso is not installed");
  for (auto _ : state) {
    auto t0 = Clock::now();
    Run([] { return std::make_unique<volumes::NoMediumVolume>(); }, "");
    auto t1 = Clock::now();
    Run(MountCd, kMenu + "key Down\nkey Enter\nexpect 3 8 Select a directory\n");
    auto t2 = Clock::now();
    state.SetIterationTime(std::max(std::chrono::duration<double>((t2 - t1) - (t1 - t0)).count(), 0.0));
  }
  state.counters["image_MB"] = double(fs::file_size(Temp() / "cd.iso")) / (1 << 20);
}
BENCHMARK(CdMountAndTree)->UseManualTime()->Unit(benchmark::kMillisecond);

// The last folder's first picture, from its mode menu to drawn in mode 13.
void CdLastFolderPicture(benchmark::State& state) {
  if (!MakeCd()) return state.SkipWithError("xorriso is not installed");
  const std::string modes = kMenu +
                            "key Down\nkey Enter\nkey End\nkey Enter\nexpect 8 6 F000.GIF\nkey Enter\n"
                            "expect 2 6 Please select\n";
  StepTime(state, MountCd, modes, modes + "key Enter\nexpect-mode 13\n");
}
BENCHMARK(CdLastFolderPicture)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("TZ", ":/etc/localtime", 0);  // as the program does (main.cpp)
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
