#include "frontend/window/scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace frontend {
namespace {

// The image pixel that window offset x of size shows: the one under the
// window pixel's centre.
int Source(int x, int imageSize, int size) { return int((2 * int64_t(x) + 1) * imageSize / (2 * int64_t(size))); }

// The first window offset that shows image pixel i or a later one: the least
// x with (2x + 1) * imageSize >= 2 * i * size.
int FirstShowing(int i, int imageSize, int size) {
  const int64_t n = 2 * int64_t(i) * size - imageSize, d = 2 * int64_t(imageSize);
  return n <= 0 ? 0 : int((n + d - 1) / d);
}

}  // namespace

Box WindowPixelsOf(const Box& box, int imageWidth, int imageHeight, const Damage& damage) {
  if (damage.Empty() || imageWidth <= 0 || imageHeight <= 0 || box.width <= 0 || box.height <= 0) return {};
  const int left = FirstShowing(std::max(damage.left, 0), imageWidth, box.width);
  const int right = FirstShowing(std::min(damage.right, imageWidth), imageWidth, box.width);
  const int top = FirstShowing(std::max(damage.top, 0), imageHeight, box.height);
  const int bottom = FirstShowing(std::min(damage.bottom, imageHeight), imageHeight, box.height);
  if (left >= right || top >= bottom) return {};
  return {box.x + left, box.y + top, right - left, bottom - top};
}

void ScaleInto(const Image& image, const Box& box, const Box& rect, uint32_t* pixels, int pitch) {
  if (image.width <= 0 || image.height <= 0 || box.width <= 0 || box.height <= 0 || rect.width <= 0 ||
      rect.height <= 0)
    return;
  std::vector<int> column(box.width == image.width ? 0 : size_t(rect.width));
  for (int x = 0; x < int(column.size()); ++x)
    column[size_t(x)] = Source(rect.x + x - box.x, image.width, box.width);
  int lastSource = -1;
  const uint32_t* lastRow = nullptr;
  for (int y = 0; y < rect.height; ++y) {
    const int source = Source(rect.y + y - box.y, image.height, box.height);
    uint32_t* row = pixels + int64_t(rect.y + y) * pitch + rect.x;
    if (source == lastSource) {
      // Rows scaled up repeat the row above.
      std::memcpy(row, lastRow, size_t(rect.width) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* from = image.pixels.data() + size_t(source) * size_t(image.width);
    if (box.width == image.width) {
      // Columns one to one (a picture as large as the box): a plain copy.
      std::memcpy(row, from + (rect.x - box.x), size_t(rect.width) * sizeof(uint32_t));
    } else {
      for (int x = 0; x < rect.width; ++x) row[x] = from[column[size_t(x)]];
    }
    lastSource = source;
    lastRow = row;
  }
}

}  // namespace frontend
