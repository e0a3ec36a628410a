// In-place operations on the program's string arrays. A string array is a
// std::vector<std::string> (or a span of one) whose slots are handed over by
// index or as the span of a run; slots change places only by exchanging
// whole strings, so no character is ever copied.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dosfs {

// Byte order: unsigned characters over the shorter length, then the shorter
// first. No case folding. Negative, zero or positive.
int CompareStrings(std::string_view a, std::string_view b);

// The two strings change places as wholes.
void SwapStrings(std::string& a, std::string& b);

// Sorts the first `count` slots of the run (clamped to the run) in place,
// ascending when direction is 0, descending otherwise: an iterative
// quicksort with a middle pivot that moves strings only by SwapStrings.
void SortStrings(std::span<std::string> run, int count, int direction);

// SortStrings ascending for names of 12 characters held in place (the file
// list's).
void SortNames(std::span<std::array<char, 12>> run, int count);

// Moves slots k .. k + count - 1 up by one, puts `text` into slot k and hands
// back in `text` the string that was in slot k + count. Never past the
// array: count is cut to the slots that exist after k.
void InsertString(std::vector<std::string>& array, size_t k, std::string& text, int count);

// The 1-based position of the first character from `start` on that is not
// in `set`; 0 when there is none or the arguments leave nothing to look at.
int FirstNotIn(int start, std::string_view text, std::string_view set);

}  // namespace dosfs
