/*
 * Checks the helpers that compare, sort, insert and search strings, first on small tables of edge
 * cases and, for sorting, on random runs too. Arrays are changed in place, and an insertion hands
 * the displaced string back through its text argument. Sorting and swapping must move whole
 * strings, which is shown by following their buffer addresses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dosfs/strings.h"

namespace {

using dosfs::CompareStrings;
using dosfs::FirstNotIn;
using dosfs::InsertString;
using dosfs::SortStrings;
using dosfs::SwapStrings;
using Names = std::vector<std::string>;

TEST(CompareStrings, ByteOrderThenLength) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"A", "a", -1},    {"AB", "B", -1}, {"A", "AB", -1}, {"", "A", -1},
               {"abc", "abc", 0}, {"", "", 0},     {"b", "a", 1},   {"\xE9", "z", 1}};  // bytes compare unsigned
  for (const Case& c : cases) {
    int r = CompareStrings(c.a, c.b);
    // Only the sign is compared, so the size of the result is left open. As unsigned bytes \xE9 is
    // 233 and z is 122; read as signed, the first would sort lower.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// Direction 0 sorts upwards and 1 downwards. A count of 2 orders just the first two of four
// strings, and counts of 1 or less change nothing.
TEST(SortStrings, EdgeCasesOfTheOrder) {
  struct Case {
    Names in;
    int count, direction;
    Names out;
  } cases[] = {
      {{"B", "a", "A", "AB"}, 4, 0, {"A", "AB", "B", "a"}},
      {{"B", "a", "A", "AB"}, 4, 1, {"a", "B", "AB", "A"}},
      {{"B", "a", "A", "AB"}, 1, 0, {"B", "a", "A", "AB"}},
      {{"B", "a"}, 0, 0, {"B", "a"}},
      {{"B", "a"}, -3, 0, {"B", "a"}},
      {{"X", "", "A", ""}, 4, 0, {"", "", "A", "X"}},
      {{"C", "B", "A"}, 99, 0, {"A", "B", "C"}},  // the count is cut to the run
      {{"C", "B", "A", "0"}, 2, 0, {"B", "C", "A", "0"}},
  };
  for (Case& c : cases) {
    Names run = c.in;
    SortStrings(run, c.count, c.direction);
    EXPECT_EQ(run, c.out) << "count " << c.count << " direction " << c.direction;
  }
}

TEST(SortStrings, SortsAnyRunAndOnlyMovesWholeStrings) {
  // The fixed seed gives the same runs each time, so a failing round can be repeated.
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    size_t n = rng() % 60;
    Names run(n);
    for (auto& s : run) s = std::string(rng() % 4, char('A' + rng() % 3));  // many equal strings
    std::vector<const char*> buffers;
    // Short strings may be stored inside the string object, where the address would stay with the
    // slot. Reserving 32 characters forces a separate buffer, and the address is taken only after
    // that.
    for (auto& s : run) s.reserve(32), buffers.push_back(s.data());
    Names expected = run;
    int direction = int(rng() % 2);
    std::sort(expected.begin(), expected.end());
    if (direction) std::reverse(expected.begin(), expected.end());
    SortStrings(run, int(n), direction);
    ASSERT_EQ(run, expected) << "round " << round;
    // Exchanging strings moves their buffers; no characters were copied.
    std::vector<const char*> after;
    for (auto& s : run) after.push_back(s.data());
    // Both lists are sorted because the order of the buffers has changed; only the set of
    // addresses must be the same.
    std::sort(buffers.begin(), buffers.end());
    std::sort(after.begin(), after.end());
    ASSERT_EQ(after, buffers) << "round " << round;
  }
}

TEST(InsertString, OpensAGapAndHandsBackTheLastSlot) {
  Names array = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "", "s9"};
  std::string text = "new";
  // Slots 5 to 7 move up by one, and the empty string from slot 8 comes back in text. Slot 9 is
  // outside the count of 3 and stays.
  InsertString(array, 5, text, 3);
  EXPECT_EQ(array, (Names{"s0", "s1", "s2", "s3", "s4", "new", "s5", "s6", "s7", "s9"}));
  EXPECT_EQ(text, "");  // slot 8 was the first free one
  text = "x";
  InsertString(array, 2, text, 0);
  EXPECT_EQ(text, "x");
  EXPECT_EQ(array[2], "s2");
  // Never past the array: a count beyond it is cut, the last string falls out.
  Names small = {"a", "b", "c"};
  text = "n";
  // From slot 1 of three only one string can move up, so the count of 5 acts as 1.
  InsertString(small, 1, text, 5);
  EXPECT_EQ(small, (Names{"a", "n", "b"}));
  EXPECT_EQ(text, "c");
  text = "z";
  InsertString(small, 7, text, 1);
  EXPECT_EQ(small, (Names{"a", "n", "b"}));
  EXPECT_EQ(text, "z");
}

// Positions count from 1, and 0 means nothing was found: in "|- NAME" the N is at 4. A start of 0
// or past the end also gives 0, and so does an empty set.
TEST(FirstNotIn, Positions) {
  struct Case {
    int start;
    const char* text;
    const char* set;
    int expected;
  } cases[] = {{1, "|- NAME", "|- ", 4}, {1, "|||", "|", 0}, {1, "abc", "", 0},  {1, "", "a", 0},
               {0, "abc", "x", 0},       {4, "abc", "x", 0}, {3, "aab", "a", 3}, {2, "ab", "x", 2}};
  for (const Case& c : cases)
    EXPECT_EQ(FirstNotIn(c.start, c.text, c.set), c.expected) << c.start << " '" << c.text << "' '" << c.set << "'";
}

TEST(SwapStrings, ExchangesWholeStrings) {
  std::string a = "first string long enough to live on the heap", b;
  const char* buffer = a.data();
  SwapStrings(a, b);
  EXPECT_EQ(a, "");
  EXPECT_EQ(b.data(), buffer);
}

}  // namespace
