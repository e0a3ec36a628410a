/*
 * Keeps keystrokes as a ring of 16-bit words in simulated memory, where the program can also
 * change the head and tail offsets. Push, Peek, Pop and Count therefore read both offsets afresh
 * and pass them through Sane before use. Push writes at the tail, Peek and Pop read at the head,
 * and equal offsets mean empty.
 */
#include "machine/keyboard.h"

#include "machine/bios_data.h"

namespace machine {

using bda::kKeyboardBuffer;
using bda::kKeyboardBufferEnd;
using bda::kKeyboardHead;
using bda::kKeyboardTail;
using bda::kSegment;

namespace {
uint16_t Next(uint16_t slot) {
  slot = uint16_t(slot + 2);
  return slot >= kKeyboardBufferEnd ? kKeyboardBuffer : slot;
}
// A head or tail word that a program left outside the buffer is taken back to its start.
uint16_t Sane(uint16_t slot) {
  // An odd offset would straddle two keystrokes.
  if (slot < kKeyboardBuffer || slot >= kKeyboardBufferEnd || (slot & 1)) return kKeyboardBuffer;
  return slot;
}
}  // namespace

KeyboardBuffer::KeyboardBuffer(Memory& memory) : memory_(memory) { Clear(); }

void KeyboardBuffer::Clear() {
  memory_.Write16(kSegment, kKeyboardHead, kKeyboardBuffer);
  memory_.Write16(kSegment, kKeyboardTail, kKeyboardBuffer);
}

bool KeyboardBuffer::Push(Keystroke key) {
  uint16_t head = Sane(memory_.Read16(kSegment, kKeyboardHead));
  uint16_t tail = Sane(memory_.Read16(kSegment, kKeyboardTail));
  uint16_t next = Next(tail);
  // One slot stays unused: filling it would make tail equal head, which reads as empty. When full,
  // the new key is dropped.
  if (next == head) return false;
  memory_.Write16(kSegment, tail, key.Word());
  memory_.Write16(kSegment, kKeyboardTail, next);
  return true;
}

std::optional<Keystroke> KeyboardBuffer::Peek() const {
  uint16_t head = Sane(memory_.Read16(kSegment, kKeyboardHead));
  uint16_t tail = Sane(memory_.Read16(kSegment, kKeyboardTail));
  if (head == tail) return std::nullopt;
  return Keystroke::FromWord(memory_.Read16(kSegment, head));
}

std::optional<Keystroke> KeyboardBuffer::Pop() {
  uint16_t head = Sane(memory_.Read16(kSegment, kKeyboardHead));
  uint16_t tail = Sane(memory_.Read16(kSegment, kKeyboardTail));
  if (head == tail) return std::nullopt;
  Keystroke k = Keystroke::FromWord(memory_.Read16(kSegment, head));
  memory_.Write16(kSegment, kKeyboardHead, Next(head));
  return k;
}

bool KeyboardBuffer::Empty() const { return !Peek().has_value(); }

int KeyboardBuffer::Count() const {
  int head = Sane(memory_.Read16(kSegment, kKeyboardHead));
  int tail = Sane(memory_.Read16(kSegment, kKeyboardTail));
  int n = (tail - head) / 2;
  // A negative difference means the tail has wrapped: head in slot 15 and tail in slot 0 give -15
  // + 16 = 1.
  return n < 0 ? n + 16 : n;
}

}  // namespace machine
