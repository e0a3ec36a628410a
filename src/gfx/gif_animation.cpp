/*
 * Plays a GIF's images in turn onto a target's pixels, undoing each as its disposal asks before
 * the next is drawn. Advance reads the next image's header into next_ and Draw paints it, so a
 * Draw belongs after an Advance that returned true. When the images run out, Advance rewinds if
 * LoopAgain allows it. DecodeGifFrame takes the same path into memory and plays images 1 to n,
 * because a frame can build on those before it.
 */
#include "gfx/gif_animation.h"

#include <algorithm>
#include <cstring>

namespace gfx {
namespace {

constexpr int kDisposeToBackground = 2;
constexpr int kDisposeToPrevious = 3;
constexpr int kShortestDelay = 10;

// The frames in RGB at the logical screen's size, made at the first image.
class RgbTarget : public FrameTarget {
 public:
  RgbTarget(const GifScreen& screen, Surface& surface) : screen_(screen), surface_(surface) {
    if (screen.hasGlobalTable) {
      const Rgb c = screen.global.colours[screen.background];
      background_[0] = c.r, background_[1] = c.g, background_[2] = c.b;
    }
  }
  bool TooLarge() const { return tooLarge_; }

  Plane Prepare(const GifImage& image) override {
    // Sized and filled only once: later images are drawn over the same pixels, which is how frames
    // build up.
    if (!made_) {
      made_ = true;
      int width = screen_.width, height = screen_.height;
      // Without a logical screen size the first image's far edges serve: left 10 and width 100
      // give 110.
      if (width == 0 || height == 0) width = image.left + image.width, height = image.top + image.height;
      // When this is true the surface stays empty, so Clip finds no pixels to save or restore.
      tooLarge_ = width <= 0 || height <= 0 || int64_t(width) * height > kMaxSurfacePixels;
      surface_ = {};
      if (!tooLarge_) {
        surface_.width = width, surface_.height = height;
        surface_.rgb.resize(size_t(width) * size_t(height) * 3);
        for (size_t i = 0; i < surface_.rgb.size(); i += 3) std::memcpy(&surface_.rgb[i], background_, 3);
      }
    }
    return {surface_.rgb.data(), surface_.width, surface_.height, size_t(surface_.width) * 3, 3};
  }
  GifStatus Draw(GifDecoder& decoder, const GifImage& image) override {
    return decoder.DecodeImage(image, RgbCanvas{surface_.rgb.data(), surface_.width, surface_.height,
                                                size_t(surface_.width) * 3});
  }
  const uint8_t* Background() override { return background_; }
  void StartOver() override {}

 private:
  const GifScreen& screen_;
  Surface& surface_;
  uint8_t background_[3] = {0, 0, 0};
  bool made_ = false;
  bool tooLarge_ = false;
};

}  // namespace

// Delays of 0 and 1 hundredths of a second become 10; 2 and above are kept.
int PlayedDelay(int delay) { return delay <= 1 ? kShortestDelay : delay; }

bool GifAnimation::LoopAgain() const {
  // An image alone is a still picture, whatever its loop count says.
  if (!loops_ || imagesInPass_ < 2) return false;
  const int count = decoder_.LoopCount();
  if (count < 0) return false;
  return count == 0 || passes_ < count;  // n loops: the first play and n more
}

bool GifAnimation::Advance() {
  if (over_) return false;
  GifStatus status = decoder_.ReadImageHeader(next_);
  // Only a clean end of the images loops; a broken header ends the play.
  if (status == GifStatus::kNoImage && LoopAgain()) {
    ++passes_;
    imagesInPass_ = 0;
    startOver_ = true;
    status = decoder_.Rewind() ? decoder_.ReadImageHeader(next_) : GifStatus::kBroken;
  }
  over_ = status != GifStatus::kOk;
  return !over_;
}

GifAnimation::Rect GifAnimation::Clip(const GifImage& image, const Plane& plane) {
  Rect r;
  r.x = std::clamp(image.left, 0, plane.width);
  r.y = std::clamp(image.top, 0, plane.height);
  // The far edge is clamped before subtracting: left 90 and width 20 on a plane 100 wide give x
  // 90, width 10.
  r.width = std::clamp(image.left + image.width, 0, plane.width) - r.x;
  r.height = std::clamp(image.top + image.height, 0, plane.height) - r.y;
  // No pixels on the page (an image of no width or height, or one wholly off
  // it): no rows either, so nothing is saved, copied or restored.
  if (r.width == 0 || r.height == 0) r.width = r.height = 0;
  return r;
}

uint8_t* GifAnimation::RowAt(int y) const {
  return plane_.pixels + size_t(y) * plane_.stride + size_t(drawnRect_.x) * size_t(plane_.bytesPerPixel);
}

// Works from plane_, drawnRect_ and drawn_ of the last image, so it must run before Draw replaces
// them. Other disposal values leave the pixels as drawn.
void GifAnimation::Dispose() {
  if (!anyDrawn_) return;
  const size_t pixel = size_t(plane_.bytesPerPixel);
  const size_t rowBytes = size_t(drawnRect_.width) * pixel;
  for (int y = 0; y < drawnRect_.height; ++y) {
    uint8_t* row = RowAt(drawnRect_.y + y);
    if (drawn_.disposal == kDisposeToPrevious) {
      std::memcpy(row, saved_.data() + size_t(y) * rowBytes, rowBytes);
    } else if (drawn_.disposal == kDisposeToBackground) {
      const uint8_t* colour = target_.Background();
      for (size_t i = 0; i < rowBytes; i += pixel) std::memcpy(row + i, colour, pixel);
    }
  }
}

void GifAnimation::Draw() {
  if (startOver_) {
    target_.StartOver();
    startOver_ = false;
  } else {
    Dispose();
  }
  plane_ = target_.Prepare(next_);
  drawnRect_ = Clip(next_, plane_);
  // Saved before decoding overwrites it, in rows packed without the plane's stride, as Dispose
  // reads them back.
  if (next_.disposal == kDisposeToPrevious) {
    const size_t rowBytes = size_t(drawnRect_.width) * size_t(plane_.bytesPerPixel);
    saved_.resize(rowBytes * size_t(drawnRect_.height));
    for (int y = 0; y < drawnRect_.height; ++y)
      std::memcpy(saved_.data() + size_t(y) * rowBytes, RowAt(drawnRect_.y + y), rowBytes);
  }
  const GifStatus status = target_.Draw(decoder_, next_);
  // A broken image makes the next Advance return false, but still counts as drawn.
  over_ = over_ || status == GifStatus::kBroken;
  drawn_ = next_;
  anyDrawn_ = true;
  ++imagesInPass_;
}

bool DecodeGifFrame(ByteSource& source, int n, Surface& surface, std::string& error) {
  BufferedReader reader(source);
  GifDecoder decoder(reader);
  GifScreen screen;
  const GifStatus status = decoder.ReadScreen(screen);
  if (status != GifStatus::kOk) {
    error = status == GifStatus::kNotGif ? "not a GIF file" : "the GIF header is cut short";
    return false;
  }
  RgbTarget target(screen, surface);
  GifAnimation animation(decoder, target, false);
  for (int i = 1; i <= n; ++i) {
    if (!animation.Advance()) {
      // With n = 5 and three images, Advance fails at i = 4 and the message says 3 frames.
      error = i == 1 ? "the GIF file holds no image" : "the GIF file has " + std::to_string(i - 1) + " frames";
      return false;
    }
    animation.Draw();
    // Known only after Draw, whose Prepare call works out the size.
    if (target.TooLarge()) {
      error = "the GIF picture's size is out of range";
      return false;
    }
    if (!DecodableCodeSize(animation.Drawn().minCodeSize)) {
      error = CodeSizeError(animation.Drawn().minCodeSize);
      return false;
    }
  }
  return true;
}

}  // namespace gfx
