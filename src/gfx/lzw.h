// The variable-length LZW decoder of GIF image data (codes of 3 to 12 bits,
// least significant bit first). It hands out pixels in runs of any length, so
// its user decodes one line at a time; a string longer than the room left is
// kept and handed out by the next call. Broken data ends the stream: a code
// beyond the table, a string code straight after a clear, the data running
// out. The tables are fixed-size (4096 codes); nothing depends on the input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

// The compressed bytes, in chunks of the decoder's choosing.
class LzwInput {
 public:
  virtual ~LzwInput() = default;
  // Up to cap bytes into dst; 0 when there are no more.
  virtual size_t Fill(uint8_t* dst, size_t cap) = 0;
};

class LzwDecoder {
 public:
  static constexpr int kMaxCodes = 4096;
  // Minimum code sizes above 8 occur in files of other writers: codes then
  // start at that size plus one and grow to 12 bits, and each literal's
  // pixel is its low 8 bits. 0 and 12 or more cannot be decoded.
  static constexpr int kMaxMinCodeSize = 11;

  // minCodeSize 1..11 (the GIF's LZW minimum code size); false otherwise.
  bool Start(int minCodeSize, LzwInput& input);
  // Up to n pixels into out; fewer only when the stream ended. When fewer,
  // up to 7 bytes of out past them may hold scratch.
  int Read(uint8_t* out, int n);
  // Decodes and drops n pixels, at the cost of their codes only (the table
  // is kept, no string is written out); false when the stream ended first.
  bool Skip(int64_t n);
  bool Ended() const { return ended_ && pendingLen_ == 0; }
  // The pixels written out since the decoder was made: those Read returned,
  // and the strings Skip had to keep for the pixels after it. The work of
  // decoding beyond reading the codes.
  uint64_t Written() const { return written_; }

 private:
  void Reset();
  template <bool kWrite>
  int Run(uint8_t* out, int n);
  // Tops up the bit buffer, fetching more input when the chunk is used up;
  // false when fewer bits than the code size are left.
  bool Refill();
  // The string of a code (lengthMinus1 + 1 pixels) from to on, and up to 7
  // bytes of scratch after it.
  void WriteString(uint8_t* to, uint32_t code, uint32_t lengthMinus1) const;

  LzwInput* input_ = nullptr;
  int minCodeSize_ = 0;
  int codeSize_ = 0;
  int clear_ = 0;
  int next_ = 0;
  int prev_ = 0;
  bool ended_ = true;
  uint64_t bits_ = 0;
  int nbits_ = 0;
  size_t inPos_ = 0;
  size_t inLen_ = 0;
  int pendingPos_ = 0;
  int pendingLen_ = 0;
  uint64_t written_ = 0;
  // A string is kept in chunks of 8 pixels: chunk_ holds its last
  // (length - 1) % 8 + 1 pixels, link_ the code of the string before that
  // chunk (whose length is a multiple of 8). Writing a string back to front
  // takes one step a chunk instead of one a pixel.
  uint16_t link_[kMaxCodes];
  uint16_t lengthMinus1_[kMaxCodes];
  uint8_t chunk_[kMaxCodes][8];
  uint8_t first_[kMaxCodes];
  uint8_t pending_[kMaxCodes + 8];
  uint8_t in_[8192];
};

}  // namespace gfx
