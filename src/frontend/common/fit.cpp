#include "frontend/common/fit.h"

#include <algorithm>

namespace frontend {

Box FitImage(int imageWidth, int imageHeight, int windowWidth, int windowHeight) {
  Box box;
  if (imageWidth <= 0 || imageHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return box;
  // The largest 4:3 area in the window.
  int height = std::min(windowHeight, windowWidth * 3 / 4);
  // Rows scaled by a whole multiple, so every scan line stays the same height.
  const int multiple = height / imageHeight;
  if (multiple >= 1) height = multiple * imageHeight;
  box.height = height;
  box.width = std::min(windowWidth, (height * 4 + 1) / 3);
  box.x = (windowWidth - box.width) / 2;
  box.y = (windowHeight - box.height) / 2;
  return box;
}

void StartSize(int roomWidth, int roomHeight, int& width, int& height) {
  height = std::min({960, roomHeight, roomWidth * 3 / 4});
  height = std::max(height, 240);
  width = height * 4 / 3;
}

}  // namespace frontend
