#include "frontend/common/scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace frontend {
namespace {

// The weights of the image pixels under one window pixel add up to this.
constexpr uint32_t kWhole = 256;

// One axis of the scale for the window offsets [from, from + count): for each
// offset the first image pixel under it and the weights of it and of the
// ones after it (all that the window pixel covers).
struct Axis {
  std::vector<int> first;
  std::vector<int> start;  // where each offset's weights begin; one more entry for the end
  std::vector<uint16_t> weights;
  int maxTaps = 0;
  // With two taps at most: each offset's last image pixel, and the weight
  // of its first four times over (a lane for each byte of a pixel).
  std::vector<int> second;
  std::vector<uint16_t> lanes;
  // With more: every offset's maxTaps image pixels and weights (four lanes
  // each), tap by tap ([tap][offset]), those it lacks of weight 0.
  std::vector<int> tapPixel;
  std::vector<uint16_t> tapLanes;
  int Taps(int k) const { return start[size_t(k) + 1] - start[size_t(k)]; }
};

// Window offset x of size covers [x * imageSize, (x + 1) * imageSize) in
// units where image pixel i covers [i * size, (i + 1) * size).
Axis MakeAxis(int imageSize, int size, int from, int count) {
  Axis a;
  a.first.resize(size_t(count));
  a.start.resize(size_t(count) + 1);
  const int64_t n = imageSize, m = size;
  for (int k = 0; k < count; ++k) {
    const int64_t lo = int64_t(from + k) * n, hi = lo + n;
    const int first = int(lo / m), last = int((hi - 1) / m);
    a.first[size_t(k)] = first;
    a.start[size_t(k)] = int(a.weights.size());
    // Each weight the rounded share of the running total, so they add up
    // to kWhole exactly and a plain area keeps its colour.
    int64_t covered = 0;
    uint32_t given = 0;
    for (int i = first; i <= last; ++i) {
      covered += std::min(hi, (i + 1) * m) - std::max(lo, i * m);
      const uint32_t upTo = uint32_t((covered * kWhole + n / 2) / n);
      a.weights.push_back(uint16_t(upTo - given));
      given = upTo;
    }
    a.maxTaps = std::max(a.maxTaps, last - first + 1);
  }
  a.start[size_t(count)] = int(a.weights.size());
  if (a.maxTaps == 2) {
    a.second.resize(size_t(count));
    a.lanes.resize(4 * size_t(count));
    for (int k = 0; k < count; ++k) {
      const bool two = a.Taps(k) == 2;
      a.second[size_t(k)] = a.first[size_t(k)] + two;
      const uint16_t w = two ? a.weights[size_t(a.start[size_t(k)])] : uint16_t(kWhole);
      for (int lane = 0; lane < 4; ++lane) a.lanes[4 * size_t(k) + size_t(lane)] = w;
    }
  }
  if (a.maxTaps > 2) {
    const size_t taps = size_t(a.maxTaps), pixels = size_t(count);
    a.tapPixel.resize(taps * pixels);
    a.tapLanes.resize(4 * taps * pixels);
    for (size_t k = 0; k < pixels; ++k)
      for (size_t t = 0; t < taps; ++t) {
        const bool real = int(t) < a.Taps(int(k));
        a.tapPixel[t * pixels + k] = a.first[k] + (real ? int(t) : 0);
        const uint16_t w = real ? a.weights[size_t(a.start[k]) + t] : 0;
        for (size_t lane = 0; lane < 4; ++lane) a.tapLanes[4 * (t * pixels + k) + lane] = w;
      }
  }
  return a;
}

// Red and blue in one word, green in another: weights of kWhole in all keep
// each channel within its 16 bits.
constexpr uint32_t kRedBlue = 0xFF00FF, kGreen = 0x00FF00;

inline uint32_t Mix2(uint32_t a, uint32_t b, uint32_t wa) {
  const uint32_t wb = kWhole - wa;
  const uint32_t rb = ((a & kRedBlue) * wa + (b & kRedBlue) * wb + 0x800080) >> 8 & kRedBlue;
  const uint32_t g = ((a & kGreen) * wa + (b & kGreen) * wb + 0x8000) >> 8 & kGreen;
  return rb | g;
}

// The pixels from on, weighted.
inline uint32_t MixN(const uint32_t* from, const uint16_t* weights, int taps) {
  uint32_t rb = 0x800080, g = 0x8000;
  for (int t = 0; t < taps; ++t) {
    const uint32_t p = from[t];
    rb += (p & kRedBlue) * weights[t];
    g += (p & kGreen) * weights[t];
  }
  return (rb >> 8 & kRedBlue) | (g >> 8 & kGreen);
}

// One image row through the axis across into count window pixels.
void ScaleRow(const uint32_t* row, const Axis& across, uint32_t* out, int count) {
  const int* first = across.first.data();
  const int* start = across.start.data();
  const uint16_t* weights = across.weights.data();
  if (across.maxTaps == 1) {
    for (int k = 0; k < count; ++k) out[k] = row[first[k]];
  } else if (across.maxTaps == 2) {
    // Scaled up: a window pixel covers one image pixel or parts of two.
    int k = 0;
#if defined(__SSE2__)
    // Four window pixels at a time, their channels as 16-bit lanes.
    const __m128i zero = _mm_setzero_si128(), whole = _mm_set1_epi16(kWhole), half = _mm_set1_epi16(128);
    const int* second = across.second.data();
    const uint16_t* lanes = across.lanes.data();
    for (; k + 4 <= count; k += 4) {
      const __m128i a =
          _mm_setr_epi32(int(row[first[k]]), int(row[first[k + 1]]), int(row[first[k + 2]]), int(row[first[k + 3]]));
      const __m128i b = _mm_setr_epi32(int(row[second[k]]), int(row[second[k + 1]]), int(row[second[k + 2]]),
                                       int(row[second[k + 3]]));
      const __m128i wLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4 * k));
      const __m128i wHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4 * k + 8));
      auto mix = [&](__m128i pa, __m128i pb, __m128i w) {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(pa, w), _mm_mullo_epi16(pb, _mm_sub_epi16(whole, w)));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
      };
      const __m128i low = mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wLow);
      const __m128i high = mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wHigh);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
    }
#endif
    for (; k < count; ++k) {
      const uint32_t a = row[first[k]];
      if (start[k + 1] - start[k] == 1) {
        out[k] = a;
        continue;
      }
      const uint32_t b = row[first[k] + 1];
      out[k] = a == b ? a : Mix2(a, b, weights[start[k]]);
    }
  } else {
    // Scaled down: three image pixels or more under some window pixels.
    int k = 0;
#if defined(__SSE2__)
    // Four window pixels at a time, tap by tap; the sums of a channel stay
    // within 16 bits as the weights add up to kWhole.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const size_t n = size_t(count);
    for (; k + 4 <= count; k += 4) {
      __m128i low = half, high = half;
      for (int t = 0; t < across.maxTaps; ++t) {
        const int* pixel = across.tapPixel.data() + size_t(t) * n + size_t(k);
        const uint16_t* lanes = across.tapLanes.data() + 4 * (size_t(t) * n + size_t(k));
        const __m128i p =
            _mm_setr_epi32(int(row[pixel[0]]), int(row[pixel[1]]), int(row[pixel[2]]), int(row[pixel[3]]));
        low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes))));
        high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(p, zero),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 8))));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                       _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
    }
#endif
    for (; k < count; ++k) out[k] = MixN(row + first[k], weights + start[k], start[k + 1] - start[k]);
  }
}

}  // namespace

Box WindowPixelsOf(const Box& box, int imageWidth, int imageHeight, const Damage& damage) {
  if (damage.Empty() || imageWidth <= 0 || imageHeight <= 0 || box.width <= 0 || box.height <= 0) return {};
  // Offsets x with x * n < right * m and (x + 1) * n > left * m.
  auto from = [](int i, int n, int m) { return int(int64_t(i) * m / n); };
  auto to = [](int i, int n, int m) { return int((int64_t(i) * m + n - 1) / n); };
  const int left = from(std::max(damage.left, 0), imageWidth, box.width);
  const int right = to(std::min(damage.right, imageWidth), imageWidth, box.width);
  const int top = from(std::max(damage.top, 0), imageHeight, box.height);
  const int bottom = to(std::min(damage.bottom, imageHeight), imageHeight, box.height);
  if (left >= right || top >= bottom) return {};
  return {box.x + left, box.y + top, right - left, bottom - top};
}

void ScaleInto(const Image& image, const Box& box, const Box& rect, uint32_t* pixels, int pitch) {
  if (image.width <= 0 || image.height <= 0 || box.width <= 0 || box.height <= 0 || rect.width <= 0 || rect.height <= 0)
    return;
  const bool sameColumns = box.width == image.width;
  const Axis across = sameColumns ? Axis{} : MakeAxis(image.width, box.width, rect.x - box.x, rect.width);
  const Axis down = MakeAxis(image.height, box.height, rect.y - box.y, rect.height);
  const size_t width = size_t(rect.width);
  auto scaleRow = [&](int source, uint32_t* out) {
    const uint32_t* from = image.pixels.data() + size_t(source) * size_t(image.width);
    // Columns one to one (a picture as large as the box): a plain copy.
    if (sameColumns) std::memcpy(out, from + (rect.x - box.x), width * sizeof(uint32_t));
    else ScaleRow(from, across, out, rect.width);
  };
  auto rowOut = [&](int y) { return pixels + int64_t(rect.y + y) * pitch + rect.x; };

  if (down.maxTaps == 1) {
    // Rows by a whole multiple (or one to one): each image row scaled once,
    // the rows that repeat it copied.
    int lastSource = -1;
    const uint32_t* lastRow = nullptr;
    for (int y = 0; y < rect.height; ++y) {
      const int source = down.first[size_t(y)];
      uint32_t* out = rowOut(y);
      if (source == lastSource) {
        std::memcpy(out, lastRow, width * sizeof(uint32_t));
        continue;
      }
      scaleRow(source, out);
      lastSource = source;
      lastRow = out;
    }
    return;
  }
  // Rows filtered too: the image rows scaled across are kept in a ring of as
  // many rows as a window row covers at most (those it needs are always
  // consecutive, so row r has slot r % size).
  const int slots = down.maxTaps;
  std::vector<uint32_t> ring(size_t(slots) * width);
  std::vector<int> held(size_t(slots), -1);
  std::vector<const uint32_t*> rows(static_cast<size_t>(slots));
  for (int y = 0; y < rect.height; ++y) {
    const int first = down.first[size_t(y)], taps = down.Taps(y);
    for (int r = first; r < first + taps; ++r)
      if (held[size_t(r % slots)] != r) {
        scaleRow(r, ring.data() + size_t(r % slots) * width);
        held[size_t(r % slots)] = r;
      }
    const uint16_t* weights = down.weights.data() + down.start[size_t(y)];
    uint32_t* out = rowOut(y);
    if (taps == 1) {
      std::memcpy(out, ring.data() + size_t(first % slots) * width, width * sizeof(uint32_t));
      continue;
    }
    // The ring's slots in order of the rows they hold.
    for (int t = 0; t < taps; ++t) rows[size_t(t)] = ring.data() + size_t((first + t) % slots) * width;
    for (size_t x = 0; x < width; ++x) {
      uint32_t rb = 0x800080, g = 0x8000;
      for (int t = 0; t < taps; ++t) {
        const uint32_t p = rows[size_t(t)][x];
        rb += (p & kRedBlue) * weights[t];
        g += (p & kGreen) * weights[t];
      }
      out[x] = (rb >> 8 & kRedBlue) | (g >> 8 & kGreen);
    }
  }
}

}  // namespace frontend
