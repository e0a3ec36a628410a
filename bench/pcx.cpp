// PCX decoding through the kit: 256 colours into the 1024 x 768 page of mode
// 27 and 16-colour planar into mode 29, in pixels a second. Writes the same
// files into <bench build>/bench-data for pcx_pillow.sh, with these rates.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_support.h"

namespace {

using benchsupport::BenchPc;

constexpr int kW = 1024, kH = 768;

std::vector<uint8_t> PhotoPcx(int colours) {
  picenc::PcxPicture p;
  p.width = kW, p.height = kH;
  if (colours == 256) p.bitsPerPixel = 8, p.planes = 1;
  else p.bitsPerPixel = 1, p.planes = 4;
  p.pixels = benchsupport::PhotoLike(kW, kH, colours, unsigned(colours));
  p.palette = benchsupport::Ramp(colours);
  return picenc::EncodePcx(p);
}

const std::vector<uint8_t>& FileOf(int colours) {
  static const std::vector<uint8_t> f256 = PhotoPcx(256), f16 = PhotoPcx(16);
  return colours == 256 ? f256 : f16;
}

void KitPcx(benchmark::State& state) {
  const int colours = int(state.range(0));
  BenchPc b;
  b.files.files["C:\\PHOTO.PCX"] = FileOf(colours);
  b.kit->GfxSetMode(colours == 256 ? 27 : 29);
  for (auto _ : state) {
    if (b.kit->GfxShowPcx("C:\\PHOTO.PCX", 0) != 0) state.SkipWithError("not shown");
    benchmark::DoNotOptimize(b.pc->video.Pixels().data());
  }
  state.counters["pixels/s"] = benchmark::Counter(double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(KitPcx)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto dir = std::filesystem::path(argv[0]).parent_path() / "bench-data";
  std::filesystem::create_directories(dir);
  for (int colours : {256, 16}) {
    const std::string name = colours == 256 ? "vga256" : "planar16";
    std::ofstream(dir / (name + ".pcx"), std::ios::binary)
        .write(reinterpret_cast<const char*>(FileOf(colours).data()), std::streamsize(FileOf(colours).size()));
    std::ofstream(dir / (name + ".rate")) << reporter.rates["KitPcx/" + std::to_string(colours)] << "\n";
  }
  benchmark::Shutdown();
  return 0;
}
