// The keystrokes the BIOS makes of a key's scan code and the shift states.
#include <gtest/gtest.h>

#include "frontend/common/keys.h"

namespace frontend {
namespace {

// The expected word has the scan code in its high byte and the character in its low byte: 1Eh with
// 61h is a plain a. The pairs show that Caps Lock acts on letters but not on digits, that Shift
// cancels it, and that Alt gives character 0, with a new high byte for digits, as in 7800h for
// Alt+1.
TEST(BiosKeystroke, ScanCodeAndShiftStatesGiveTheBiosWord) {
  const ShiftState none, shift{true}, ctrl{false, true}, alt{false, false, true}, caps{false, false, false, true};
  const ShiftState shiftCaps{true, false, false, true};
  const struct {
    uint8_t scan;
    ShiftState s;
    uint16_t word;  // 0: no keystroke
    // clang-format off
  } cases[] = {
      {0x1E, none, 0x1E61},  {0x1E, shift, 0x1E41},  {0x1E, caps, 0x1E41},  {0x1E, shiftCaps, 0x1E61},
      {0x1E, ctrl, 0x1E01},  {0x1E, alt, 0x1E00},    {0x2E, ctrl, 0x2E03},  // Ctrl+C
      {0x02, none, 0x0231},  {0x02, shift, 0x0221},  {0x02, caps, 0x0231},  {0x02, alt, 0x7800},
      {0x0B, alt, 0x8100},   {0x03, ctrl, 0x0300},   {0x02, ctrl, 0},       // Ctrl+1: none
      {0x1C, none, 0x1C0D},  {0x1C, ctrl, 0x1C0A},   {0x01, none, 0x011B},  {0x0E, none, 0x0E08},
      {0x0E, ctrl, 0x0E7F},  {0x0F, none, 0x0F09},   {0x0F, shift, 0x0F00}, {0x39, none, 0x3920},
      {0x48, none, 0x4800},  {0x48, ctrl, 0x8D00},   {0x48, alt, 0x9800},   {0x49, ctrl, 0x8400},
      {0x53, none, 0x5300},  {0x3B, none, 0x3B00},   {0x3B, shift, 0x5400}, {0x3B, ctrl, 0x5E00},
      {0x44, alt, 0x7100},   {0x57, none, 0x8500},   {0x58, alt, 0x8C00},   {0x2B, shift, 0x2B7C},
      {0x28, shift, 0x2822}, {0x35, none, 0x352F},   {0x2A, none, 0},       // left Shift itself
  };
  // clang-format on
  for (const auto& c : cases) {
    // An empty result is mapped to 0, which is free to mean no keystroke because no keystroke
    // expected here has the word 0; even 0300h keeps its scan code.
    const auto key = BiosKeystroke(c.scan, c.s);
    const uint16_t got = key ? key->Word() : 0;
    EXPECT_EQ(got, c.word) << std::hex << "scan " << int(c.scan) << " shift " << c.s.shift << " ctrl " << c.s.ctrl
                           << " alt " << c.s.alt << " caps " << c.s.capsLock << ": " << got;
  }
}

}  // namespace
}  // namespace frontend
