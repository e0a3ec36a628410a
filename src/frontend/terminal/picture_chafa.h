// What draws sixel and iTerm2 pictures and character art: chafa, in
// picture_chafa.cpp. The program reaches it through a module of its own, so
// that chafa and GLib are loaded only once a picture needs them.
#pragma once

#include <memory>

#include "frontend/terminal/picture.h"

namespace frontend {

class PictureEngine {
 public:
  virtual ~PictureEngine() = default;
  virtual const TerminalOffers& Offers() const = 0;
  // As PictureRenderer's, for every protocol but kitty.
  virtual PictureBytes Render(PictureProtocol protocol, int colours, const uint8_t* rgb, int width, int height,
                              const PictureArea& area, int cellWidth, int cellHeight, bool frame) = 0;
  virtual const ArtFrame& FrameArt(int colours, const uint8_t* rgb, int width, int height,
                                   const PictureArea& area) = 0;
};

// The engine for the terminal of env (see PictureRenderer).
std::unique_ptr<PictureEngine> MakeChafaPictures(char** env, bool ascii);

}  // namespace frontend
