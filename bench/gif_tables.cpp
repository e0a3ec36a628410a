// The table pass that reads an animation's colour tables before its first
// image, against decoding its images: a 100-frame 640 x 480 photo-like
// animation with a 256-colour table on every frame, as the kit meets it
// (GfxShowGif: the table pass, the page palette and the first image) and
// as the decoder alone does it (the pass; all the images decoded). Then a
// hostile file of 100,000 one-pixel frames, each with a 256-colour table of
// its own: the pass over the whole of it, and GfxShowGif with its bounded
// pass, with the most heap that GfxShowGif took (the page is the PC's).
#include <malloc.h>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench_support.h"
#include "gfx/gif_decoder.h"
#include "gfx/reader.h"

namespace {

using benchsupport::BenchPc;

constexpr int kW = 640, kH = 480, kFrames = 100;

std::vector<picenc::Rgb> Table(int k) {
  std::vector<picenc::Rgb> t;
  for (int i = 0; i < 256; ++i)
    t.push_back({uint8_t(i), uint8_t((i * 3 + k * 7) % 256), uint8_t(255 - (i + k * 11) % 256)});
  return t;
}

const std::vector<uint8_t>& Animation() {
  static const std::vector<uint8_t> kFile = [] {
    picenc::GifFile f;
    f.version89a = true;
    f.screenWidth = kW, f.screenHeight = kH;
    f.loopCount = 0;
    for (int k = 0; k < kFrames; ++k) {
      picenc::GifFrame fr;
      fr.width = kW, fr.height = kH, fr.delay = 4;
      fr.pixels = benchsupport::PhotoLike(kW, kH, 256, unsigned(k + 1));
      fr.localTable = Table(k);
      f.frames.push_back(std::move(fr));
    }
    return picenc::EncodeGif(f);
  }();
  return kFile;
}

// 100,000 frames of one pixel, each with a table of its own.
const std::vector<uint8_t>& Hostile() {
  static const std::vector<uint8_t> kFile = [] {
    picenc::GifFile f;
    f.version89a = true;
    f.screenWidth = 16, f.screenHeight = 16;
    f.loopCount = 0;
    picenc::GifFrame fr;
    fr.width = fr.height = 1, fr.delay = 1;
    fr.pixels = {7};
    fr.localTable = Table(0);
    f.frames = {fr};
    const auto one = picenc::EncodeGif(f);
    // The frame's blocks from its graphic control to its data's end.
    size_t from = 0;
    while (!(one[from] == 0x21 && one[from + 1] == 0xF9)) ++from;
    std::vector<uint8_t> out(one.begin(), one.begin() + long(from));
    for (int k = 0; k < 100000; ++k) {
      const size_t at = out.size();
      out.insert(out.end(), one.begin() + long(from), one.end() - 1);
      for (int i = 0; i < 256; ++i) {
        uint8_t* c = &out[at + 18 + size_t(3 * i)];
        c[1] = uint8_t(k), c[2] = uint8_t(k >> 8);
      }
    }
    out.push_back(0x3B);
    return out;
  }();
  return kFile;
}

// The pass over every image's header and table, the data skipped.
void TablePass(benchmark::State& state, const std::vector<uint8_t>& file) {
  int images = 0;
  for (auto _ : state) {
    gfx::MemorySource source(file);
    gfx::BufferedReader reader(source);
    gfx::GifDecoder decoder(reader);
    gfx::GifScreen screen;
    decoder.ReadScreen(screen);
    images = 0;
    uint32_t sum = 0;
    decoder.ScanImages([&](const gfx::GifImage& image) {
      ++images;
      sum += image.palette.colours[7].g;
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
  state.counters["images"] = images;
  state.counters["MB/s"] = benchmark::Counter(double(file.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Every image decoded into a 640 x 480 page.
void DecodeAll(benchmark::State& state) {
  std::vector<uint8_t> page(size_t(kW) * kH);
  for (auto _ : state) {
    gfx::MemorySource source(Animation());
    gfx::BufferedReader reader(source);
    gfx::GifDecoder decoder(reader);
    gfx::GifScreen screen;
    decoder.ReadScreen(screen);
    gfx::GifImage image;
    while (decoder.ReadImageHeader(image) == gfx::GifStatus::kOk)
      decoder.DecodeImage(image, gfx::Canvas{page.data(), kW, kH, kW, 0xFF});
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["MB/s"] =
      benchmark::Counter(double(Animation().size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// The heap in use and its peak, for the memory a show takes.
static size_t gHeap = 0, gPeak = 0;
void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  gHeap += malloc_usable_size(p);
  gPeak = std::max(gPeak, gHeap);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  gHeap -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// GfxShowGif in mode 25: the table pass, the page palette, the first image.
void KitShow(benchmark::State& state, const std::vector<uint8_t>& file) {
  BenchPc b;
  b.files.files["C:\\A.GIF"] = file;
  b.kit->GfxSetMode(25);
  size_t beyond = 0;
  for (auto _ : state) {
    const size_t before = gHeap;
    gPeak = gHeap;
    if (b.kit->GfxShowGif("C:\\A.GIF", 0) != 0) state.SkipWithError("not shown");
    benchmark::DoNotOptimize(b.pc->video.Pixels().data());
    beyond = std::max(beyond, gPeak - before);
    b.kit->GfxErase();  // ends the animation, closing the file
  }
  state.counters["peak KB"] = double(beyond) / 1024;
}

void AnimationTablePass(benchmark::State& state) { TablePass(state, Animation()); }
void AnimationKitShow(benchmark::State& state) { KitShow(state, Animation()); }
void HostileTablePass(benchmark::State& state) { TablePass(state, Hostile()); }
void HostileKitShow(benchmark::State& state) { KitShow(state, Hostile()); }

BENCHMARK(AnimationTablePass)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeAll)->Unit(benchmark::kMillisecond);
BENCHMARK(AnimationKitShow)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileTablePass)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileKitShow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
