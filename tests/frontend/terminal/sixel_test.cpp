#include "frontend/terminal/sixel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace frontend {
namespace {

// A sixel decoder after the VT340's rules, for the tests: the images of a
// run of bytes drawn onto a canvas of pixels, each image at the cell where
// the cursor was put (CSI row;column H) before it.
// Each image has its registers of its own. As xterm shows an image right
// only when its colours are defined before its first sixel, a definition
// after that is an error here.
struct SixelCanvas {
  int width, height, cellWidth, cellHeight;
  std::vector<int64_t> pixels;  // 0xRRGGBB, or -1 where nothing was drawn
  int images = 0;

  SixelCanvas(int w, int h, int cw, int ch)
      : width(w), height(h), cellWidth(cw), cellHeight(ch), pixels(size_t(w) * h, -1) {}
  int64_t At(size_t i) const { return pixels[i]; }

  static int Number(const std::string& s, size_t& i) {
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    return v;
  }

  // Returns an empty string, or what was wrong.
  std::string Feed(const std::string& s) {
    int cursorRow = 0, cursorColumn = 0;
    for (size_t i = 0; i < s.size();) {
      if (s.compare(i, 2, "\x1b[") == 0) {
        size_t j = i + 2;
        const int row = Number(s, j);
        if (s[j] == ';') ++j;
        const int column = Number(s, j);
        if (s[j] == 'H') cursorRow = row - 1, cursorColumn = column - 1;
        i = j + 1;
      } else if (s.compare(i, 2, "\x1bP") == 0) {
        const size_t q = s.find('q', i);
        const size_t st = s.find("\x1b\\", i);
        if (q == std::string::npos || st == std::string::npos || q > st) return "a sixel image without q or ST";
        if (s.substr(i + 2, q - i - 2) != "0;1;0") return "P1;P2;P3 are " + s.substr(i + 2, q - i - 2);
        std::string error = Image(s.substr(q + 1, st - q - 1), cursorColumn * cellWidth, cursorRow * cellHeight);
        if (!error.empty()) return error;
        ++images;
        i = st + 2;
      } else {
        ++i;
      }
    }
    return "";
  }

  std::string Image(const std::string& d, int left, int top) {
    std::vector<int64_t> registers(1024, -1);
    bool drawn = false;
    int colour = -1, x = 0, y = 0, declaredWidth = 0, declaredHeight = 0;
    for (size_t i = 0; i < d.size();) {
      const char c = d[i];
      if (c == '"') {
        Number(d, ++i);  // Pan
        Number(d, ++i);  // Pad
        declaredWidth = Number(d, ++i);
        declaredHeight = Number(d, ++i);
      } else if (c == '#') {
        ++i;
        int n = Number(d, i);
        if (n >= 1024) return "register " + std::to_string(n);
        if (i < d.size() && d[i] == ';') {
          if (drawn) return "register " + std::to_string(n) + " defined after the first sixel";
          const int kind = Number(d, ++i);
          const int r = Number(d, ++i);
          const int g = Number(d, ++i);
          const int b = Number(d, ++i);
          if (kind != 2 || r > 100 || g > 100 || b > 100) return "colour " + std::to_string(n);
          auto eight = [](int p) { return int64_t((p * 255 + 50) / 100); };
          registers[size_t(n)] = eight(r) << 16 | eight(g) << 8 | eight(b);
        }
        if (registers[size_t(n)] < 0) return "register " + std::to_string(n) + " used undefined";
        colour = n;
      } else if (c == '$') {
        x = 0, ++i;
      } else if (c == '-') {
        x = 0, y += 6, ++i;
      } else if (c == '!' || (c >= '?' && c <= '~')) {
        int count = 1;
        if (c == '!') {
          ++i;
          count = Number(d, i);
        }
        if (i >= d.size() || d[i] < '?' || d[i] > '~') return "a repeat without its sixel";
        const int bits = d[i++] - '?';
        drawn = true;
        if (bits && colour < 0) return "pixels before a colour";
        for (int k = 0; k < count; ++k, ++x)
          for (int b = 0; b < 6; ++b)
            if (bits & (1 << b)) {
              if (x >= declaredWidth || y + b >= declaredHeight) return "a pixel outside the raster";
              const int px = left + x, py = top + y + b;
              if (px < 0 || py < 0 || px >= width || py >= height) return "a pixel outside the screen";
              pixels[size_t(py) * width + px] = registers[size_t(colour)];
            }
      } else {
        return std::string("byte ") + std::to_string(int(uint8_t(c))) + " in sixel data";
      }
    }
    return "";
  }
};

// The colour a terminal shows for a page colour: through percent and back.
int64_t Shown(uint32_t rgb) {
  auto round = [](int v) { return int64_t((SixelPercent(v) * 255 + 50) / 100); };
  return round(int(rgb >> 16) & 0xFF) << 16 | round(int(rgb >> 8) & 0xFF) << 8 | round(int(rgb) & 0xFF);
}

struct Page {
  int width, height, visibleRows;
  uint8_t mask = 0xFF;
  std::vector<uint8_t> pixels;
  std::array<uint32_t, 256> palette{};
  PageImage Image() const { return {pixels.data(), width, height, visibleRows, mask, palette}; }
};

Page NoisePage(int width, int height, int colours, uint32_t seed) {
  Page page{width, height, height, 0xFF, {}, {}};
  page.pixels.resize(size_t(width) * height);
  for (auto& p : page.pixels) p = uint8_t(((seed = seed * 1664525u + 1013904223u) >> 24) % colours);
  for (int i = 0; i < 256; ++i) page.palette[size_t(i)] = (seed = seed * 1664525u + 1013904223u) >> 8;
  return page;
}

// What the area shows of the page, by nearest pixels sampled at their centres.
void ExpectShowsPage(const SixelCanvas& canvas, const Page& page, const PictureArea& area, const std::string& what) {
  const int tw = area.columns * canvas.cellWidth, th = area.rows * canvas.cellHeight;
  int wrong = 0;
  for (int ty = 0; ty < th; ++ty)
    for (int tx = 0; tx < tw; ++tx) {
      const int x = int(int64_t(2 * tx + 1) * page.width / (2 * tw)),
                y = int(int64_t(2 * ty + 1) * page.height / (2 * th));
      const int64_t want =
          y < page.visibleRows ? Shown(page.palette[page.pixels[size_t(y) * page.width + x] & page.mask]) : 0;
      const int64_t got = canvas.At(size_t(area.top * canvas.cellHeight + ty) * canvas.width +
                                    size_t(area.left * canvas.cellWidth + tx));
      if (got != want && wrong++ < 3)
        ADD_FAILURE() << what << ": pixel " << tx << "," << ty << " is " << std::hex << got << " not " << want;
    }
  EXPECT_EQ(wrong, 0) << what;
}

// Every pixel of the area in the colour of the page pixel it shows, exactly
// (to the percent a sixel colour holds), at whole-number scales, at scales
// that drop pixels, at heights that are no multiple of six and with the
// rows that video memory does not hold in black.
TEST(Sixel, PicturesDecodeToThePagesPixels) {
  struct Case {
    int width, height, colours;
    PictureArea area;
    int cellWidth, cellHeight;
    int visibleRows = -1;
    uint8_t mask = 0xFF;
    // clang-format off
  } cases[] = {
      {320, 200, 256, {2, 1, 80, 25}, 8, 16},          // 2 x 2 whole pixels, 640 x 400
      {1024, 768, 256, {0, 0, 100, 49}, 8, 16},        // reduced: 800 x 784
      {640, 480, 16, {5, 0, 71, 29}, 9, 17},           // 639 x 493: every ratio odd
      {4, 3, 2, {0, 0, 3, 2}, 7, 13},                  // tiny, heights not of six
      {640, 350, 256, {1, 1, 64, 22}, 10, 20, 300},    // rows below 300 are black
      {320, 200, 256, {0, 0, 40, 12}, 8, 16, 200, 0x0F},  // a 16-colour mode keeps four bits
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " into " +
                             std::to_string(c.area.columns) + "x" + std::to_string(c.area.rows) + " cells";
    Page page = NoisePage(c.width, c.height, c.colours, uint32_t(c.width * 7 + c.height));
    if (c.visibleRows >= 0) page.visibleRows = c.visibleRows;
    page.mask = c.mask;
    SixelEncoder encoder;
    const PictureBytes sixel = encoder.Picture(page.Image(), c.area, c.cellWidth, c.cellHeight);
    SixelCanvas canvas((c.area.left + c.area.columns) * c.cellWidth, (c.area.top + c.area.rows) * c.cellHeight,
                       c.cellWidth, c.cellHeight);
    ASSERT_EQ(canvas.Feed(sixel.bytes), "") << what;
    EXPECT_EQ(canvas.images, 1);
    ExpectShowsPage(canvas, page, c.area, what);
    EXPECT_EQ(sixel.end, "\x1b\\");
  }
}

// Frames send the cell rows that changed, in the columns that changed, and
// the screen then shows the new page whole: a block that appears and moves
// on, a palette entry that changes colour, a frame like the one before
// (nothing sent), and changes at the top and the bottom (two images).
TEST(Sixel, FramesSendTheChangedCellRowsAndLeaveTheNewPage) {
  const PictureArea area{3, 2, 40, 15};
  const int cw = 8, ch = 16;
  SixelCanvas canvas(50 * cw, 20 * ch, cw, ch);
  Page page = NoisePage(320, 200, 200, 5);
  SixelEncoder encoder;
  const std::string whole = encoder.Frame(page.Image(), area, cw, ch).bytes;
  auto expectSize = [&](const std::string& frame) { EXPECT_LT(frame.size(), whole.size() / 20); };
  EXPECT_EQ(canvas.Feed(whole), "");
  ExpectShowsPage(canvas, page, area, "first frame");
  // A 10 x 10 block of colour 250 at 100,50: page rows 50..59 are target
  // rows 60..71 (scale 1.2), all in cell row 3 and 4 (rows 48..79).
  for (int y = 50; y < 60; ++y)
    for (int x = 100; x < 110; ++x) page.pixels[size_t(y) * 320 + x] = 250;
  const std::string moved = encoder.Frame(page.Image(), area, cw, ch).bytes;
  expectSize(moved);
  const int before = canvas.images;
  EXPECT_EQ(canvas.Feed(moved), "");
  EXPECT_EQ(canvas.images - before, 1);
  EXPECT_EQ(moved.substr(0, 7), "\x1b[6;16H") << "cell row 3, from column 12";
  ExpectShowsPage(canvas, page, area, "block");
  // The block moves on: where it was shows the page again.
  const Page original = NoisePage(320, 200, 200, 5);
  for (int y = 50; y < 60; ++y)
    for (int x = 100; x < 110; ++x) page.pixels[size_t(y) * 320 + x] = original.pixels[size_t(y) * 320 + x];
  for (int y = 120; y < 130; ++y)
    for (int x = 200; x < 210; ++x) page.pixels[size_t(y) * 320 + x] = 250;
  EXPECT_EQ(canvas.Feed(encoder.Frame(page.Image(), area, cw, ch).bytes), "");
  ExpectShowsPage(canvas, page, area, "block moved");
  // Colour 250 (only in the block) turns white: the block's rows again.
  page.palette[250] = 0xFFFFFF;
  const std::string recoloured = encoder.Frame(page.Image(), area, cw, ch).bytes;
  expectSize(recoloured);
  EXPECT_EQ(canvas.Feed(recoloured), "");
  ExpectShowsPage(canvas, page, area, "recoloured");
  EXPECT_EQ(encoder.Frame(page.Image(), area, cw, ch).bytes, "");
  // Changes at the top and the bottom: two images, and the page whole.
  for (int x = 0; x < 320; ++x) page.pixels[size_t(x)] = 1, page.pixels[size_t(199) * 320 + x] = 2;
  const std::string two = encoder.Frame(page.Image(), area, cw, ch).bytes;
  const int atTwo = canvas.images;
  EXPECT_EQ(canvas.Feed(two), "");
  EXPECT_EQ(canvas.images - atTwo, 2);
  ExpectShowsPage(canvas, page, area, "top and bottom");
  // A page pixel that the scale leaves out: nothing to send. Here 320
  // columns go into 320 pixels, so a page twice as wide shows every other
  // column (the odd ones, sampled at each pixel's centre).
  {
    Page wide = NoisePage(640, 200, 200, 9);
    SixelEncoder halves;
    const std::string first = halves.Frame(wide.Image(), area, cw, ch).bytes;
    EXPECT_FALSE(first.empty());
    wide.pixels[size_t(100) * 640] ^= 1;  // column 0 of row 100
    EXPECT_EQ(halves.Frame(wide.Image(), area, cw, ch).bytes, "");
    wide.pixels[size_t(100) * 640 + 1] ^= 1;
    EXPECT_FALSE(halves.Frame(wide.Image(), area, cw, ch).bytes.empty());
  }
  // After Forget, or in another area, the frame is whole again.
  encoder.Forget();
  const size_t afterForget = encoder.Frame(page.Image(), area, cw, ch).bytes.size();
  EXPECT_GT(afterForget, whole.size() * 9 / 10);
  const PictureArea moved2{4, 2, 40, 15};
  EXPECT_GT(encoder.Frame(page.Image(), moved2, cw, ch).bytes.size(), whole.size() * 9 / 10);
}

}  // namespace
}  // namespace frontend
