// Plays the images of a GIF one after another onto a target, as browsers do:
// each image disposed of as its graphic control asks before the next is
// drawn (left, background, or the rectangle as it was before), transparent
// pixels left as they are, and the NETSCAPE2.0 loop count. Images are read
// and decoded one at a time; besides the target only the one rectangle of
// a disposal to the previous state is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gif_decoder.h"

namespace gfx {

// Rows of pixels of one or more bytes each.
struct Plane {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;  // bytes a row
  int bytesPerPixel = 1;
};

// What frames are drawn on.
class FrameTarget {
 public:
  virtual ~FrameTarget() = default;
  // The pixels the image will land on (it is clipped to them); the same
  // pixels for every image once the first has been drawn.
  virtual Plane Prepare(const GifImage& image) = 0;
  // Draws the image whose header was just read (its data comes next).
  virtual GifStatus Draw(GifDecoder& decoder, const GifImage& image) = 0;
  // The background colour's bytes (bytesPerPixel of them).
  virtual const uint8_t* Background() = 0;
  // Before the first image of another loop: the pixels as they were before
  // the first image was drawn.
  virtual void StartOver() = 0;
};

// Hundredths of a second an image stays: a delay of 0 or 1 plays as 10,
// the rule of the major browsers.
int PlayedDelay(int delay);

class GifAnimation {
 public:
  // The decoder has read the logical screen. Without loops the images play
  // once (for tools that count frames from the start of the file).
  GifAnimation(GifDecoder& decoder, FrameTarget& target, bool loops)
      : decoder_(decoder), target_(target), loops_(loops) {}

  // Reads the header of the next image (the first again when a loop begins);
  // false when nothing more plays: the last loop ended, an animation of one
  // image ended, or the file is damaged.
  bool Advance();
  // Disposes of the image drawn before and draws the one Advance read. An
  // image whose data is damaged keeps what was decoded and ends the play.
  void Draw();
  // The image drawn last.
  const GifImage& Drawn() const { return drawn_; }

 private:
  bool LoopAgain() const;
  void Dispose();
  // The drawn image's rectangle within the pixels.
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  static Rect Clip(const GifImage& image, const Plane& plane);
  // Row y of the pixels from the rectangle's left edge.
  uint8_t* RowAt(int y) const;

  GifDecoder& decoder_;
  FrameTarget& target_;
  const bool loops_;
  bool over_ = false;
  bool startOver_ = false;
  int passes_ = 0;  // loops played to the end
  int imagesInPass_ = 0;
  GifImage next_;
  GifImage drawn_;
  bool anyDrawn_ = false;
  Plane plane_;
  Rect drawnRect_;
  std::vector<uint8_t> saved_;  // drawnRect_ before drawn_ (disposal 3)
};

// Frame n (from 1) as browsers show it then: composited at the logical
// screen's size (the first image's extent without one) in the file's own
// colours, each image's table exact, the disposals before it applied; what
// was never drawn or was restored to the background has the background
// colour (black without a global table). False with a one-line reason.
bool DecodeGifFrame(ByteSource& source, int n, Surface& surface, std::string& error);

}  // namespace gfx
