// The file screen's listing of a big host folder beside a bare readdir pass
// over the same folder: 20,000 picture names, half of them long names that
// need 8.3 aliases. Goal: the listing at most 3 times the bare pass.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dosfs/services.h"
#include "dosfs/strings.h"
#include "machine/pc.h"
#include "volumes/volume_host.h"

namespace {

namespace fs = std::filesystem;

class NullHost final : public machine::Host {
 public:
  uint32_t Ticks() override { return 0; }
  void Idle(machine::Pc&) override {}
  void Sleep(machine::Pc&, uint32_t) override {}
};

constexpr int kNames = 20000;

// The folder, made once for the whole run and removed at exit. The path
// lives on the heap so that it is still there when the exit handler runs
// (a static string would be destroyed before it).
const std::string& Folder() {
  static const std::string* const kPath = new std::string([] {
    char tmpl[] = "/tmp/picbrowse-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    std::string dir = tmpl;
    for (int i = 0; i < kNames; ++i) {
      const char* ext = i % 4 == 3 ? ".pcx" : ".gif";
      // Odd: a long name that needs an alias; even: a valid 8.3 name.
      std::string name = i % 2 ? std::string("holiday picture number ") : std::string(1, 'P');
      name += std::to_string(i);
      name += i % 2 ? ext : (i % 4 == 2 ? ".PCX" : ".GIF");
      int fd = ::open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd < 0) std::abort();
      ::close(fd);
    }
    return dir;
  }());
  static const bool kCleanup = [] { return std::atexit([] { fs::remove_all(*kPath); }) == 0; }();
  (void)kCleanup;
  return *kPath;
}

void BareReaddir(benchmark::State& state) {
  const std::string& dir = Folder();
  for (auto _ : state) {
    DIR* d = ::opendir(dir.c_str());
    int n = 0;
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BareReaddir)->Unit(benchmark::kMillisecond);

// CountPictures and BuildFileList of the file screen: two counts, two reads, one sort.
void FileScreenListing(machine::Pc& pc, dosfs::Services& services) {
  const std::string gifSpec = "C:\\*.gif", pcxSpec = "C:\\*.pcx";
  int16_t g = services.CountFiles(gifSpec), p = services.CountFiles(pcxSpec);
  std::vector<std::string> list(size_t(g + p) + 1, std::string(12, ' '));
  list[0] = gifSpec;
  list[size_t(g)] = pcxSpec;
  services.ReadFileNames(list, size_t(g));
  list[size_t(g)] = std::string(12, ' ');
  services.ReadFileNames(list, 0);
  dosfs::SortStrings(std::span(list).subspan(1), g + p, 0);
  if (g + p != kNames) std::abort();
  benchmark::DoNotOptimize(list.data());
  (void)pc;
}

// The same PC lists the folder again (aliases known, as when the user comes back).
void FileScreen(benchmark::State& state) {
  NullHost host;
  machine::Pc pc({}, host);
  pc.dos.Mount('C', std::make_unique<volumes::HostFolderVolume>(Folder(), ""));
  dosfs::Services services(pc);
  FileScreenListing(pc, services);
  for (auto _ : state) FileScreenListing(pc, services);
}
BENCHMARK(FileScreen)->Unit(benchmark::kMillisecond);

// A fresh PC each time: the first listing also makes the aliases.
void FileScreenFirstVisit(benchmark::State& state) {
  NullHost host;
  for (auto _ : state) {
    // Building and tearing down the PC is not the listing's cost.
    state.PauseTiming();
    auto pc = std::make_unique<machine::Pc>(machine::PcConfig{}, host);
    pc->dos.Mount('C', std::make_unique<volumes::HostFolderVolume>(Folder(), ""));
    auto services = std::make_unique<dosfs::Services>(*pc);
    state.ResumeTiming();
    FileScreenListing(*pc, *services);
    state.PauseTiming();
    services.reset();
    pc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(FileScreenFirstVisit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
