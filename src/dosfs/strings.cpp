#include "dosfs/strings.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace dosfs {

int CompareStrings(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SwapStrings(std::string& a, std::string& b) { std::swap(a, b); }

void SortStrings(std::span<std::string> run, int count, int direction) {
  if (count <= 0) return;
  count = int(std::min<size_t>(size_t(count), run.size()));
  if (count <= 0) return;
  // Ascending: scan right while less than the pivot, left while greater.
  const int sign = direction == 0 ? 1 : -1;
  auto before = [&](const std::string& a, const std::string& b) { return sign * CompareStrings(a, b) < 0; };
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
        SwapStrings(run[size_t(i)], run[size_t(j)]);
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
