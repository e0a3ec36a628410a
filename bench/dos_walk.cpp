// The directory-search walks that a folder of 5,000 pictures costs the
// browser, through the services and DOS's find first / find next, over a
// folder whose listing the volume keeps (as the archive and host drives do):
// the tree's folder walk (a directory search, which finds every file too)
// and the file screen's two picture walks, one finding every name, one none.
// What is timed is the walks alone: no medium is read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "dosfs/services.h"
#include "machine/pc.h"
#include "volumes/volume.h"

namespace {

constexpr int kPictures = 5000;

// Every folder holds ".", ".." and P0000.GIF..P4999.GIF, listed from one
// listing made at the start.
class GalleryFolder final : public volumes::Volume {
 public:
  GalleryFolder() {
    auto entries = std::make_shared<std::vector<volumes::DirEntry>>();
    entries->push_back({".", volumes::kAttrDirectory, 0});
    entries->push_back({"..", volumes::kAttrDirectory, 0});
    for (int i = 0; i < kPictures; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "P%04d.GIF", i);
      entries->push_back({name, volumes::kAttrArchive, uint32_t(19000 + i)});
    }
    listing_ = std::move(entries);
  }
  volumes::VolumeStatus Probe() override { return volumes::VolumeStatus::Ok(); }
  volumes::VolumeStatus Label(std::string& label) override {
    label.clear();
    return volumes::VolumeStatus::Ok();
  }
  volumes::VolumeStatus List(const volumes::DosPath&, volumes::DirListing& entries) override {
    entries = listing_;
    return volumes::VolumeStatus::Ok();
  }
  volumes::VolumeStatus Open(const volumes::DosPath&, std::string_view,
                             std::unique_ptr<volumes::VolumeFile>&) override {
    return volumes::VolumeStatus::Error(volumes::kDosFileNotFound);
  }

 private:
  volumes::DirListing listing_;
};

template <typename Walk>
void Walks(benchmark::State& state, int16_t expected, const Walk& walk) {
  benchsupport::Host host;
  machine::Pc pc({}, host);
  pc.dos.Mount('C', std::make_unique<GalleryFolder>());
  dosfs::Services services(pc);
  std::vector<dosfs::NameRecord> names;
  names.reserve(kPictures);
  for (auto _ : state) {
    if (walk(services, names) != expected) std::abort();
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * (kPictures + 2));
}

// The tree builder: a directory search over the folder; no subfolder.
void WalkDirs(benchmark::State& state) {
  Walks(state, 0,
        [](dosfs::Services& s, std::vector<dosfs::NameRecord>& names) { return s.ListDirs("C:\\PICS\\*.*", names); });
}
BENCHMARK(WalkDirs)->Unit(benchmark::kMicrosecond);

// The file screen: every name found and kept.
void WalkGif(benchmark::State& state) {
  Walks(state, kPictures, [](dosfs::Services& s, std::vector<dosfs::NameRecord>& names) {
    return s.ListFiles("C:\\PICS\\*.GIF", names);
  });
}
BENCHMARK(WalkGif)->Unit(benchmark::kMicrosecond);

// The file screen's second format: every name looked at, none found.
void WalkPcx(benchmark::State& state) {
  Walks(state, 0, [](dosfs::Services& s, std::vector<dosfs::NameRecord>& names) {
    return s.ListFiles("C:\\PICS\\*.PCX", names);
  });
}
BENCHMARK(WalkPcx)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
