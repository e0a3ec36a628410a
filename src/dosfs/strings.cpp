#include "dosfs/strings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

namespace dosfs {

namespace {

// Eight bytes as one number whose order is their byte order.
uint64_t Word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

// CompareStrings(a, b) < 0: the sort's test, most often decided by the
// first eight bytes alone.
bool Less(std::string_view a, std::string_view b) {
  if (a.size() >= 8 && b.size() >= 8) {
    uint64_t x = Word(a.data()), y = Word(b.data());
    if (x != y) return x < y;
  }
  return CompareStrings(a, b) < 0;
}

template <typename Item, typename Before>
void QuickSort(std::span<Item> run, int count, Before before) {
  std::vector<std::pair<int, int>> pending;
  int lo = 0, hi = count - 1;
  for (;;) {
    // Partition [lo, hi] around the string in the middle slot, which
    // follows the pivot when a swap moves it.
    int mid = (lo + hi) / 2, i = lo, j = hi;
    for (;;) {
      while (before(run[size_t(i)], run[size_t(mid)])) ++i;
      while (before(run[size_t(mid)], run[size_t(j)])) --j;
      if (i > j) break;
      if (i < j) {
        if (i == mid) {
          mid = j;
        } else if (j == mid) {
          mid = i;
        }
        std::swap(run[size_t(i)], run[size_t(j)]);
      }
      ++i;
      --j;
      if (i > j) break;
    }
    if (i < hi) pending.emplace_back(i, hi);
    hi = j;
    if (lo < hi) continue;
    if (pending.empty()) return;
    std::tie(lo, hi) = pending.back();
    pending.pop_back();
  }
}

}  // namespace

int CompareStrings(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  if (int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n); c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SwapStrings(std::string& a, std::string& b) { std::swap(a, b); }

void SortStrings(std::span<std::string> run, int count, int direction) {
  if (count <= 0) return;
  count = int(std::min<size_t>(size_t(count), run.size()));
  if (count <= 0) return;
  // A run already in order is left as it is: equal strings are alike, so
  // the sort could only give the same run (names from a folder or an archive
  // often come sorted).
  const auto first = run.begin(), last = run.begin() + count;
  if (direction == 0
          ? std::is_sorted(first, last, [](const std::string& a, const std::string& b) { return Less(a, b); })
          : std::is_sorted(first, last, [](const std::string& a, const std::string& b) { return Less(b, a); }))
    return;
  // Ascending: scan right while less than the pivot, left while greater.
  if (direction == 0) {
    QuickSort(run, count, [](const std::string& a, const std::string& b) { return Less(a, b); });
  } else {
    QuickSort(run, count, [](const std::string& a, const std::string& b) { return Less(b, a); });
  }
}

void SortNames(std::span<std::array<char, 12>> run, int count) {
  count = int(std::min<size_t>(size_t(std::max(count, 0)), run.size()));
  if (count <= 0) return;
  auto before = [](const std::array<char, 12>& a, const std::array<char, 12>& b) {
    return Less(std::string_view(a.data(), a.size()), std::string_view(b.data(), b.size()));
  };
  // As SortStrings: a run in order already is left as it is.
  if (std::is_sorted(run.begin(), run.begin() + count, before)) return;
  QuickSort(run, count, before);
}

void InsertString(std::vector<std::string>& array, size_t k, std::string& text, int count) {
  if (count < 1 || k >= array.size()) return;
  size_t n = std::min(size_t(count), array.size() - 1 - k);
  for (size_t m = n; m >= 1; --m) SwapStrings(array[k + m], array[k + m - 1]);
  SwapStrings(array[k], text);
}

int FirstNotIn(int start, std::string_view text, std::string_view set) {
  if (start < 1 || text.empty() || set.empty() || size_t(start) > text.size()) return 0;
  for (size_t i = size_t(start) - 1; i < text.size(); ++i)
    if (set.find(text[i]) == std::string_view::npos) return int(i) + 1;
  return 0;
}

}  // namespace dosfs
