#include "frontend/terminal/picture.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "frontend/terminal/art_engine.h"
#include "frontend/terminal/base64.h"
#include "frontend/terminal/frame_writer.h"

namespace frontend {

PictureProtocol ChooseProtocol(const std::string& option, const TerminalOffers& offers) {
  if (option == "kitty") return PictureProtocol::kKitty;
  if (option == "sixel") return PictureProtocol::kSixel;
  if (option == "iterm") return PictureProtocol::kIterm;
  if (option == "symbols") return PictureProtocol::kSymbols;
  if (offers.kitty) return PictureProtocol::kKitty;
  if (offers.sixel) return PictureProtocol::kSixel;
  if (offers.iterm) return PictureProtocol::kIterm;
  return PictureProtocol::kSymbols;
}

PictureArea FitPicture(int terminalColumns, int terminalRows, int cellWidth, int cellHeight, bool keepLastRow,
                       PixelLimit limit) {
  const int rowsFree = std::max(1, terminalRows - (keepLastRow ? 1 : 0));
  const int columnsFree = std::max(1, terminalColumns);
  cellWidth = std::max(1, cellWidth);
  cellHeight = std::max(1, cellHeight);
  // Whole cells within the limit.
  const int columnsAllowed = limit.width > 0 ? std::clamp(limit.width / cellWidth, 1, columnsFree) : columnsFree;
  const int rowsAllowed = limit.height > 0 ? std::clamp(limit.height / cellHeight, 1, rowsFree) : rowsFree;
  // In pixels: width : height = 4 : 3.
  const long maxW = long(columnsAllowed) * cellWidth, maxH = long(rowsAllowed) * cellHeight;
  long w = maxW, h = maxW * 3 / 4;
  if (h > maxH) h = maxH, w = maxH * 4 / 3;
  PictureArea area;
  area.columns = std::clamp(int((w + cellWidth / 2) / cellWidth), 1, columnsAllowed);
  area.rows = std::clamp(int((h + cellHeight / 2) / cellHeight), 1, rowsAllowed);
  area.left = (columnsFree - area.columns) / 2;
  area.top = (rowsFree - area.rows) / 2;
  return area;
}

PictureBytes KittyPicture(const uint8_t* rgb, int width, int height, const PictureArea& area, int id) {
  PictureBytes out;
  if (!rgb || width <= 0 || height <= 0) return out;
  const size_t size = size_t(width) * size_t(height) * 3;
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);  // the fastest level
  if (!compressor) return out;
  std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, size));
  const size_t packedSize = libdeflate_zlib_compress(compressor, rgb, size, packed.data(), packed.size());
  libdeflate_free_compressor(compressor);
  if (packedSize == 0) return out;
  const std::string base64 = Base64(packed.data(), packedSize);
  const std::string_view data(base64);
  // Every chunk repeats q=2 (no answers), as kitty reads it from each one.
  constexpr size_t kChunk = 4096;
  out.bytes = FrameWriter::MoveTo(area.top, area.left);
  for (size_t at = 0; at < data.size(); at += kChunk) {
    const bool last = at + kChunk >= data.size();
    out.bytes += "\x1b_G";
    if (at == 0)
      out.bytes += (id > 0 ? "i=" + std::to_string(id) + "," : std::string()) +
                   "a=T,f=24,o=z,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                   ",c=" + std::to_string(area.columns) + ",r=" + std::to_string(area.rows) + ",C=1,";
    out.bytes += last ? "q=2,m=0;" : "q=2,m=1;";
    out.bytes += data.substr(at, kChunk);
    out.bytes += "\x1b\\";
  }
  // A chunk cut short is ended (ST), then the image with an empty last
  // chunk: kitty drops an image whose data does not decode.
  out.end = "\x1b\\\x1b_Gq=2,m=0;\x1b\\";
  return out;
}

std::string KittyDelete(int id) { return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\"; }

namespace {

// The SGR parameters of an art cell's colour; background adds 10.
void ArtColour(std::string& out, int colours, int32_t colour, bool background) {
  const int base = background ? 40 : 30;
  if (colour < 0 || colours <= 2) {  // no colour, or a terminal without colours
    out += std::to_string(base + 9);
  } else if (colours > 256) {
    out += std::to_string(base + 8) + ";2;" + std::to_string((colour >> 16) & 0xFF) + ";" +
           std::to_string((colour >> 8) & 0xFF) + ";" + std::to_string(colour & 0xFF);
  } else if (colours > 16) {
    out += std::to_string(base + 8) + ";5;" + std::to_string(colour);
  } else {
    out += std::to_string(colour < 8 ? base + colour : base + 60 + colour - 8);
  }
}

// A character as UTF-8 (a value past Unicode's as U+FFFD).
void AppendUtf8(std::string& out, uint32_t c) {
  if (c >= 0xD800 && (c < 0xE000 || c > 0x10FFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F)), out += char(0x80 | (c >> 6 & 0x3F)),
        out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string ArtChanges(const ArtFrame* before, const ArtFrame& after) {
  const PictureArea& a = after.area;
  const bool all = !before || before->colours != after.colours || before->area.left != a.left ||
                   before->area.top != a.top || before->area.columns != a.columns || before->area.rows != a.rows ||
                   before->cells.size() != after.cells.size();
  std::string out;
  int atRow = -1, atColumn = -1;
  bool fgKnown = false, bgKnown = false;  // fg and bg hold the terminal's colours
  int32_t fg = 0, bg = 0;
  for (int row = 0; row < a.rows; ++row)
    for (int column = 0; column < a.columns; ++column) {
      const size_t i = size_t(row) * size_t(a.columns) + size_t(column);
      if (i >= after.cells.size()) break;
      const ArtCell& cell = after.cells[i];
      if (!all && before->cells[i] == cell) continue;
      if (row != atRow || column != atColumn) out += FrameWriter::MoveTo(a.top + row, a.left + column);
      // A blank needs only its background.
      const bool fgNew = cell.character != ' ' && (!fgKnown || fg != cell.fg);
      const bool bgNew = !bgKnown || bg != cell.bg;
      if (fgNew || bgNew) {
        out += "\x1b[";
        if (fgNew) ArtColour(out, after.colours, cell.fg, false);
        if (fgNew && bgNew) out += ';';
        if (bgNew) ArtColour(out, after.colours, cell.bg, true);
        out += 'm';
        if (fgNew) fg = cell.fg, fgKnown = true;
        bg = cell.bg, bgKnown = true;
      }
      AppendUtf8(out, cell.character);
      atRow = row, atColumn = column + 1;
    }
  if (!out.empty()) out += FrameWriter::ResetStyle();
  return out;
}

PictureRenderer::PictureRenderer(char** env, bool ascii) : ascii_(ascii) {
  for (char** e = env; e && *e; ++e) env_.emplace_back(*e);
}

PictureRenderer::~PictureRenderer() = default;

ArtEngine* PictureRenderer::Engine() const {
  if (!engineTried_) {
    engineTried_ = true;
    std::vector<char*> env;
    for (const std::string& e : env_) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    std::string error;
    engine_ = MakeArtEngine(env.data(), ascii_, error);
    if (engine_) offers_ = engine_->Offers();
  }
  return engine_.get();
}

const TerminalOffers& PictureRenderer::Offers() const {
  Engine();
  return offers_;
}

namespace {

// An animation frame's pixels for each cell of its art: chafa's own cell,
// so that it takes the pixels as they are; scaled, its filter would mix in
// the pixels of the cells around.
constexpr int kFrameCellWidth = 8, kFrameCellHeight = 8;

}  // namespace

namespace {

// The nearest colour of the 256 (the 6 x 6 x 6 cube and the grey ramp;
// the 16 below are set by each terminal its own way).
int Nearest256(int r, int g, int b) {
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  auto value = [](int l) { return l == 0 ? 0 : 55 + 40 * l; };
  const int lr = level(r), lg = level(g), lb = level(b);
  auto distance = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  const int cube = distance(value(lr), value(lg), value(lb));
  const int grey = std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23), v = 8 + 10 * grey;
  return distance(v, v, v) < cube ? 232 + grey : 16 + 36 * lr + 6 * lg + lb;
}

// A cell of an animation's frame from its 8 x 8 pixels: the quadrant block
// (or blank) and the two colours that come closest, which is the best split
// of the four quadrants' mean colours into two (the spread of the pixels
// within each quadrant is the same whatever the split).
ArtCell QuadrantCell(const uint8_t* at, size_t stride, int colours) {
  static_assert(kFrameCellWidth == 8 && kFrameCellHeight == 8);
  int sum[4][3] = {};  // top left, top right, bottom left, bottom right
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = at + size_t(y) * stride;
    int* left = sum[(y / 4) * 2];
    int* right = sum[(y / 4) * 2 + 1];
    for (int x = 0; x < 4; ++x) left[0] += p[3 * x], left[1] += p[3 * x + 1], left[2] += p[3 * x + 2];
    for (int x = 4; x < 8; ++x) right[0] += p[3 * x], right[1] += p[3 * x + 1], right[2] += p[3 * x + 2];
  }
  // The quadrants in the foreground of each shape: the other eight shapes
  // are these with the colours swapped.
  static constexpr struct {
    unsigned quadrants;
    uint32_t character;
  } kShapes[] = {{0x0, ' '},    {0x1, 0x2598}, {0x2, 0x259D}, {0x4, 0x2596},
                 {0x8, 0x2597}, {0x3, 0x2580}, {0x5, 0x258C}, {0x9, 0x259A}};
  // The best split keeps the most of the sum of squares: each side's
  // share is its sum squared over its quadrants.
  int64_t best = -1;
  uint32_t bestCharacter = ' ';
  int fg[3] = {}, bg[3] = {}, nf = 0;
  for (const auto& shape : kShapes) {
    int f[3] = {}, b[3] = {}, n = 0;
    for (int i = 0; i < 4; ++i) {
      int* side = (shape.quadrants >> i) & 1 ? f : b;
      n += (shape.quadrants >> i) & 1;
      for (int c = 0; c < 3; ++c) side[c] += sum[i][c];
    }
    int64_t kept = 0;
    for (int c = 0; c < 3; ++c) {
      if (n) kept += int64_t(f[c]) * f[c] / n;
      kept += int64_t(b[c]) * b[c] / (4 - n);
    }
    if (kept > best) {
      best = kept, bestCharacter = shape.character, nf = n;
      std::copy(f, f + 3, fg), std::copy(b, b + 3, bg);
    }
  }
  auto colour = [&](const int* total, int quadrants) -> int32_t {
    const int n = quadrants * 16;
    const int r = (total[0] + n / 2) / n, g = (total[1] + n / 2) / n, b = (total[2] + n / 2) / n;
    return colours > 256 ? int32_t(r << 16 | g << 8 | b) : int32_t(Nearest256(r, g, b));
  };
  ArtCell cell;
  cell.character = bestCharacter;
  cell.bg = colour(bg, 4 - nf);
  cell.fg = nf ? colour(fg, nf) : cell.bg;
  // Both sides in one colour: a blank says the same.
  if (cell.fg == cell.bg) cell.character = ' ';
  return cell;
}

}  // namespace

void PictureRenderer::DrawFrameCells(int column, int row, int columns, int rows) {
  const int stride = art_.area.columns * kFrameCellWidth * 3;
  const uint8_t* from = scaled_.data() + size_t(row) * kFrameCellHeight * size_t(stride) +
                        size_t(column) * kFrameCellWidth * 3;
  ArtEngine* engine = Engine();
  if (!engine) return;  // the cells stay as they were
  ArtCanvas canvas;
  canvas.colours = art_.colours;
  canvas.rgb = from;
  canvas.width = columns * kFrameCellWidth, canvas.height = rows * kFrameCellHeight, canvas.rowStride = stride;
  canvas.columns = columns, canvas.rows = rows;
  canvas.frame = true;  // one thread: an animation asks for its frames' art again and again
  ArtCell* cells = art_.cells.data() + size_t(row) * size_t(art_.area.columns) + size_t(column);
  engine->Cells(canvas, cells, size_t(art_.area.columns));
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      ArtCell& cell = cells[size_t(y) * size_t(art_.area.columns) + size_t(x)];
      // A blank shows no foreground, whatever chafa left in it; a blank that
      // only differs there is not sent again.
      if (cell.character == ' ') cell.fg = cell.bg;
    }
}

const ArtFrame& PictureRenderer::FrameArt(int colours, const uint8_t* rgb, int width, int height,
                                          const PictureArea& area) {
  if (width <= 0 || height <= 0 || !rgb || area.columns <= 0 || area.rows <= 0) return art_;
  // The picture scaled (nearest pixel) to whole cells.
  const int sw = area.columns * kFrameCellWidth, sh = area.rows * kFrameCellHeight;
  next_.resize(size_t(sw) * size_t(sh) * 3);
  for (int y = 0; y < sh; ++y) {
    const uint8_t* src = rgb + size_t(int64_t(y) * height / sh) * size_t(width) * 3;
    uint8_t* dst = next_.data() + size_t(y) * size_t(sw) * 3;
    for (int x = 0; x < sw; ++x) std::memcpy(dst + 3 * x, src + size_t(int64_t(x) * width / sw) * 3, 3);
  }
  const bool same = art_.colours == colours && art_.area.left == area.left && art_.area.top == area.top &&
                    art_.area.columns == area.columns && art_.area.rows == area.rows && scaled_.size() == next_.size();
  if (!ascii_ && colours >= 256) {
    // Quadrant blocks, drawn here: each changed cell on its own.
    if (!same) {
      art_.area = area;
      art_.colours = colours;
      art_.cells.assign(size_t(area.columns) * size_t(area.rows), ArtCell{});
    }
    const size_t stride = size_t(sw) * 3, cellBytes = size_t(kFrameCellWidth) * 3;
    for (int r = 0; r < area.rows; ++r)
      for (int c = 0; c < area.columns; ++c) {
        const size_t at = size_t(r) * kFrameCellHeight * stride + size_t(c) * cellBytes;
        if (same) {
          bool changed = false;
          for (int y = 0; y < kFrameCellHeight && !changed; ++y)
            changed = std::memcmp(next_.data() + at + y * stride, scaled_.data() + at + y * stride, cellBytes) != 0;
          if (!changed) continue;
        }
        art_.cells[size_t(r) * size_t(area.columns) + size_t(c)] = QuadrantCell(next_.data() + at, stride, colours);
      }
    scaled_.swap(next_);
    return art_;
  }
  int c0 = 0, r0 = 0, c1 = area.columns, r1 = area.rows;  // the cells to draw again
  if (same) {
    c0 = area.columns, r0 = area.rows, c1 = r1 = 0;
    for (int y = 0; y < sh; ++y) {
      const size_t at = size_t(y) * size_t(sw) * 3;
      if (std::memcmp(next_.data() + at, scaled_.data() + at, size_t(sw) * 3) == 0) continue;
      r0 = std::min(r0, y / kFrameCellHeight), r1 = std::max(r1, y / kFrameCellHeight + 1);
      for (int x = 0; x < sw; ++x)
        if (std::memcmp(next_.data() + at + 3 * x, scaled_.data() + at + 3 * x, 3) != 0) {
          c0 = std::min(c0, x / kFrameCellWidth), c1 = std::max(c1, x / kFrameCellWidth + 1);
        }
    }
  } else {
    art_.area = area;
    art_.colours = colours;
    art_.cells.assign(size_t(area.columns) * size_t(area.rows), ArtCell{});
  }
  scaled_.swap(next_);
  if (c0 < c1 && r0 < r1) DrawFrameCells(c0, r0, c1 - c0, r1 - r0);
  return art_;
}

PictureBytes PictureRenderer::Render(const PictureRequest& request) {
  const PictureArea& area = request.area;
  if (request.width <= 0 || request.height <= 0 || !request.rgb) return {};
  if (request.protocol == PictureProtocol::kKitty)
    return KittyPicture(request.rgb, request.width, request.height, area);
  ArtEngine* engine = Engine();
  if (!engine) return {};
  ArtCanvas canvas;
  canvas.protocol = request.protocol;
  canvas.colours = request.colours;
  canvas.rgb = request.rgb;
  canvas.width = request.width, canvas.height = request.height;
  canvas.rowStride = request.rowStride > 0 ? request.rowStride : request.width * 3;
  canvas.columns = area.columns, canvas.rows = area.rows;
  canvas.cellWidth = request.cellWidth, canvas.cellHeight = request.cellHeight;
  canvas.frame = request.frame;  // an animation's frames in one thread, as their art
  const std::string printed = engine->Print(canvas);
  const bool symbols = request.protocol == PictureProtocol::kSymbols;
  PictureBytes out;
  out.bytes = FrameWriter::MoveTo(area.top, area.left);
  const std::string_view text(printed);
  if (symbols) {
    // One row a line: each line starts at the area's left edge.
    int row = area.top;
    for (char c : text) {
      if (c == '\n') out.bytes += FrameWriter::MoveTo(++row, area.left);
      else out.bytes += c;
    }
  } else {
    out.bytes += text;
  }
  out.bytes += FrameWriter::ResetStyle();
  // ST ends a sixel or iTerm2 image wherever it stopped; an Esc also ends a
  // control sequence cut short in character art.
  out.end = (symbols ? "" : "\x1b\\") + FrameWriter::ResetStyle();
  return out;
}

}  // namespace frontend
