/*
 * Checks how the emulated memory turns segment and offset into an address: offsets wrap at 64 KiB
 * inside their segment, and linear addresses wrap at 1 MiB.
 */
#include <gtest/gtest.h>

#include "machine/memory.h"

namespace {

using machine::Memory;

TEST(Memory, WordAtTheEndOfASegmentWrapsInsideIt) {
  Memory m;
  m.Write16(0x2000, 0xFFFF, 0xBEEF);
  EXPECT_EQ(m.Read8(0x2000, 0xFFFF), 0xEF);
  EXPECT_EQ(m.Read8(0x2000, 0x0000), 0xBE);  // not 0x2000:0x10000
  EXPECT_EQ(m.Read8(0x3000, 0x0000), 0x00);
  EXPECT_EQ(m.Read16(0x2000, 0xFFFF), 0xBEEF);
}

TEST(Memory, AddressesPastOneMegabyteWrapToTheStart) {
  Memory m;
  m.Write8(0xFFFF, 0x0010, 0x5A);  // linear 0x100000
  EXPECT_EQ(m.Read8(0, 0), 0x5A);
  // Stored low byte first: 0x44 and 0x33 go to offsets 0xFFFE and 0xFFFF, then 0x22 and 0x11 to
  // offsets 0 and 1 of the same segment.
  m.Write32(0xFFFF, 0xFFFE, 0x11223344);
  EXPECT_EQ(m.Read16(0xFFFF, 0xFFFE), 0x3344);
  EXPECT_EQ(m.Read16(0xFFFF, 0x0000), 0x1122);
}

TEST(Memory, BlocksWrapTheirOffsetByteByByte) {
  Memory m;
  const uint8_t data[4] = {1, 2, 3, 4};
  m.WriteBlock(0xB800, 0xFFFE, data, 4);
  EXPECT_EQ(m.Read8(0xB800, 0xFFFF), 2);
  EXPECT_EQ(m.Read8(0xB800, 0x0000), 3);
  EXPECT_EQ(m.Read8(0xB800, 0x0001), 4);
  uint8_t back[4] = {};
  m.ReadBlock(0xB800, 0xFFFE, back, 4);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(data, data + 4));
}

TEST(Memory, VectorsAreOffsetThenSegment) {
  Memory m;
  machine::SetVector(m, 0x24, {0xF000, 0x0123});
  // Each vector takes four bytes, so number 0x24 lies at 0x24 * 4 = 0x90.
  EXPECT_EQ(m.Read16(0, 0x90), 0x0123);
  EXPECT_EQ(m.Read16(0, 0x92), 0xF000);
  EXPECT_EQ(machine::GetVector(m, 0x24), (machine::FarPtr{0xF000, 0x0123}));
}

}  // namespace
