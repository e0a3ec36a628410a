// PCX decoding through the kit, every layout it shows, 1024 x 768 in pixels
// a second: 256 colours into the page of mode 27, the others into mode 29;
// 24-bit colour decoded to a surface as picdecode does, and quantised into
// mode 27 by the kit against 256 colours (KitEnterToPicture). Writes the same files into <bench build>/bench-data for
// pcx_pillow.sh, with these rates.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_support.h"
#include "gfx/pcx_decoder.h"
#include "gfx/reader.h"

namespace {

using benchsupport::BenchPc;

constexpr int kW = 1024, kH = 768;

struct Layout {
  const char* name;
  int bitsPerPixel, planes, colours;
};
// clang-format off
constexpr Layout kLayouts[] = {
    {"vga256", 8, 1, 256}, {"planar16", 1, 4, 16}, {"planar8", 1, 3, 8}, {"planar4", 1, 2, 4},
    {"packed16", 4, 1, 16}, {"cga4", 2, 1, 4},     {"mono", 1, 1, 2},    {"rgb24", 8, 3, 0},
};
// clang-format on

std::vector<uint8_t> PhotoPcx(const Layout& l) {
  picenc::PcxPicture p;
  p.width = kW, p.height = kH;
  p.bitsPerPixel = l.bitsPerPixel, p.planes = l.planes;
  if (l.colours == 0) {
    // Three photo-like channels of different phases.
    const auto r = benchsupport::PhotoLike(kW, kH, 256, 1), g = benchsupport::PhotoLike(kW, kH, 256, 2),
               b = benchsupport::PhotoLike(kW, kH, 256, 3);
    for (size_t i = 0; i < r.size(); ++i) p.pixels.insert(p.pixels.end(), {r[i], g[(i * 7) % g.size()], b[i]});
  } else {
    p.pixels = benchsupport::PhotoLike(kW, kH, l.colours, unsigned(l.colours));
    p.palette = benchsupport::Ramp(l.colours);
  }
  return picenc::EncodePcx(p);
}

const std::vector<uint8_t>& FileOf(size_t layout) {
  static const std::vector<std::vector<uint8_t>> kFiles = [] {
    std::vector<std::vector<uint8_t>> f;
    for (const Layout& l : kLayouts) f.push_back(PhotoPcx(l));
    return f;
  }();
  return kFiles[layout];
}

void KitPcx(benchmark::State& state) {
  const Layout& l = kLayouts[size_t(state.range(0))];
  BenchPc b;
  b.files.files["C:\\PHOTO.PCX"] = FileOf(size_t(state.range(0)));
  b.kit->GfxSetMode(l.colours == 256 ? 27 : 29);
  for (auto _ : state) {
    if (b.kit->GfxShowPcx("C:\\PHOTO.PCX", 0) != 0) state.SkipWithError("not shown");
    benchmark::DoNotOptimize(b.pc->video.Pixels().data());
  }
  state.SetLabel(l.name);
  state.counters["pixels/s"] = benchmark::Counter(double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate);
}

void SurfacePcx(benchmark::State& state) {
  const Layout& l = kLayouts[size_t(state.range(0))];
  const std::vector<uint8_t>& file = FileOf(size_t(state.range(0)));
  gfx::Surface surface;
  std::string error;
  for (auto _ : state) {
    gfx::MemorySource source(file);
    if (!gfx::DecodePcx(source, surface, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(surface.rgb.data());
  }
  state.SetLabel(l.name);
  state.counters["pixels/s"] = benchmark::Counter(double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate);
}

// What the PCX display does from Enter to the picture, for 24-bit colour
// against 256 colours of the same picture at the same size (1024 x 768):
// the header, the mode, the mode set and the picture (colour quantised).
void KitEnterToPicture(benchmark::State& state) {
  const Layout& l = kLayouts[size_t(state.range(0))];
  BenchPc b;
  b.kit->GfxSvgaInit(0);
  b.files.files["C:\\PHOTO.PCX"] = FileOf(size_t(state.range(0)));
  for (auto _ : state) {
    uint8_t header[128];
    b.kit->GfxPcxHeader("C:\\PHOTO.PCX", header);
    b.kit->GfxSetMode(b.kit->GfxPcxMode(header));
    if (b.kit->GfxShowPcx("C:\\PHOTO.PCX", 0) != 0) state.SkipWithError("not shown");
    benchmark::DoNotOptimize(b.pc->video.Pixels().data());
  }
  state.SetLabel(std::string(l.name) + " in mode " + std::to_string(b.kit->GfxGetMode()));
  state.counters["pixels/s"] = benchmark::Counter(double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(KitPcx)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(KitEnterToPicture)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(SurfacePcx)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto dir = std::filesystem::path(argv[0]).parent_path() / "bench-data";
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < std::size(kLayouts); ++i) {
    const std::string name = kLayouts[i].name;
    const std::string run = (kLayouts[i].colours == 0 ? "SurfacePcx/" : "KitPcx/") + std::to_string(i);
    if (!reporter.rates.count(run)) continue;  // not run (a filter)
    std::ofstream(dir / (name + ".pcx"), std::ios::binary)
        .write(reinterpret_cast<const char*>(FileOf(i).data()), std::streamsize(FileOf(i).size()));
    std::ofstream(dir / (name + ".rate")) << reporter.rates[run] << "\n";
  }
  benchmark::Shutdown();
  return 0;
}
