#include "gfx/gif_animation.h"

#include <algorithm>
#include <cstring>

namespace gfx {
namespace {

constexpr int kDisposeToBackground = 2;
constexpr int kDisposeToPrevious = 3;
constexpr int kShortestDelay = 10;

}  // namespace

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
  r.width = std::clamp(image.left + image.width, 0, plane.width) - r.x;
  r.height = std::clamp(image.top + image.height, 0, plane.height) - r.y;
  return r;
}

uint8_t* GifAnimation::RowAt(int y) const {
  return plane_.pixels + size_t(y) * plane_.stride + size_t(drawnRect_.x) * size_t(plane_.bytesPerPixel);
}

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
  if (next_.disposal == kDisposeToPrevious) {
    const size_t rowBytes = size_t(drawnRect_.width) * size_t(plane_.bytesPerPixel);
    saved_.resize(rowBytes * size_t(drawnRect_.height));
    for (int y = 0; y < drawnRect_.height; ++y)
      std::memcpy(saved_.data() + size_t(y) * rowBytes, RowAt(drawnRect_.y + y), rowBytes);
  }
  const GifStatus status = target_.Draw(decoder_, next_);
  over_ = over_ || status == GifStatus::kBroken;
  drawn_ = next_;
  anyDrawn_ = true;
  ++imagesInPass_;
}

}  // namespace gfx
