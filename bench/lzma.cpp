// The last folder of a solid 7z decoded whole, by the program's own LZMA
// decoder and by liblzma's (as the 7z reader ran it before), from memory.
// The archive: PICBROWSE_BENCH_7Z, or one made here with 7zz (-mx=5) of
// 400 GIFs of 64-colour noise, 150 x 120, as bench/archive_drives.sh makes.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../tools/picenc/gif_writer.h"
#include "volumes/image_file.h"
#include "volumes/lzma_decoder.h"
#include "volumes/seven_zip.h"

namespace {

// Times two decoders on the same packed bytes held in memory. LastFolder reads the archive on
// first use and keeps the last folder's coder properties, packed bytes and unpacked size in one
// static Folder. Its ok flag turns true only once the packed bytes are read, and both benchmarks
// skip with an error without it. A timed iteration sets up a fresh decoder and unpacks the folder
// piece by piece over one reused 64 KiB buffer, so the rate counts unpacked bytes and includes
// decoder set-up.
struct Folder {
  bool lzma2 = false;
  std::string properties, packed;
  uint64_t size = 0;
  bool ok = false;
};

// The fixed seed gives the same pictures on each run; an empty result means that mkdtemp or the
// shell command failed.
std::string MadeArchive() {
  char tmpl[] = "/tmp/picbrowse-bench-lzma-XXXXXX";
  if (!::mkdtemp(tmpl)) return {};
  const std::filesystem::path dir = tmpl;
  std::mt19937 rng(1);
  for (int i = 0; i < 400; ++i) {
    picenc::GifFile f;
    f.screenWidth = 150, f.screenHeight = 120;
    for (int c = 0; c < 64; ++c) f.globalTable.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    picenc::GifFrame frame;
    frame.width = 150, frame.height = 120;
    frame.pixels.resize(150 * 120);
    for (uint8_t& p : frame.pixels) p = uint8_t(rng() & 63);
    f.frames.push_back(std::move(frame));
    const std::vector<uint8_t> bytes = picenc::EncodeGif(f);
    // The temporary stream closes at the end of this statement, so the file is written out before
    // 7zz reads it.
    std::ofstream(dir / ("P" + std::to_string(1000 + i) + ".GIF"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const std::string command = "cd " + dir.string() + " && 7zz a -bd -ms=8m -mx=5 gallery.7z P*.GIF >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return (dir / "gallery.7z").string();
}

const Folder& LastFolder() {
  static const Folder kFolder = [] {
    Folder f;
    const char* given = std::getenv("PICBROWSE_BENCH_7Z");
    const std::string path = given ? given : MadeArchive();
    std::string error;
    auto file = volumes::ImageFile::Open(path, error);
    volumes::SevenZipArchive a;
    if (!file || !volumes::ReadSevenZip(*file, 0, a) || a.folders.empty()) return f;
    const volumes::SevenZipFolder& last = a.folders.back();
    // Both benchmarks feed the packed bytes straight to a single LZMA decoder, so a folder with a
    // chain of coders is turned down.
    if (last.coders.size() != 1) return f;
    f.lzma2 = last.coders[0].method == "\x21";
    f.properties = last.coders[0].properties;
    f.size = last.size;
    f.packed.resize(size_t(a.packedSizes[size_t(last.firstPacked)]));
    f.ok = file->ReadAll(a.dataStart + a.packedOffsets[size_t(last.firstPacked)], f.packed.data(), f.packed.size());
    return f;
  }();
  return kFolder;
}

void BM_OwnDecoder(benchmark::State& state) {
  const Folder& f = LastFolder();
  if (!f.ok) return state.SkipWithError("no archive (7zz missing?)");
  std::string out(1 << 16, '\0');
  for (auto _ : state) {
    size_t at = 0;
    // Copies out the next packed bytes and advances the offset. With 100 bytes left, a request for
    // 4096 gets 100 and the next one gets 0.
    auto source = [&](unsigned char* into, size_t n) -> ssize_t {
      n = std::min(n, f.packed.size() - at);
      std::memcpy(into, f.packed.data() + at, n);
      at += n;
      return ssize_t(n);
    };
    auto d = volumes::LzmaDecoder::Make(f.lzma2, f.properties, f.size, volumes::kDecoderMemory, source);
    for (uint64_t left = f.size; left > 0;) {
      // A folder of 150,000 bytes is read as 65,536, 65,536 and 18,928.
      const size_t n = size_t(std::min<uint64_t>(left, out.size()));
      if (!d || !d->Read(reinterpret_cast<unsigned char*>(out.data()), n)) return state.SkipWithError("damaged");
      left -= n;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}
BENCHMARK(BM_OwnDecoder)->Unit(benchmark::kMillisecond);

void BM_Liblzma(benchmark::State& state) {
  const Folder& f = LastFolder();
  if (!f.ok) return state.SkipWithError("no archive (7zz missing?)");
  std::string out(1 << 16, '\0');
  for (auto _ : state) {
    lzma_filter filters[2] = {{f.lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(f.properties.data()),
                           f.properties.size());
    if (!f.lzma2) {
      auto* o = static_cast<lzma_options_lzma*>(filters[0].options);
      // A raw LZMA1 stream need not mark its own end, so this filter id takes the unpacked size,
      // split into 32-bit halves: 0x140000000 gives low 0x40000000 and high 1. The flag also
      // accepts a stream that does carry an end marker.
      filters[0].id = LZMA_FILTER_LZMA1EXT;
      o->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
      o->ext_size_low = uint32_t(f.size), o->ext_size_high = uint32_t(f.size >> 32);
    }
    lzma_stream z = LZMA_STREAM_INIT;
    const lzma_ret started = lzma_raw_decoder(&z, filters);
    // The options were allocated by lzma_properties_decode and serve only to set up the decoder;
    // freeing them before the check covers both outcomes.
    free(filters[0].options);
    if (started != LZMA_OK) return state.SkipWithError("no decoder");
    z.next_in = reinterpret_cast<const uint8_t*>(f.packed.data());
    z.avail_in = f.packed.size();
    for (uint64_t left = f.size; left > 0;) {
      const size_t n = size_t(std::min<uint64_t>(left, out.size()));
      z.next_out = reinterpret_cast<uint8_t*>(out.data());
      z.avail_out = n;
      const lzma_ret r = lzma_code(&z, LZMA_RUN);
      if (r != LZMA_OK && r != LZMA_STREAM_END) return state.SkipWithError("damaged");
      // avail_out is the space still unfilled, so this subtracts just the bytes produced, even
      // when a call stops short of n.
      left -= n - z.avail_out;
      if (r == LZMA_STREAM_END) break;
    }
    lzma_end(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}
BENCHMARK(BM_Liblzma)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
