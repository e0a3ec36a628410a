// GIF decoding into the 1024 x 768 page of mode 27 through the kit, beside
// giflib (DGifSlurp plus the same palette set-up and copy into a 1024 x 768
// page) on the same files, in pixels of the picture a second: two photos and a
// flat-colour 1024 x 768 picture (long LZW strings; Wuffs decodes one in
// 0.193 ms on this machine, measured outside the project).
#include <gif_lib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_support.h"
#include "gfx/palette.h"

namespace {

using benchsupport::BenchPc;

struct Picture {
  const char* name;
  int w, h;
};
// The index into this table is also the benchmarks' argument and the index into FileOf, so both
// lists must keep the same order and sizes.
constexpr Picture kPictures[] = {{"photo1165x859", 1165, 859}, {"photo640x480", 640, 480}, {"flat1024x768", 1024, 768}};
constexpr int kCount = int(std::size(kPictures));

std::vector<uint8_t> FlatGif(int w, int h) {
  picenc::GifFile f;
  f.screenWidth = w, f.screenHeight = h;
  f.globalTable = benchsupport::Ramp(256);
  picenc::GifFrame fr;
  fr.width = w, fr.height = h;
  fr.pixels.assign(size_t(w) * size_t(h), 37);
  f.frames.push_back(std::move(fr));
  return picenc::EncodeGif(f);
}

const std::vector<uint8_t>& FileOf(int i) {
  // All three files are encoded on the first call and kept, so both decoders and the files written
  // by main use the same bytes.
  static std::vector<uint8_t> files[kCount] = {benchsupport::PhotoGif(1165, 859), benchsupport::PhotoGif(640, 480),
                                               FlatGif(1024, 768)};
  return files[i];
}

void KitGif(benchmark::State& state) {
  const int i = int(state.range(0));
  BenchPc b;
  // The file is stored and the mode set before the loop, leaving only the show itself to be timed.
  b.files.files["C:\\PHOTO.GIF"] = FileOf(i);
  b.kit->GfxSetMode(27);
  for (auto _ : state) {
    if (b.kit->GfxShowGif("C:\\PHOTO.GIF", 0) != 0) state.SkipWithError("not shown");
    benchmark::DoNotOptimize(b.pc->video.Pixels().data());
  }
  // The counter takes the pixels of one iteration and the library scales them by iterations and
  // time. The whole picture counts, even the part outside the page: 1165 x 859 is 1,000,735
  // pixels, though the page has 786,432.
  state.counters["pixels/s"] =
      benchmark::Counter(double(kPictures[i].w) * kPictures[i].h, benchmark::Counter::kIsIterationInvariantRate);
}

struct MemoryRead {
  const std::vector<uint8_t>* data;
  size_t pos;
};

// giflib's read callback: UserData is the pointer given to DGifOpen. At the end of the data it
// returns fewer bytes than asked, down to 0.
int ReadFromMemory(GifFileType* gif, GifByteType* dst, int n) {
  auto* m = static_cast<MemoryRead*>(gif->UserData);
  const size_t k = std::min(size_t(n), m->data->size() - m->pos);
  std::memcpy(dst, m->data->data() + m->pos, k);
  m->pos += k;
  return int(k);
}

void Giflib(benchmark::State& state) {
  const int i = int(state.range(0));
  std::vector<uint8_t> page(1024 * 768);
  std::array<machine::Rgb, 256> palette{};
  for (auto _ : state) {
    // A fresh reader for each iteration starts again at byte 0.
    MemoryRead m{&FileOf(i), 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&m, ReadFromMemory, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
      state.SkipWithError("giflib failed");
      break;
    }
    const SavedImage& im = gif->SavedImages[0];
    // An image's own colour table takes precedence over the file's global one.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    for (int c = 0; c < map->ColorCount; ++c)
      palette[size_t(c)] = gfx::DacColour({map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
    // Clips the image to the page: at offset 0, 1165 x 859 is copied as 1024 x 768. Source rows
    // still advance by the full image width.
    const int w = std::min(im.ImageDesc.Width, 1024 - im.ImageDesc.Left);
    const int h = std::min(im.ImageDesc.Height, 768 - im.ImageDesc.Top);
    for (int y = 0; y < h; ++y)
      std::memcpy(&page[size_t(y + im.ImageDesc.Top) * 1024 + size_t(im.ImageDesc.Left)],
                  im.RasterBits + size_t(y) * size_t(im.ImageDesc.Width), size_t(w));
    benchmark::DoNotOptimize(page.data());
    benchmark::DoNotOptimize(palette.data());
    // Closing frees the saved images and colour maps, so im and map must not be used after it.
    DGifCloseFile(gif, &error);
  }
  state.counters["pixels/s"] =
      benchmark::Counter(double(kPictures[i].w) * kPictures[i].h, benchmark::Counter::kIsIterationInvariantRate);
}

// The argument becomes part of the run's name, as in "KitGif/0", which main rebuilds to look up
// the rates.
BENCHMARK(KitGif)->DenseRange(0, kCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib)->DenseRange(0, kCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The files, for picdecode_netpbm.sh.
  const auto dir = std::filesystem::path(argv[0]).parent_path() / "bench-data";
  std::filesystem::create_directories(dir);
  for (int i = 0; i < kCount; ++i)
    std::ofstream(dir / (std::string(kPictures[i].name) + ".gif"), std::ios::binary)
        .write(reinterpret_cast<const char*>(FileOf(i).data()), std::streamsize(FileOf(i).size()));
  for (int i = 0; i < kCount; ++i) {
    std::string arg = "/";
    arg += std::to_string(i);
    // A run that was filtered out or has no rate reads as 0 here, and the test below then skips
    // its line, which also avoids dividing by zero.
    const double kit = reporter.rates["KitGif" + arg], lib = reporter.rates["Giflib" + arg];
    // The time comes back from the rate: 640 x 480 at 307.2 Mpixels/s is 1.000 ms. A ratio above 1
    // means the kit is faster.
    if (kit > 0 && lib > 0)
      std::printf("%s: kit %.1f Mpixels/s (%.3f ms), giflib %.1f Mpixels/s, ratio %.2f\n", kPictures[i].name, kit / 1e6,
                  kPictures[i].w * kPictures[i].h / kit * 1e3, lib / 1e6, kit / lib);
  }
  benchmark::Shutdown();
  return 0;
}
