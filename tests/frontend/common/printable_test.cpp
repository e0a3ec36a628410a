#include "frontend/common/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names from outside reach the terminal only as printable text: controls,
// C1 controls and bytes that are no UTF-8 character become \xNN; UTF-8
// characters pass as they are.
TEST(Printable, ControlsAndBadBytesBecomeHexAndCharactersStay) {
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.gif", "plain name.gif"},
      {"\x1b[2J\x1b]0;title\a", "\\x1B[2J\\x1B]0;title\\x07"},
      {"tab\there\nnew\r\x7f", "tab\\x09here\\x0Anew\\x0D\\x7F"},
      {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x99\x82"},
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},       // CSI as a C1 control in UTF-8
      {"\x9b" "31m", "\\x9B31m"},                // ... and as a lone byte
      {"\xc0\xaf \xed\xa0\x80", "\\xC0\\xAF \\xED\\xA0\\x80"},  // overlong, surrogate
      {"cut \xe2\x94", "cut \\xE2\\x94"},
      {"\xff\xfe", "\\xFF\\xFE"},
  };
  // clang-format on
  for (const auto& [text, shown] : cases) EXPECT_EQ(frontend::Printable(text), shown) << shown;
}

}  // namespace
