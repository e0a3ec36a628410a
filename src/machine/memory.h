// The 1 MiB real-mode address space of the simulated PC.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace machine {

inline constexpr uint32_t kMemorySize = 1u << 20;

// A segment:offset address. The offset is 16-bit: stepping past FFFFh wraps
// inside the segment, as on the real machine.
struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  bool operator==(const FarPtr&) const = default;
};

class Memory {
 public:
  Memory();

  // Linear address of seg:off; addresses past 1 MiB wrap (no A20 line).
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & (kMemorySize - 1);
  }

  uint8_t Read8(uint16_t segment, uint16_t offset) const { return bytes_[Linear(segment, offset)]; }
  void Write8(uint16_t segment, uint16_t offset, uint8_t value) { bytes_[Linear(segment, offset)] = value; }
  // Little-endian words; the high byte's offset wraps inside the segment.
  // Inline: the program's calls into its machine go through these.
  // A word that neither wraps its offset nor leaves the address space is
  // one load or store (as its reader will load it), else byte by byte.
  static_assert(std::endian::native == std::endian::little, "words are stored lowest byte first");
  uint16_t Read16(uint16_t segment, uint16_t offset) const {
    if (const uint32_t at = Linear(segment, offset); offset <= 0xFFFE && at <= kMemorySize - 2) {
      uint16_t v;
      std::memcpy(&v, bytes_.get() + at, 2);
      return v;
    }
    return uint16_t(Read8(segment, offset) | (Read8(segment, uint16_t(offset + 1)) << 8));
  }
  void Write16(uint16_t segment, uint16_t offset, uint16_t value) {
    if (const uint32_t at = Linear(segment, offset); offset <= 0xFFFE && at <= kMemorySize - 2) {
      std::memcpy(bytes_.get() + at, &value, 2);
      return;
    }
    Write8(segment, offset, uint8_t(value));
    Write8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
  }
  uint32_t Read32(uint16_t segment, uint16_t offset) const {
    if (const uint32_t at = Linear(segment, offset); offset <= 0xFFFC && at <= kMemorySize - 4) {
      uint32_t v;
      std::memcpy(&v, bytes_.get() + at, 4);
      return v;
    }
    return Read16(segment, offset) | (uint32_t(Read16(segment, uint16_t(offset + 2))) << 16);
  }
  void Write32(uint16_t segment, uint16_t offset, uint32_t value) {
    if (const uint32_t at = Linear(segment, offset); offset <= 0xFFFC && at <= kMemorySize - 4) {
      std::memcpy(bytes_.get() + at, &value, 4);
      return;
    }
    Write16(segment, offset, uint16_t(value));
    Write16(segment, uint16_t(offset + 2), uint16_t(value >> 16));
  }

  // The count bytes at segment:offset where they lie, when they neither wrap
  // their offset nor leave the address space; else nullptr.
  const uint8_t* Run(uint16_t segment, uint16_t offset, size_t count) const {
    const uint32_t at = Linear(segment, offset);
    return offset + count <= 0x10000 && at + count <= kMemorySize ? bytes_.get() + at : nullptr;
  }
  uint8_t* Run(uint16_t segment, uint16_t offset, size_t count) {
    return const_cast<uint8_t*>(std::as_const(*this).Run(segment, offset, count));
  }
  // Byte runs; each step wraps its offset inside the segment. Inline for a
  // run that lies in one piece (a copy of a size the caller knows is a few
  // moves), else byte by byte.
  void ReadBlock(uint16_t segment, uint16_t offset, void* dst, size_t count) const {
    if (const uint8_t* run = Run(segment, offset, count)) {
      std::memcpy(dst, run, count);
      return;
    }
    ReadWrapping(segment, offset, dst, count);
  }
  void WriteBlock(uint16_t segment, uint16_t offset, const void* src, size_t count) {
    if (uint8_t* run = Run(segment, offset, count)) {
      std::memcpy(run, src, count);
      return;
    }
    WriteWrapping(segment, offset, src, count);
  }
  void Fill(uint16_t segment, uint16_t offset, uint8_t value, size_t count);

  FarPtr ReadFarPtr(uint16_t segment, uint16_t offset) const;
  void WriteFarPtr(uint16_t segment, uint16_t offset, FarPtr ptr);

  const uint8_t* Data() const { return bytes_.get(); }

 private:
  void ReadWrapping(uint16_t segment, uint16_t offset, void* dst, size_t count) const;
  void WriteWrapping(uint16_t segment, uint16_t offset, const void* src, size_t count);

  struct Free {
    void operator()(uint8_t* p) const;
  };
  // From calloc: the system's zero pages until written, so that the memory
  // of a start costs only what the start writes.
  std::unique_ptr<uint8_t[], Free> bytes_;
};

// The interrupt vector table at 0000:0000, four bytes a vector.
inline FarPtr GetVector(const Memory& m, uint8_t n) { return m.ReadFarPtr(0, uint16_t(n * 4)); }
inline void SetVector(Memory& m, uint8_t n, FarPtr p) { m.WriteFarPtr(0, uint16_t(n * 4), p); }

}  // namespace machine
