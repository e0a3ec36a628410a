// Drive files made to hurt, through the whole program run headless from the
// drive menu to the drive's tree (or a folder's file list): a tar with one
// path of 300,000 levels, an ISO image of 3,000 folders whose extents all
// cover the root's sectors, a 32 MB FAT image whose 127 folders start at
// successive clusters of one long chain, and 50,000 names made to share one
// value of a fixed-seed hash, in a ZIP and in a host folder, beside as many
// ordinary names. Goal for each: within 1 s and 256 MB. Each run is a child
// process of its own, so its peak memory (peak_MB) is its own. The fixtures
// are made into a temporary folder at the start and removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "../tests/support/hostile_files.h"
#include "browser/program.h"
#include "frontend/headless/headless_host.h"
#include "frontend/headless/script.h"
#include "machine/pc.h"
#include "volumes/volume_host.h"
#include "volumes/volume_image.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CollidingNames;
using testing_support::CrossLinkedFat;
using testing_support::OverlappingIso;
using testing_support::WriteDeepTar;

constexpr int kNames = 50000;

const fs::path& Temp() {
  static const fs::path* const kPath = new fs::path([] {
    char tmpl[] = "/tmp/picbrowse-bench-hostile-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    return fs::path(tmpl);
  }());
  static const bool kCleanup = [] { return std::atexit([] { fs::remove_all(*kPath); }) == 0; }();
  (void)kCleanup;
  return *kPath;
}

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Zip(const fs::path& path, const std::vector<std::string>& names) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const std::string& n : names) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, ("many/" + n).c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, 0);
    ok = ok && archive_write_header(a, e) == ARCHIVE_OK;
    archive_entry_free(e);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

std::vector<std::string> OrdinaryNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05dpicture%04d.gif", i, i % 9973);
    names.push_back(name);
  }
  return names;
}

// Every fixture, made once.
void MakeFixtures() {
  static const bool kMade = [] {
    const fs::path t = Temp();
    fs::create_directories(t / "empty");
    if (!WriteDeepTar((t / "deep.tar.gz").string(), 300000)) std::abort();
    Put(t / "overlap.iso", OverlappingIso(3000));
    Put(t / "crosslinked.img", CrossLinkedFat(4096, 128, 64, 127));
    const std::vector<std::string> flood = CollidingNames(kNames, true, ".gif"), plain = OrdinaryNames();
    if (!Zip(t / "flood.zip", flood) || !Zip(t / "plain.zip", plain)) std::abort();
    for (const auto& [folder, names] : {std::pair{"flood", &flood}, std::pair{"plain", &plain}}) {
      fs::create_directories(t / folder / "many");
      for (const std::string& n : *names) std::ofstream(t / folder / "many" / n);
    }
    return true;
  }();
  (void)kMade;
}

const std::string kTree =
    "key Enter\nexpect 5 7 Select a drive\nkey Down\nkey Down\nkey Enter\n"
    "expect 3 8 Select a directory\n";
const std::string kList = kTree + "key Down\nkey Enter\nexpect 3 4 Select a file for display\n";

// Runs the program in a child process with drive D: from the fixture until
// the script is done; its time and peak memory, or aborts unless it ended well.
void RunChild(benchmark::State& state, const std::string& fixture, const std::string& script) {
  MakeFixtures();
  const std::string path = (Temp() / fixture).string();
  double peakMb = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
      std::string error;
      auto actions = frontend::ParseScript(script, error);
      if (!actions) ::_exit(90);
      std::ostringstream out;
      frontend::HeadlessHost host(std::move(*actions), out);
      machine::Pc pc({}, host);
      pc.dos.Mount('A', std::make_unique<volumes::NoMediumVolume>());
      pc.dos.Mount('C', std::make_unique<volumes::HostFolderVolume>(Temp().string() + "/empty", ""));
      std::unique_ptr<volumes::Volume> d = fs::is_directory(path)
                                               ? std::make_unique<volumes::HostFolderVolume>(path, "")
                                               : volumes::OpenImageVolume(path, {}, error);
      if (!d) ::_exit(91);
      pc.dos.Mount('D', std::move(d));
      int status = 0;
      try {
        browser::Program(pc).Run();
        status = host.Finish(pc);
      } catch (const frontend::HostExit& end) {
        status = end.status;
      }
      if (status != 0) std::fprintf(stderr, "script failed (%d):\n%s\n", status, out.str().c_str());
      ::_exit(status);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peakMb = std::max(peakMb, double(usage.ru_maxrss) / 1024);
  }
  state.counters["peak_MB"] = peakMb;
}

void DeepTar(benchmark::State& state) { RunChild(state, "deep.tar.gz", kTree); }
void OverlappingIsoDirectories(benchmark::State& state) { RunChild(state, "overlap.iso", kTree); }
void CrossLinkedFatFolders(benchmark::State& state) { RunChild(state, "crosslinked.img", kTree); }
void ZipFolderOfNames(benchmark::State& state) { RunChild(state, state.range(0) ? "flood.zip" : "plain.zip", kList); }
void HostFolderOfNames(benchmark::State& state) { RunChild(state, state.range(0) ? "flood" : "plain", kList); }

BENCHMARK(DeepTar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OverlappingIsoDirectories)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CrossLinkedFatFolders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ZipFolderOfNames)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("colliding")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(HostFolderOfNames)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("colliding")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
