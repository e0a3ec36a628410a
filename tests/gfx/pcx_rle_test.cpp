// The PCX run-length reader beside a byte-by-byte reference on data of
// several kinds (the block scan's paths: literals only, runs one after
// another, runs of every count, values >= C0h, short runs among literals),
// read in requests of many sizes, with guard bytes after each request:
// nothing past it may be written. The plain code and the vector code alike.
// And the 8-bit path that decodes straight into the page, cut short.
#include <gtest/gtest.h>

#include <random>

#include "gfx/kit.h"
#include "gfx/pcx_rle.h"
#include "gfx/reader.h"
#include "support.h"

namespace {

enum class Kind { kLiterals, kRunsOfOneAndTwo, kRunsOfAnyCount, kMixed, kRunsThenLiterals, kShortRunsAmongLiterals };

std::vector<uint8_t> Data(Kind kind, std::mt19937& rng, size_t bytes) {
  std::vector<uint8_t> out;
  auto run = [&](int count) {
    out.push_back(uint8_t(0xC0 | count));
    out.push_back(uint8_t(rng()));
  };
  while (out.size() < bytes) {
    switch (kind) {
      case Kind::kLiterals:
        out.push_back(uint8_t(rng() % 0xC0));
        break;
      case Kind::kRunsOfOneAndTwo:
        run(1 + int(rng() % 2));
        break;
      case Kind::kRunsOfAnyCount:
        run(int(rng() % 64));
        break;
      case Kind::kMixed:
        if (rng() % 3) out.push_back(uint8_t(rng() % 0xC0));
        else run(int(rng() % 20));
        break;
      case Kind::kRunsThenLiterals:
        // Long stretches of each, so that blocks of every mix occur.
        for (int k = int(rng() % 200); k > 0; --k) run(int(rng() % 4));
        for (int k = int(rng() % 200); k > 0; --k) out.push_back(uint8_t(rng() % 0xC0));
        break;
      case Kind::kShortRunsAmongLiterals:
        // Runs of none to three, now and then a longer one.
        if (rng() % 2) out.push_back(uint8_t(rng() % 0xC0));
        else run(rng() % 16 ? int(rng() % 4) : int(rng() % 64));
        break;
    }
  }
  return out;
}

TEST(PcxRle, MatchesTheReferenceAndWritesNothingPastARequest) {
  const Kind kinds[] = {Kind::kLiterals, Kind::kRunsOfOneAndTwo,  Kind::kRunsOfAnyCount,
                        Kind::kMixed,    Kind::kRunsThenLiterals, Kind::kShortRunsAmongLiterals};
  const int requests[] = {1, 7, 100, 1000, 4097, 16384, 1 << 20};
  constexpr size_t kGuard = 128;
  std::mt19937 rng(3);
  for (Kind kind : kinds) {
    // Longer than the reader's buffer, so that tokens straddle its refills.
    const std::vector<uint8_t> data = Data(kind, rng, 70000 + rng() % 64);
    const std::vector<uint8_t> want = gfxtest::ReferencePcxRle(data);
    for (int request : requests) {
      for (gfx::PcxSimd simd : {gfx::PcxSimd::kPlain, gfx::PcxSimd::kAvx2}) {
        SCOPED_TRACE("kind " + std::to_string(int(kind)) + " request " + std::to_string(request) + " simd " +
                     std::to_string(int(simd)));
        gfx::MemorySource src(data);
        gfx::BufferedReader reader(src);
        gfx::PcxRleReader rle(reader, true, simd);
        std::vector<uint8_t> buffer(size_t(request) + kGuard);
        size_t at = 0;
        for (;;) {
          std::fill(buffer.begin(), buffer.end(), uint8_t(0xA5));
          const int got = rle.Next(buffer.data(), request);
          ASSERT_EQ(size_t(got), std::min(size_t(request), want.size() - at));
          ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, want.begin() + ptrdiff_t(at)))
              << "at byte " << at;
          // Where the data ends, a few bytes past the count may have changed.
          const size_t from = got < request ? std::min(size_t(request), size_t(got) + gfx::PcxRleReader::kEndOverwrite)
                                            : size_t(got);
          for (size_t k = from; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], 0xA5) << "written at " << k;
          at += size_t(got);
          if (got < request) break;
        }
        ASSERT_EQ(at, want.size());
      }
    }
  }
}

// 8-bit pictures cut short, drawn straight into a page filled beforehand:
// whole rows as the file has them, the row it ends in completed with zeros,
// nothing else touched; the picture as wide as the page (all rows in one
// go) and narrower, placed inside it.
TEST(PcxRle, EightBitPictureCutShortInThePage) {
  struct Case {
    int w, h, xmin, ymin;
    size_t keep;    // data bytes kept, at least
    int beforeEnd;  // more kept until the data ends this close to a row's end (0: no matter)
    int emptyRuns;  // runs of count 0 after that: data that draws nothing
  };
  // clang-format off
  const Case cases[] = {
      {320, 200, 0, 0, 20000, 0, 0}, {320, 150, 0, 30, 7001, 0, 0}, {200, 100, 10, 5, 9000, 0, 0},
      {320, 200, 0, 0, 0, 0, 0},     {320, 10, 0, 0, 100000, 0, 0}, {320, 200, 0, 0, 30000, 1, 0},
      {320, 200, 0, 0, 9000, 20, 0}, {320, 120, 0, 0, 5000, 47, 0}, {320, 120, 0, 0, 5000, 63, 0},
      {200, 100, 10, 5, 4000, 3, 0}, {320, 200, 0, 0, 30000, 1, 90}, {320, 200, 0, 0, 9000, 20, 60},
      {320, 120, 0, 0, 5000, 40, 200}, {200, 100, 10, 5, 4000, 3, 90},
  };
  // clang-format on
  std::mt19937 rng(9);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " keeping " + std::to_string(c.keep) + " ending " +
                 std::to_string(c.beforeEnd) + " before a row's end, then " + std::to_string(c.emptyRuns) +
                 " empty runs");
    picenc::PcxPicture p;
    p.width = c.w, p.height = c.h, p.bitsPerPixel = 8, p.planes = 1;
    for (int i = 0; i < c.w * c.h; ++i) p.pixels.push_back(uint8_t(rng() % 3 ? rng() : 0xC7));
    for (int i = 0; i < 256; ++i) p.palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    std::vector<uint8_t> file = picenc::EncodePcx(p);
    file[4] = uint8_t(c.xmin), file[6] = uint8_t(c.ymin);
    file[8] = uint8_t(c.xmin + c.w - 1), file[9] = uint8_t((c.xmin + c.w - 1) >> 8);
    file[10] = uint8_t(c.ymin + c.h - 1);
    const std::vector<uint8_t> data(file.begin() + 128, file.end() - 769);
    const std::vector<uint8_t> decoded = gfxtest::ReferencePcxRle(data);
    ASSERT_EQ(decoded.size(), size_t(c.w) * size_t(c.h));
    size_t keep = std::min(c.keep, data.size());
    size_t held = 0;
    for (;; ++keep) {
      ASSERT_LE(keep, data.size());
      held = gfxtest::ReferencePcxRle(std::vector<uint8_t>(data.begin(), data.begin() + ptrdiff_t(keep))).size();
      if (c.beforeEnd == 0 || keep == data.size() ||
          (held % size_t(c.w) != 0 && size_t(c.w) - held % size_t(c.w) <= size_t(c.beforeEnd)))
        break;
    }
    file.resize(128 + keep);
    for (int k = 0; k < c.emptyRuns; ++k) file.insert(file.end(), {0xC0, uint8_t(k)});

    gfxtest::TestPc t("vga");
    gfx::Kit kit(*t.pc);
    kit.GfxSetMode(19);
    auto& page = t.pc->video.Pixels();
    std::fill(page.begin(), page.end(), uint8_t(0xEE));
    t.files.files["C:\\A.PCX"] = file;
    ASSERT_EQ(kit.GfxShowPcx("C:\\A.PCX", 0), 0);
    const size_t lastRow = held / size_t(c.w);  // the row the data ends in
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int px = x - c.xmin, py = y - c.ymin;
        int want = 0xEE;
        if (px >= 0 && px < c.w && py >= 0 && py < c.h) {
          const size_t at = size_t(py) * size_t(c.w) + size_t(px);
          if (at < held) want = decoded[at];
          else if (size_t(py) == lastRow) want = 0;
        }
        ASSERT_EQ(page[size_t(y) * 320 + size_t(x)], want) << "pixel " << x << "," << y;
      }
  }
}

}  // namespace
