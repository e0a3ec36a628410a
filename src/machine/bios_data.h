// Offsets of the BIOS data area (segment 0040h) that the PC keeps its state in.
// The data area is the only copy of that state: no C++ mirror can drift from it.
#pragma once

#include <cstdint>

namespace machine::bda {

inline constexpr uint16_t kSegment = 0x0040;
inline constexpr uint16_t kKeyboardHead = 0x1A;    // word: offset of the next slot to read
inline constexpr uint16_t kKeyboardTail = 0x1C;    // word: offset of the next free slot
inline constexpr uint16_t kKeyboardBuffer = 0x1E;  // 16 word slots: char low, scan high
inline constexpr uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr uint16_t kVideoMode = 0x49;        // byte: BIOS video mode
inline constexpr uint16_t kColumns = 0x4A;          // word: text columns
inline constexpr uint16_t kRegenSize = 0x4C;        // word: bytes of one display page
inline constexpr uint16_t kPageOffset = 0x4E;       // word: offset of the active page
inline constexpr uint16_t kCursorPositions = 0x50;  // 8 words: column low, row high
inline constexpr uint16_t kCursorShape = 0x60;      // word: end line low, start line high
inline constexpr uint16_t kActivePage = 0x62;       // byte
inline constexpr uint16_t kCrtcPort = 0x63;         // word: 3B4h mono, 3D4h colour
inline constexpr uint16_t kTimerTicks = 0x6C;       // dword: ticks since midnight
inline constexpr uint16_t kTimerOverflow = 0x70;    // byte: set when midnight passed
inline constexpr uint16_t kRowsMinusOne = 0x84;     // byte: rows on screen minus one
inline constexpr uint16_t kCharHeight = 0x85;       // word: scan lines per character

}  // namespace machine::bda
