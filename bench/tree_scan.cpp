// The directory screen's tree scan (Enter on a drive) beside `find -type d`
// over the same folders. The drive holds a copy of /usr/share/man,
// /usr/share/vim, /usr/lib/python3.11 and /usr/share/X11 when this machine
// has them all, else a made-up tree of the same shape (438 folders, about
// 29,000 entries, most names too long for 8.3). Goal: the scan at most as
// slow as find.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "browser/tree_builder.h"
#include "dosfs/services.h"
#include "machine/pc.h"
#include "volumes/volume_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kSources[] = {"/usr/share/man", "/usr/share/vim", "/usr/lib/python3.11", "/usr/share/X11"};

void Touch(const fs::path& p) { std::ofstream(p) << ""; }

// 4 top folders of 108 subfolders each, the files spread as in a man tree: a
// few folders with many names, most with few; about 29,000 names in all.
void MakeSynthetic(const fs::path& root) {
  int folders = 0;
  for (int top = 0; top < 4 && folders < 437; ++top) {
    std::string topName = "collection-";
    topName += std::to_string(top);
    const fs::path t = root / topName;
    fs::create_directories(t);
    ++folders;
    for (int i = 0; i < 108 && folders < 437; ++i) {
      std::string name = i % 3 ? "section_" : "S";
      name += std::to_string(i);
      const fs::path sub = t / name;
      fs::create_directories(sub);
      ++folders;
      const int n = i % 27 == 0 ? 1200 : 24;
      for (int k = 0; k < n; ++k) {
        std::string file = "manual-page-";
        file += std::to_string(k);
        file += ".1.gz";
        Touch(sub / file);
      }
    }
  }
}

struct Tree {
  std::string path;
  std::string kind;
};

// The tree, made once for the whole run and removed at exit.
const Tree& TheTree() {
  static const Tree* const kTree = [] {
    char tmpl[] = "/tmp/picbrowse-tree-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    auto* t = new Tree{tmpl, ""};
    bool all = true;
    for (const char* s : kSources) all = all && fs::is_directory(s);
    if (all) {
      for (const char* s : kSources) {
        const fs::path to = fs::path(t->path) / fs::path(s).filename();
        std::error_code ec;
        fs::copy(s, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
      }
      t->kind = "copy of man, vim, python3.11, X11";
    } else {
      MakeSynthetic(t->path);
      t->kind = "made-up tree";
    }
    int dirs = 0, entries = 0;
    for (auto it = fs::recursive_directory_iterator(t->path); it != fs::recursive_directory_iterator(); ++it) {
      ++entries;
      dirs += it->is_directory() && !it->is_symlink();
    }
    t->kind += ": " + std::to_string(dirs + 1) + " folders, " + std::to_string(entries) + " entries";
    // A host folder's listing is kept, and read ahead, only once it has been
    // left alone for a second: a drive's folders usually have been.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::atexit([] { fs::remove_all(TheTree().path); });
    return t;
  }();
  return *kTree;
}

void FindTypeD(benchmark::State& state) {
  const Tree& tree = TheTree();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string path = tree.path;
  char find[] = "find", typeOpt[] = "-type", d[] = "d";
  char* argv[] = {find, path.data(), typeOpt, d, nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) std::abort();
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetLabel(tree.kind);
}
BENCHMARK(FindTypeD)->Unit(benchmark::kMillisecond)->UseRealTime();

// What Enter on the drive does the first time: a fresh PC over the folder,
// the whole tree into the tables.
void TreeScan(benchmark::State& state) {
  const Tree& tree = TheTree();
  benchsupport::Host host;
  int16_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pc = std::make_unique<machine::Pc>(machine::PcConfig{}, host);
    pc->dos.Mount('C', std::make_unique<volumes::HostFolderVolume>(tree.path, ""));
    auto dos = std::make_unique<dosfs::Services>(*pc);
    auto builder = std::make_unique<browser::TreeBuilder>(*dos);
    std::vector<std::string> treeLines(browser::kTreeCapacity + 1), treePaths(browser::kTreeCapacity + 1);
    treeLines[1] = "C:\\";
    state.ResumeTiming();
    lines = 1;
    builder->BuildTree(treeLines, treePaths, lines);
    state.PauseTiming();
    builder.reset();
    dos.reset();
    pc.reset();
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
  state.SetLabel(tree.kind);
}
BENCHMARK(TreeScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
