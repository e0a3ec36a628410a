// Pictures in the terminal through libchafa: kitty, sixel or iTerm2 images
// where the terminal has them, character-cell art elsewhere.
#pragma once

#include <cstdint>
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

// The largest area of the 4:3 shape of a PC monitor that fits the terminal
// with cells of that pixel size; a sixel image keeps the last row free, as
// the terminal scrolls when a sixel image reaches it.
PictureArea FitPicture(int terminalColumns, int terminalRows, int cellWidth, int cellHeight, bool keepLastRow);

class PictureRenderer {
 public:
  // env: the environment (NULL-terminated), read by chafa's terminal database.
  explicit PictureRenderer(char** env);
  ~PictureRenderer();
  PictureRenderer(const PictureRenderer&) = delete;
  PictureRenderer& operator=(const PictureRenderer&) = delete;

  // What the terminal database says of the terminal.
  const TerminalOffers& Offers() const { return offers_; }

  // The bytes that draw an RGB picture (3 bytes a pixel) into the area.
  // colours: 16777216, 256, 16 or 8, for character art.
  std::string Render(PictureProtocol protocol, int colours, const uint8_t* rgb, int width, int height,
                     const PictureArea& area, int cellWidth, int cellHeight);

 private:
  struct ChafaState;
  ChafaState* chafa_;
  TerminalOffers offers_;
};

}  // namespace frontend
