/*
 * Allocates the zeroed address space and holds its out-of-line accesses. The header's block copies
 * come here only for a run that is not in one piece, and far pointers are put together from two
 * word accesses.
 */
#include "machine/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace machine {

Memory::Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kMemorySize, 1))) {
  if (!bytes_) throw std::bad_alloc();
}

void Memory::Free::operator()(uint8_t* p) const { std::free(p); }

void Memory::ReadWrapping(uint16_t segment, uint16_t offset, void* dst, size_t count) const {
  auto* out = static_cast<uint8_t*>(dst);
  // From offset FFFFh a count of 2 takes the byte at FFFFh, then the one at 0000h of the same
  // segment.
  for (size_t i = 0; i < count; ++i) out[i] = Read8(segment, uint16_t(offset + i));
}

void Memory::WriteWrapping(uint16_t segment, uint16_t offset, const void* src, size_t count) {
  const auto* in = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < count; ++i) Write8(segment, uint16_t(offset + i), in[i]);
}

void Memory::Fill(uint16_t segment, uint16_t offset, uint8_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) Write8(segment, uint16_t(offset + i), value);
}

// The offset word lies first, the segment word two bytes on.
FarPtr Memory::ReadFarPtr(uint16_t segment, uint16_t offset) const {
  return FarPtr{Read16(segment, uint16_t(offset + 2)), Read16(segment, offset)};
}

void Memory::WriteFarPtr(uint16_t segment, uint16_t offset, FarPtr ptr) {
  Write16(segment, offset, ptr.offset);
  Write16(segment, uint16_t(offset + 2), ptr.segment);
}

}  // namespace machine
