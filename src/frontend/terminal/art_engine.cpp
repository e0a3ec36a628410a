#include "frontend/terminal/art_engine.h"

#include <chafa.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace frontend {
namespace {

// A chafa or GLib object released by its own function when it goes.
template <typename T, auto kRelease>
struct Releaser {
  void operator()(T* p) const { kRelease(p); }
};
template <typename T, auto kRelease>
using Owned = std::unique_ptr<T, Releaser<T, kRelease>>;

void FreeGString(GString* s) { g_string_free(s, TRUE); }
using TermInfoPtr = Owned<ChafaTermInfo, chafa_term_info_unref>;
using CanvasPtr = Owned<ChafaCanvas, chafa_canvas_unref>;

TermInfoPtr DetectWith(ChafaTermDb* db, std::initializer_list<const char*> vars) {
  std::vector<gchar*> env;
  for (const char* v : vars) env.push_back(const_cast<gchar*>(v));
  env.push_back(nullptr);
  return TermInfoPtr(chafa_term_db_detect(db, env.data()));
}

class ChafaEngine final : public ArtEngine {
 public:
  ChafaEngine(char** env, bool ascii) {
    ChafaTermDb* db = chafa_term_db_get_default();
    info_.reset(chafa_term_db_detect(db, env));
    ChafaTermInfo* info = info_.get();
    offers_.kitty = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
    offers_.sixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
    offers_.iterm = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
    // The sequences the terminal's entry lacks (direct colour, a protocol that
    // the terminal announced itself or that --graphics asks for) are taken from
    // terminals that have them.
    for (auto vars : {std::initializer_list<const char*>{"TERM=xterm-256color", "COLORTERM=truecolor"},
                      {"TERM=mlterm"},
                      {"TERM=xterm-kitty"},
                      {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}})
      chafa_term_info_supplement(info, DetectWith(db, vars).get());
    symbols_.reset(chafa_symbol_map_new());
    ChafaSymbolMap* symbols = symbols_.get();
    if (ascii) {
      chafa_symbol_map_add_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_ASCII));
    } else {
      chafa_symbol_map_add_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                            CHAFA_SYMBOL_TAG_SPACE));
      chafa_symbol_map_remove_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_INVERTED |
                                                               CHAFA_SYMBOL_TAG_AMBIGUOUS));
    }
  }

  TerminalOffers Offers() const override { return offers_; }

  std::string Print(const ArtCanvas& c) override {
    const CanvasPtr canvas = Make(c);
    const Owned<GString, FreeGString> printed(chafa_canvas_print(canvas.get(), info_.get()));
    return std::string(printed->str, printed->len);
  }

  void Cells(const ArtCanvas& c, ArtCell* cells, size_t cellStride) override {
    const CanvasPtr canvas = Make(c);
    for (int y = 0; y < c.rows; ++y)
      for (int x = 0; x < c.columns; ++x) {
        ArtCell& cell = cells[size_t(y) * cellStride + size_t(x)];
        cell.character = chafa_canvas_get_char_at(canvas.get(), x, y);
        gint fg = -1, bg = -1;
        chafa_canvas_get_raw_colors_at(canvas.get(), x, y, &fg, &bg);
        cell.fg = fg, cell.bg = bg;
      }
  }

 private:
  // An animation's frame is drawn in one thread: it is asked for again and
  // again, and chafa's threads cost more CPU than they save on a few cells.
  CanvasPtr Make(const ArtCanvas& c) {
    if (c.frame) chafa_set_n_threads(1);
    CanvasPtr canvas = MakeCanvas(c);
    if (c.frame) chafa_set_n_threads(-1);
    return canvas;
  }

  CanvasPtr MakeCanvas(const ArtCanvas& c) {
    const Owned<ChafaCanvasConfig, chafa_canvas_config_unref> config(chafa_canvas_config_new());
    chafa_canvas_config_set_geometry(config.get(), c.columns, c.rows);
    ChafaPixelMode mode = CHAFA_PIXEL_MODE_SYMBOLS;
    if (c.protocol == PictureProtocol::kSixel) mode = CHAFA_PIXEL_MODE_SIXELS;
    if (c.protocol == PictureProtocol::kIterm) mode = CHAFA_PIXEL_MODE_ITERM2;
    chafa_canvas_config_set_pixel_mode(config.get(), mode);
    if (mode != CHAFA_PIXEL_MODE_SYMBOLS) {
      chafa_canvas_config_set_cell_geometry(config.get(), std::max(1, c.cellWidth), std::max(1, c.cellHeight));
      chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
      // Sixel images have a palette of their own (256 colours): diffuse. Not an
      // animation's frames: they show for a moment, and undithered they cost a
      // third of the time and a fifth of the bytes.
      if (mode == CHAFA_PIXEL_MODE_SIXELS)
        chafa_canvas_config_set_dither_mode(config.get(),
                                            c.frame ? CHAFA_DITHER_MODE_NONE : CHAFA_DITHER_MODE_DIFFUSION);
    } else {
      chafa_canvas_config_set_symbol_map(config.get(), symbols_.get());
      ChafaCanvasMode canvasMode = CHAFA_CANVAS_MODE_TRUECOLOR;
      if (c.colours <= 2) canvasMode = CHAFA_CANVAS_MODE_FGBG;  // a terminal without colours
      else if (c.colours <= 8) canvasMode = CHAFA_CANVAS_MODE_INDEXED_8;
      else if (c.colours <= 16) canvasMode = CHAFA_CANVAS_MODE_INDEXED_16;
      else if (c.colours <= 256) canvasMode = CHAFA_CANVAS_MODE_INDEXED_256;
      chafa_canvas_config_set_canvas_mode(config.get(), canvasMode);
      // Frames: no contrast stretch over the pixels drawn, which would make a
      // cell's colours depend on the rest of them.
      if (c.frame) chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
      // Frames undithered: a dither pattern would make a cell's art depend on
      // where the cells drawn again start.
      if (canvasMode != CHAFA_CANVAS_MODE_TRUECOLOR && canvasMode != CHAFA_CANVAS_MODE_FGBG)
        chafa_canvas_config_set_dither_mode(config.get(),
                                            c.frame ? CHAFA_DITHER_MODE_NONE : CHAFA_DITHER_MODE_DIFFUSION);
    }
    CanvasPtr canvas(chafa_canvas_new(config.get()));
    chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGB8, c.rgb, c.width, c.height, c.rowStride);
    return canvas;
  }

  TermInfoPtr info_;
  Owned<ChafaSymbolMap, chafa_symbol_map_unref> symbols_;
  TerminalOffers offers_;
};

}  // namespace

std::unique_ptr<ArtEngine> MakeArtEngine(char** env, bool ascii, std::string&) {
  return std::make_unique<ChafaEngine>(env, ascii);
}

}  // namespace frontend
