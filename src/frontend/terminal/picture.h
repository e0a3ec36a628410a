// Pictures in the terminal: kitty images compressed from the page's own
// pixels, character-cell art through libchafa (an animation's frames in
// quadrant blocks of their own), and sixel and iTerm2 images through
// libchafa where the page's own encoders (sixel.h, iterm.h) are not used.
// chafa is reached through art_engine.h, made the first time it is needed.
// A picture comes as bytes and the bytes that end its sequence wherever
// writing stopped, so that a host can write it in pieces, look at its input
// between them and end the picture early.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace frontend {

enum class PictureProtocol { kSymbols, kKitty, kSixel, kIterm };

// What the terminal offers, from its description (environment) and its answers.
struct TerminalOffers {
  bool kitty = false;
  bool sixel = false;
  bool iterm = false;
};

// --graphics auto|kitty|sixel|iterm|symbols: auto takes kitty, then sixel,
// then iTerm2, then character art.
PictureProtocol ChooseProtocol(const std::string& option, const TerminalOffers& offers);

// Where a picture stands: terminal cells, 0-based.
struct PictureArea {
  int left = 0;
  int top = 0;
  int columns = 1;
  int rows = 1;
};

// The largest image in pixels the picture may have; 0: no limit.
struct PixelLimit {
  int width = 0;
  int height = 0;
};
// What xterm takes when it does not say (its maxGraphicSize default).
inline constexpr PixelLimit kDefaultSixelLimit{1000, 1000};

// The largest area of the 4:3 shape of a PC monitor that fits the terminal
// with cells of that pixel size, and whose pixels stay within the limit; a
// sixel image keeps the last row free, as the terminal scrolls when a sixel
// image reaches it.
PictureArea FitPicture(int terminalColumns, int terminalRows, int cellWidth, int cellHeight, bool keepLastRow,
                       PixelLimit limit = {});

// The bytes of a picture in the order they go out.
struct PictureBytes {
  std::string bytes;
  std::string end;  // ends the picture's sequence cleanly after any byte of it
};

// A kitty image of the RGB pixels at their own size (the terminal scales
// it into the area), zlib-compressed, in chunks of 4096 base64 bytes. With an
// id > 0 the image carries it, so that it can be deleted by it.
PictureBytes KittyPicture(const uint8_t* rgb, int width, int height, const PictureArea& area, int id = 0);
// Deletes the kitty image of that id with its data.
std::string KittyDelete(int id);

// Character art as cells, so that an animation's frames send only the cells
// that changed. Colours as chafa holds them for the art's colours: packed
// RGB with 16777216 colours, else a palette index.
struct ArtCell {
  uint32_t character = ' ';
  int32_t fg = -1, bg = -1;
  bool operator==(const ArtCell&) const = default;
};
struct ArtFrame {
  PictureArea area;
  int colours = 0;
  std::vector<ArtCell> cells;  // area.columns * area.rows, row by row
};
// The bytes that turn the art `before` on the screen into `after`: only the
// cells that changed, or all of them when before is null or has another
// area or colours.
std::string ArtChanges(const ArtFrame* before, const ArtFrame& after);

class ArtEngine;  // art_engine.h

// A picture for PictureRenderer: RGB pixels (3 bytes a pixel) and how they
// are drawn.
struct PictureRequest {
  PictureProtocol protocol = PictureProtocol::kSymbols;
  int colours = 16777216;  // for character art: 16777216, 256, 16 or 8
  const uint8_t* rgb = nullptr;
  int width = 0, height = 0;
  int rowStride = 0;                  // bytes from a row to the next; 0: width * 3
  PictureArea area;                   // the cells it is drawn into
  int cellWidth = 0, cellHeight = 0;  // a cell's pixels
  bool frame = false;                 // an animation's frame (sixels undithered, one thread)
};

class PictureRenderer {
 public:
  // env: the environment (NULL-terminated), read by chafa's terminal
  // database. ascii: character art from ASCII characters only (a terminal
  // whose character set is not UTF-8).
  explicit PictureRenderer(char** env, bool ascii = false);
  ~PictureRenderer();
  PictureRenderer(const PictureRenderer&) = delete;
  PictureRenderer& operator=(const PictureRenderer&) = delete;

  // What the terminal database says of the terminal.
  const TerminalOffers& Offers() const;

  // The bytes that draw the picture into its area.
  PictureBytes Render(const PictureRequest& request);
  // The character art of an animation's frame (RGB, 3 bytes a pixel) as
  // cells. Only the cells whose pixels changed since the last frame are
  // drawn again (all of them when the area or colours changed): each cell
  // stands for the same 8 x 8 block of the picture scaled to whole cells,
  // and its art depends on those pixels alone, so the art of any run of
  // frames is that of the last frame drawn whole. In 256 colours or more the
  // cells are quadrant blocks chosen here (a fraction of chafa's cost per
  // cell, and frames are due ten times a second); else chafa draws them,
  // unscaled, undithered and without a contrast stretch.
  const ArtFrame& FrameArt(int colours, const uint8_t* rgb, int width, int height, const PictureArea& area);

 private:
  // chafa, made the first time it is asked for; nullptr when it cannot be had.
  ArtEngine* Engine() const;
  // Draws the cells [column, column + columns) x [row, row + rows) of the
  // scaled frame into art_.
  void DrawFrameCells(int column, int row, int columns, int rows);
  std::vector<std::string> env_;  // the environment, for the terminal database
  mutable std::unique_ptr<ArtEngine> engine_;
  mutable bool engineTried_ = false;
  mutable TerminalOffers offers_;
  ArtFrame art_;                 // the last frame's art
  std::vector<uint8_t> scaled_;  // that frame scaled to whole cells
  std::vector<uint8_t> next_;
  bool ascii_;
};

}  // namespace frontend
