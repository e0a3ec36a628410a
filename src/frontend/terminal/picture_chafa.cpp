#include "frontend/terminal/picture_chafa.h"

#include <chafa.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "frontend/terminal/frame_writer.h"

namespace frontend {
namespace {

// A chafa or GLib object released by its own function when it goes.
template <typename T, auto Release>
struct Releaser {
  void operator()(T* p) const { Release(p); }
};
template <typename T, auto Release>
using Owned = std::unique_ptr<T, Releaser<T, Release>>;

void FreeGString(GString* s) { g_string_free(s, TRUE); }
using TermInfoPtr = Owned<ChafaTermInfo, chafa_term_info_unref>;

}  // namespace

// Sixel and iTerm2 images and character art through chafa.
class ChafaPictures final : public PictureEngine {
 public:
  ChafaPictures(char** env, bool ascii);
  ~ChafaPictures() override;

  const TerminalOffers& Offers() const override { return offers_; }
  PictureBytes Render(PictureProtocol protocol, int colours, const uint8_t* rgb, int width, int height,
                      const PictureArea& area, int cellWidth, int cellHeight, bool frame) override;
  const ArtFrame& FrameArt(int colours, const uint8_t* rgb, int width, int height, const PictureArea& area) override;

 private:
  struct CanvasRelease {
    void operator()(ChafaCanvas* canvas) const;
  };
  using Canvas = std::unique_ptr<ChafaCanvas, CanvasRelease>;
  // frame: an animation's frame (art in ordered dithering, sixels undithered).
  Canvas MakeCanvas(PictureProtocol protocol, int colours, const uint8_t* rgb, int width, int height,
                    int rowStride, int columns, int rows, int cellWidth, int cellHeight, bool frame = false);
  // Draws the cells [column, column + columns) x [row, row + rows) of the
  // scaled frame into art_.
  void DrawFrameCells(int column, int row, int columns, int rows);
  struct ChafaState;
  std::unique_ptr<ChafaState> chafa_;
  ArtFrame art_;                  // the last frame's art
  std::vector<uint8_t> scaled_;   // that frame scaled to whole cells
  std::vector<uint8_t> next_;
  TerminalOffers offers_;
};

struct ChafaPictures::ChafaState {
  Owned<ChafaTermInfo, chafa_term_info_unref> info;
  // Made for the first character-art picture: chafa's first symbol map
  // builds its tables of every symbol, most of a millisecond, which the
  // program's start-up would otherwise wait for.
  bool ascii = false;
  std::once_flag symbolsMade;
  Owned<ChafaSymbolMap, chafa_symbol_map_unref> symbols;

  ChafaSymbolMap* Symbols() {
    std::call_once(symbolsMade, [this] {
      symbols.reset(chafa_symbol_map_new());
      if (ascii) {
        chafa_symbol_map_add_by_tags(symbols.get(), ChafaSymbolTags(CHAFA_SYMBOL_TAG_ASCII));
      } else {
        chafa_symbol_map_add_by_tags(symbols.get(), ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                                    CHAFA_SYMBOL_TAG_SPACE));
        chafa_symbol_map_remove_by_tags(symbols.get(), ChafaSymbolTags(CHAFA_SYMBOL_TAG_WIDE |
                                                                       CHAFA_SYMBOL_TAG_INVERTED |
                                                                       CHAFA_SYMBOL_TAG_AMBIGUOUS));
      }
    });
    return symbols.get();
  }
};

namespace {

TermInfoPtr DetectWith(ChafaTermDb* db, std::initializer_list<const char*> vars) {
  std::vector<gchar*> env;
  for (const char* v : vars) env.push_back(const_cast<gchar*>(v));
  env.push_back(nullptr);
  return TermInfoPtr(chafa_term_db_detect(db, env.data()));
}

}  // namespace

ChafaPictures::ChafaPictures(char** env, bool ascii) : chafa_(std::make_unique<ChafaState>()) {
  ChafaTermDb* db = chafa_term_db_get_default();
  chafa_->info.reset(chafa_term_db_detect(db, env));
  ChafaTermInfo* info = chafa_->info.get();
  offers_.kitty = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  offers_.sixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  offers_.iterm = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  // The sequences the terminal's entry lacks (direct colour, a protocol that
  // the terminal announced itself or that --graphics asks for) are taken from
  // terminals that have them.
  for (auto vars : {std::initializer_list<const char*>{"TERM=xterm-256color", "COLORTERM=truecolor"},
                    {"TERM=mlterm"}, {"TERM=xterm-kitty"}, {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}})
    chafa_term_info_supplement(info, DetectWith(db, vars).get());
  chafa_->ascii = ascii;
}

ChafaPictures::~ChafaPictures() = default;

void ChafaPictures::CanvasRelease::operator()(ChafaCanvas* canvas) const { chafa_canvas_unref(canvas); }

ChafaPictures::Canvas ChafaPictures::MakeCanvas(PictureProtocol protocol, int colours, const uint8_t* rgb,
                                                    int width, int height, int rowStride, int columns, int rows,
                                                    int cellWidth, int cellHeight, bool frame) {
  const Owned<ChafaCanvasConfig, chafa_canvas_config_unref> config(chafa_canvas_config_new());
  chafa_canvas_config_set_geometry(config.get(), columns, rows);
  ChafaPixelMode mode = CHAFA_PIXEL_MODE_SYMBOLS;
  if (protocol == PictureProtocol::kSixel) mode = CHAFA_PIXEL_MODE_SIXELS;
  if (protocol == PictureProtocol::kIterm) mode = CHAFA_PIXEL_MODE_ITERM2;
  chafa_canvas_config_set_pixel_mode(config.get(), mode);
  if (mode != CHAFA_PIXEL_MODE_SYMBOLS) {
    chafa_canvas_config_set_cell_geometry(config.get(), std::max(1, cellWidth), std::max(1, cellHeight));
    chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
    // Sixel images have a palette of their own (256 colours): diffuse. Not an
    // animation's frames: they show for a moment, and undithered they cost a
    // third of the time and a fifth of the bytes.
    if (mode == CHAFA_PIXEL_MODE_SIXELS)
      chafa_canvas_config_set_dither_mode(config.get(), frame ? CHAFA_DITHER_MODE_NONE : CHAFA_DITHER_MODE_DIFFUSION);
  } else {
    chafa_canvas_config_set_symbol_map(config.get(), chafa_->Symbols());
    ChafaCanvasMode canvasMode = CHAFA_CANVAS_MODE_TRUECOLOR;
    if (colours <= 2) canvasMode = CHAFA_CANVAS_MODE_FGBG;  // a terminal without colours
    else if (colours <= 8) canvasMode = CHAFA_CANVAS_MODE_INDEXED_8;
    else if (colours <= 16) canvasMode = CHAFA_CANVAS_MODE_INDEXED_16;
    else if (colours <= 256) canvasMode = CHAFA_CANVAS_MODE_INDEXED_256;
    chafa_canvas_config_set_canvas_mode(config.get(), canvasMode);
    if (canvasMode != CHAFA_CANVAS_MODE_TRUECOLOR && canvasMode != CHAFA_CANVAS_MODE_FGBG)
      chafa_canvas_config_set_dither_mode(config.get(), frame ? CHAFA_DITHER_MODE_ORDERED : CHAFA_DITHER_MODE_DIFFUSION);
  }
  Canvas canvas(chafa_canvas_new(config.get()));
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGB8, rgb, width, height, rowStride);
  return canvas;
}

namespace {

// An animation frame's pixels for each cell of its art.
constexpr int kFrameCellWidth = 4, kFrameCellHeight = 8;

}  // namespace

void ChafaPictures::DrawFrameCells(int column, int row, int columns, int rows) {
  const int stride = art_.area.columns * kFrameCellWidth * 3;
  const uint8_t* from = scaled_.data() + size_t(row) * kFrameCellHeight * size_t(stride) +
                        size_t(column) * kFrameCellWidth * 3;
  // One thread: an animation asks for its frames' art again and again, and
  // chafa's threads cost more CPU than they save on a few cells.
  chafa_set_n_threads(1);
  const Canvas canvas = MakeCanvas(PictureProtocol::kSymbols, art_.colours, from, columns * kFrameCellWidth,
                                   rows * kFrameCellHeight, stride, columns, rows, 0, 0, true);
  chafa_set_n_threads(-1);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      ArtCell& cell = art_.cells[size_t(row + y) * size_t(art_.area.columns) + size_t(column + x)];
      cell.character = chafa_canvas_get_char_at(canvas.get(), x, y);
      gint fg = -1, bg = -1;
      chafa_canvas_get_raw_colors_at(canvas.get(), x, y, &fg, &bg);
      cell.fg = fg, cell.bg = bg;
    }
}

const ArtFrame& ChafaPictures::FrameArt(int colours, const uint8_t* rgb, int width, int height,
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

PictureBytes ChafaPictures::Render(PictureProtocol protocol, int colours, const uint8_t* rgb, int width,
                                     int height, const PictureArea& area, int cellWidth, int cellHeight, bool frame) {
  if (width <= 0 || height <= 0 || !rgb) return {};
  // An animation's frames in one thread, as their art (below).
  if (frame) chafa_set_n_threads(1);
  const Canvas canvas = MakeCanvas(protocol, colours, rgb, width, height, width * 3, area.columns, area.rows,
                                   cellWidth, cellHeight, frame);
  if (frame) chafa_set_n_threads(-1);
  const bool symbols = protocol == PictureProtocol::kSymbols;
  const Owned<GString, FreeGString> printed(chafa_canvas_print(canvas.get(), chafa_->info.get()));
  PictureBytes out;
  out.bytes = FrameWriter::MoveTo(area.top, area.left);
  const std::string_view text(printed->str, printed->len);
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

std::unique_ptr<PictureEngine> MakeChafaPictures(char** env, bool ascii) {
  return std::make_unique<ChafaPictures>(env, ascii);
}

}  // namespace frontend
