#include "frontend/terminal/picture.h"

#include <chafa.h>

#include <algorithm>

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

PictureArea FitPicture(int terminalColumns, int terminalRows, int cellWidth, int cellHeight, bool keepLastRow) {
  const int rowsFree = std::max(1, terminalRows - (keepLastRow ? 1 : 0));
  const int columnsFree = std::max(1, terminalColumns);
  cellWidth = std::max(1, cellWidth);
  cellHeight = std::max(1, cellHeight);
  // In pixels: width : height = 4 : 3.
  const long maxW = long(columnsFree) * cellWidth, maxH = long(rowsFree) * cellHeight;
  long w = maxW, h = maxW * 3 / 4;
  if (h > maxH) h = maxH, w = maxH * 4 / 3;
  PictureArea area;
  area.columns = std::clamp(int((w + cellWidth / 2) / cellWidth), 1, columnsFree);
  area.rows = std::clamp(int((h + cellHeight / 2) / cellHeight), 1, rowsFree);
  area.left = (columnsFree - area.columns) / 2;
  area.top = (rowsFree - area.rows) / 2;
  return area;
}

struct PictureRenderer::ChafaState {
  ChafaTermInfo* info = nullptr;
  ChafaSymbolMap* symbols = nullptr;
};

namespace {

ChafaTermInfo* DetectWith(ChafaTermDb* db, std::initializer_list<const char*> vars) {
  std::vector<gchar*> env;
  for (const char* v : vars) env.push_back(const_cast<gchar*>(v));
  env.push_back(nullptr);
  return chafa_term_db_detect(db, env.data());
}

}  // namespace

PictureRenderer::PictureRenderer(char** env) : chafa_(new ChafaState) {
  ChafaTermDb* db = chafa_term_db_get_default();
  chafa_->info = chafa_term_db_detect(db, env);
  offers_.kitty = chafa_term_info_have_seq(chafa_->info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  offers_.sixel = chafa_term_info_have_seq(chafa_->info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  offers_.iterm = chafa_term_info_have_seq(chafa_->info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  // The sequences the terminal's entry lacks (direct colour, a protocol that
  // the terminal announced itself or that --graphics asks for) are taken from
  // terminals that have them.
  for (auto vars : {std::initializer_list<const char*>{"TERM=xterm-256color", "COLORTERM=truecolor"},
                    {"TERM=mlterm"}, {"TERM=xterm-kitty"}, {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}}) {
    ChafaTermInfo* extra = DetectWith(db, vars);
    chafa_term_info_supplement(chafa_->info, extra);
    chafa_term_info_unref(extra);
  }
  chafa_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(chafa_->symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                                CHAFA_SYMBOL_TAG_SPACE));
  chafa_symbol_map_remove_by_tags(chafa_->symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_INVERTED |
                                                                   CHAFA_SYMBOL_TAG_AMBIGUOUS));
}

PictureRenderer::~PictureRenderer() {
  chafa_symbol_map_unref(chafa_->symbols);
  chafa_term_info_unref(chafa_->info);
  delete chafa_;
}

std::string PictureRenderer::Render(PictureProtocol protocol, int colours, const uint8_t* rgb, int width,
                                    int height, const PictureArea& area, int cellWidth, int cellHeight) {
  if (width <= 0 || height <= 0 || !rgb) return {};
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, area.columns, area.rows);
  ChafaPixelMode mode = CHAFA_PIXEL_MODE_SYMBOLS;
  if (protocol == PictureProtocol::kKitty) mode = CHAFA_PIXEL_MODE_KITTY;
  if (protocol == PictureProtocol::kSixel) mode = CHAFA_PIXEL_MODE_SIXELS;
  if (protocol == PictureProtocol::kIterm) mode = CHAFA_PIXEL_MODE_ITERM2;
  chafa_canvas_config_set_pixel_mode(config, mode);
  if (mode != CHAFA_PIXEL_MODE_SYMBOLS) {
    chafa_canvas_config_set_cell_geometry(config, std::max(1, cellWidth), std::max(1, cellHeight));
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    // Sixel images have a palette of their own (256 colours): diffuse.
    if (mode == CHAFA_PIXEL_MODE_SIXELS) chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  } else {
    chafa_canvas_config_set_symbol_map(config, chafa_->symbols);
    ChafaCanvasMode canvasMode = CHAFA_CANVAS_MODE_TRUECOLOR;
    if (colours <= 8) canvasMode = CHAFA_CANVAS_MODE_INDEXED_8;
    else if (colours <= 16) canvasMode = CHAFA_CANVAS_MODE_INDEXED_16;
    else if (colours <= 256) canvasMode = CHAFA_CANVAS_MODE_INDEXED_256;
    chafa_canvas_config_set_canvas_mode(config, canvasMode);
    if (canvasMode != CHAFA_CANVAS_MODE_TRUECOLOR)
      chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_DIFFUSION);
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb, width, height, width * 3);
  GString* printed = chafa_canvas_print(canvas, chafa_->info);
  std::string out = FrameWriter::MoveTo(area.top, area.left);
  if (mode == CHAFA_PIXEL_MODE_SYMBOLS) {
    // One row a line: each line starts at the area's left edge.
    int row = area.top;
    for (gsize i = 0; i < printed->len; ++i) {
      if (printed->str[i] == '\n') out += FrameWriter::MoveTo(++row, area.left);
      else out += printed->str[i];
    }
  } else {
    out.append(printed->str, printed->len);
  }
  out += FrameWriter::ResetStyle();
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  return out;
}

}  // namespace frontend
