#include "gfx/gif_decoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace gfx {
namespace {

// Interlaced images come in four passes: first row and row step of each.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

constexpr int kExtension = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControl = 0xF9;
constexpr int kApplication = 0xFF;
constexpr int kScreenDescriptorBytes = 13;
// Application identifiers (8 bytes) and codes (3) that carry a loop count.
constexpr char kNetscapeLoop[] = "NETSCAPE2.0";
constexpr char kAnimextsLoop[] = "ANIMEXTS1.0";
constexpr int kLoopSubBlockId = 1;

int Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Image row of the k-th line of data.
struct RowOrder {
  bool interlaced;
  int height;
  int pass = 0;
  int row = 0;
  // Advances to the next row in data order; false after the last.
  bool Next() {
    if (!interlaced) return ++row < height;
    row += kPassStep[pass];
    while (row >= height) {
      if (++pass == 4) return false;
      row = kPassStart[pass];
    }
    return true;
  }
  void Begin() {
    pass = 0;
    row = 0;
    if (interlaced) {
      while (pass < 4 && kPassStart[pass] >= height) ++pass;
      if (pass < 4) row = kPassStart[pass];
    }
  }
};

// Index in data order of the last line whose image row lies in [from, to);
// -1 when none does. Counted pass by pass, not line by line: an image may
// claim 65535 rows.
int LastUsefulLine(bool interlaced, int height, int from, int to) {
  if (from >= to) return -1;
  if (!interlaced) return to - 1;
  int before = 0, last = -1;
  for (int pass = 0; pass < 4; ++pass) {
    const int start = kPassStart[pass], step = kPassStep[pass];
    if (start >= height) continue;
    if (to - 1 >= start) {
      const int m = (to - 1 - start) / step;
      if (start + m * step >= from) last = before + m;
    }
    before += (height - 1 - start) / step + 1;
  }
  return last;
}

// Colour numbers as they go on a page of colour numbers.
struct PageSink {
  PageSink(const Canvas& canvas, int transparentIndex) : c(canvas), transparent(transparentIndex) {
    direct = transparent < 0 && c.mask == 0xFF && !c.map;
    for (int i = 0; i < 256; ++i) table[i] = c.map ? c.map[i] : uint8_t(i & c.mask);
  }
  uint8_t* Row(int y) const { return c.Row(y); }
  void Put(int y, int x, const uint8_t* line, int n) const {
    uint8_t* dst = c.Row(y) + x;
    for (int i = 0; i < n; ++i)
      if (line[i] != transparent) dst[i] = table[line[i]];
  }
  const Canvas& c;
  int transparent;
  bool direct;
  bool Direct() const { return direct; }
  uint8_t table[256];
};

// Colour numbers as the image's own colours on an RGB canvas.
struct RgbSink {
  static constexpr bool Direct() { return false; }
  uint8_t* Row(int y) const { return c.Row(y); }
  void Put(int y, int x, const uint8_t* line, int n) const {
    uint8_t* dst = c.Row(y) + size_t(x) * 3;
    for (int i = 0; i < n; ++i, dst += 3) {
      if (line[i] == transparent) continue;
      const Rgb& k = palette.colours[line[i]];
      dst[0] = k.r, dst[1] = k.g, dst[2] = k.b;
    }
  }
  const RgbCanvas& c;
  const Palette& palette;
  int transparent;
};

}  // namespace

size_t SubBlockInput::Fill(uint8_t* dst, size_t cap) {
  size_t copied = 0;
  while (copied < cap && !ended_) {
    if (left_ == 0) {
      const int size = reader_.Get();
      if (size <= 0) {  // the terminator, or the file ended
        ended_ = true;
        terminated_ = size == 0;
        break;
      }
      left_ = size_t(size);
    }
    const size_t want = std::min(left_, cap - copied);
    const size_t got = reader_.Read(dst + copied, want);
    copied += got;
    left_ -= got;
    if (got < want) ended_ = true;
  }
  return copied;
}

bool SubBlockInput::Finish() {
  if (ended_) return terminated_;
  ended_ = true;
  if (left_ && !reader_.Skip(left_)) return false;
  left_ = 0;
  for (;;) {
    const int size = reader_.Get();
    if (size < 0) return false;
    if (size == 0) return terminated_ = true;
    if (!reader_.Skip(size_t(size))) return false;
  }
}

GifStatus GifDecoder::ReadScreen(GifScreen& screen) {
  uint8_t h[13];
  const size_t got = reader_.Read(h, sizeof h);
  if (got < 3 || std::toupper(h[0]) != 'G' || std::toupper(h[1]) != 'I' || std::toupper(h[2]) != 'F')
    return GifStatus::kNotGif;
  if (got < sizeof h) return GifStatus::kBroken;
  screen = {};
  screen.width = Le16(h + 6);
  screen.height = Le16(h + 8);
  screen.background = h[11];
  screen.hasGlobalTable = (h[10] & 0x80) != 0;
  if (screen.hasGlobalTable && !ReadColourTable(2 << (h[10] & 7), screen.global)) return GifStatus::kBroken;
  screen_ = screen;
  blocksStart_ = uint32_t(kScreenDescriptorBytes + (screen.hasGlobalTable ? screen.global.count * 3 : 0));
  loopCount_ = -1;
  input_.Abandon();
  return GifStatus::kOk;
}

bool GifDecoder::ReadColourTable(int entries, Palette& palette) {
  uint8_t raw[768];
  if (reader_.Read(raw, size_t(entries) * 3) < size_t(entries) * 3) return false;
  palette = {};
  palette.count = entries;
  for (int i = 0; i < entries; ++i) palette.colours[size_t(i)] = {raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
  return true;
}

bool GifDecoder::SkipSubBlocks() {
  for (;;) {
    const int size = reader_.Get();
    if (size < 0) return false;
    if (size == 0) return true;
    if (!reader_.Skip(size_t(size))) return false;
  }
}

bool GifDecoder::ReadApplication() {
  const int size = reader_.Get();
  if (size < 0) return false;
  if (size == 0) return true;  // the sub-block was the terminator
  uint8_t id[255];
  if (reader_.Read(id, size_t(size)) < size_t(size)) return false;
  const bool loops = size == 11 && (std::memcmp(id, kNetscapeLoop, 11) == 0 || std::memcmp(id, kAnimextsLoop, 11) == 0);
  for (;;) {
    const int n = reader_.Get();
    if (n < 0) return false;
    if (n == 0) return true;
    uint8_t data[255];
    if (reader_.Read(data, size_t(n)) < size_t(n)) return false;
    if (loops && loopCount_ < 0 && n >= 3 && data[0] == kLoopSubBlockId) loopCount_ = Le16(data + 1);
  }
}

GifStatus GifDecoder::ReadImageHeader(GifImage& image) {
  image = {};
  if (!input_.Finish()) return GifStatus::kBroken;
  for (;;) {
    const int block = reader_.Get();
    if (block < 0) return GifStatus::kBroken;
    if (block == kTrailer) return GifStatus::kNoImage;
    if (block == kExtension) {
      const int label = reader_.Get();
      if (label < 0) return GifStatus::kBroken;
      if (label == kApplication) {
        if (!ReadApplication()) return GifStatus::kBroken;
        continue;
      }
      if (label == kGraphicControl) {
        // The first sub-block: packed fields, delay, transparent colour.
        const int size = reader_.Get();
        if (size < 0) return GifStatus::kBroken;
        uint8_t gce[255];
        if (reader_.Read(gce, size_t(size)) < size_t(size)) return GifStatus::kBroken;
        if (size >= 4) {
          image.transparent = (gce[0] & 1) ? gce[3] : -1;
          image.delay = Le16(gce + 1);
          image.disposal = (gce[0] >> 2) & 7;
        }
        if (size == 0) continue;  // the sub-block was the terminator
      }
      if (!SkipSubBlocks()) return GifStatus::kBroken;
      continue;
    }
    if (block != kImageSeparator) return GifStatus::kBroken;
    uint8_t d[9];
    if (reader_.Read(d, sizeof d) < sizeof d) return GifStatus::kBroken;
    image.left = Le16(d);
    image.top = Le16(d + 2);
    image.width = Le16(d + 4);
    image.height = Le16(d + 6);
    image.interlaced = (d[8] & 0x40) != 0;
    if (d[8] & 0x80) {
      if (!ReadColourTable(2 << (d[8] & 7), image.palette)) return GifStatus::kBroken;
      image.hasColourTable = image.localTable = true;
    } else if (screen_.hasGlobalTable) {
      image.palette = screen_.global;
      image.hasColourTable = true;
    } else {
      image.palette = DefaultPalette();
    }
    const int minCodeSize = reader_.Get();
    if (minCodeSize < 0) return GifStatus::kBroken;
    image.minCodeSize = minCodeSize;
    input_.Begin();
    return GifStatus::kOk;
  }
}

bool GifDecoder::Rewind() {
  input_.Abandon();
  return reader_.Seek(blocksStart_);
}

GifStatus GifDecoder::DecodeImage(const GifImage& image, const Canvas& canvas, int x0, int y0) {
  PageSink sink(canvas, image.transparent);
  return Decode(image, canvas.width, canvas.height, x0, y0, sink);
}

GifStatus GifDecoder::DecodeImage(const GifImage& image, const RgbCanvas& canvas) {
  RgbSink sink{canvas, image.palette, image.transparent};
  return Decode(image, canvas.width, canvas.height, 0, 0, sink);
}

template <class Sink>
GifStatus GifDecoder::Decode(const GifImage& image, int canvasWidth, int canvasHeight, int x0, int y0, Sink& sink) {
  const int left = x0 + image.left, top = y0 + image.top;
  // The columns of each row that land on the canvas.
  const int visibleFrom = std::max(left, 0);
  const int visibleTo = std::min(left + image.width, canvasWidth);
  if (image.width <= 0 || image.height <= 0 || visibleFrom >= visibleTo || top >= canvasHeight ||
      top + image.height <= 0)
    return GifStatus::kOk;
  const int skipBefore = visibleFrom - left;
  const int visible = visibleTo - visibleFrom;
  const int skipAfter = image.width - skipBefore - visible;

  // The last line in data order that lands on the canvas: decoding stops there.
  const int lastUseful =
      LastUsefulLine(image.interlaced, image.height, std::max(-top, 0), std::min(image.height, canvasHeight - top));
  if (lastUseful < 0) return GifStatus::kOk;
  RowOrder order{image.interlaced, image.height};

  if (!lzw_.Start(image.minCodeSize, input_)) return GifStatus::kBroken;

  uint8_t line[4096];
  // The pixels to drop before the next one that lands on the canvas: rows
  // above or below it and the columns beside it, dropped together, so that
  // an image far larger than the canvas costs its codes, not its pixels.
  int64_t skip = 0;
  order.Begin();
  for (int k = 0; k <= lastUseful; ++k, order.Next()) {
    const int y = top + order.row;
    if (y < 0 || y >= canvasHeight) {
      skip += image.width;
      continue;
    }
    skip += skipBefore;
    if (skip && !lzw_.Skip(skip)) return GifStatus::kBroken;
    skip = 0;
    if (sink.Direct()) {
      uint8_t* dst = sink.Row(y) + visibleFrom;
      // Straight into the row. The decoder may leave up to 7 bytes of scratch
      // past the pixels it returns, so when the data ends within the row its
      // old pixels beyond the last one decoded are put back.
      for (int done = 0; done < visible;) {
        const int want = std::min(visible - done, int(sizeof line));
        std::memcpy(line, dst + done, size_t(want));
        const int got = lzw_.Read(dst + done, want);
        if (got < want) {
          std::memcpy(dst + done + got, line + got, size_t(want - got));
          return GifStatus::kBroken;
        }
        done += got;
      }
    } else {
      // Through a small buffer: transparent pixels keep what is there, and
      // colour numbers become what the canvas holds.
      for (int done = 0; done < visible;) {
        const int want = std::min(visible - done, int(sizeof line));
        const int got = lzw_.Read(line, want);
        sink.Put(y, visibleFrom + done, line, got);
        done += got;
        if (got < want) return GifStatus::kBroken;
      }
    }
    skip += skipAfter;
  }
  if (skip && !lzw_.Skip(skip)) return GifStatus::kBroken;
  return GifStatus::kOk;
}

std::string CodeSizeError(int minCodeSize) {
  return "the GIF image's LZW code size " + std::to_string(minCodeSize) + " cannot be decoded";
}

bool DecodeGif(ByteSource& source, Surface& surface, std::string& error) {
  BufferedReader reader(source);
  GifDecoder decoder(reader);
  GifScreen screen;
  GifStatus status = decoder.ReadScreen(screen);
  if (status == GifStatus::kNotGif) {
    error = "not a GIF file";
    return false;
  }
  if (status != GifStatus::kOk) {
    error = "the GIF header is cut short";
    return false;
  }
  GifImage image;
  status = decoder.ReadImageHeader(image);
  if (status != GifStatus::kOk) {
    error = "the GIF file holds no image";
    return false;
  }
  if (!DecodableCodeSize(image.minCodeSize)) {
    error = CodeSizeError(image.minCodeSize);
    return false;
  }
  int width = screen.width, height = screen.height;
  if (width == 0 || height == 0) {  // no logical screen: the image's own extent
    width = image.left + image.width;
    height = image.top + image.height;
  }
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxSurfacePixels) {
    error = "the GIF picture's size is out of range";
    return false;
  }
  surface = {};
  surface.width = width;
  surface.height = height;
  const uint8_t background = screen.hasGlobalTable ? screen.background : 0;
  // Where the screen shows through (outside the image, or its transparent
  // pixels), it has the global table's background colour. An image with a
  // table of its own that gives that number another colour is kept in RGB.
  const bool covers = image.left <= 0 && image.top <= 0 && image.left + image.width >= width &&
                      image.top + image.height >= height && image.transparent < 0;
  if (screen.hasGlobalTable && !covers &&
      (background >= image.palette.count || image.palette.colours[background] != screen.global.colours[background])) {
    const Rgb c = screen.global.colours[background];
    surface.rgb.resize(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < surface.rgb.size(); i += 3)
      surface.rgb[i] = c.r, surface.rgb[i + 1] = c.g, surface.rgb[i + 2] = c.b;
    decoder.DecodeImage(image, RgbCanvas{surface.rgb.data(), width, height, size_t(width) * 3});
    return true;
  }
  surface.pixels.assign(size_t(width) * size_t(height), background);
  surface.palette = image.palette;
  decoder.DecodeImage(image, surface.View());  // a cut-short image keeps what it held
  return true;
}

}  // namespace gfx
