// LZMA and LZMA2 decoded forward, for the 7z folders whose one coder is
// one of them: a range decoder whose state lives in registers through a run
// of symbols, the input read in blocks with room behind them for the most
// one symbol can read, straight into a dictionary no larger than the data.
// liblzma's decoder, which can stop after any bit, runs the other chains.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace volumes {

class LzmaDecoder {
 public:
  // Where the packed bytes come from: up to n of them into `into`; the
  // number (0 at the end of the packed stream), negative on failure.
  using Source = std::function<ssize_t(unsigned char* into, size_t n)>;

  // The memory a decoder takes for the data of `size` bytes with these
  // properties (7z's: five bytes for LZMA, the dictionary's byte for
  // LZMA2); UINT64_MAX when they are not valid.
  static uint64_t Memory(bool lzma2, std::string_view properties, uint64_t size);

  // A decoder of `size` bytes of data from the start of a stream (or of an
  // LZMA2 chunk that resets the dictionary); nullptr when the properties
  // are not valid or it would take more than memoryLimit.
  static std::unique_ptr<LzmaDecoder> Make(bool lzma2, std::string_view properties, uint64_t size, uint64_t memoryLimit,
                                           Source source);
  ~LzmaDecoder();
  LzmaDecoder(const LzmaDecoder&) = delete;
  LzmaDecoder& operator=(const LzmaDecoder&) = delete;

  // The next count bytes of the data into out (or dropped, with out
  // nullptr); false when the stream is damaged, cut or cannot be read, or
  // count goes past the size. After a false every read fails.
  bool Read(unsigned char* out, size_t count);

 private:
  LzmaDecoder() = default;
  bool Start();
  bool Decode(unsigned char* out, size_t count);
  bool EndChunk();
  bool NextChunk();
  bool Fill(size_t need);
  bool StartRangeCoder();
  void SetProperties(unsigned lc, unsigned lp, unsigned pb);
  void ResetState();
  bool DecodeSymbols(size_t limit, size_t inStop);

  bool lzma2_ = false;
  bool started_ = false, failed_ = false;
  uint64_t left_ = 0;  // of the data still to come
  Source source_;

  // The input: in_[inPos_, inEnd_) not yet read, kPadding readable bytes
  // behind the buffer's end.
  std::vector<unsigned char> in_;
  size_t inPos_ = 0, inEnd_ = 0;
  bool inputEnded_ = false;

  // The dictionary: dic_[-1] is the byte before dic_[0] (0 after a reset),
  // pos_ where the next byte goes; full_ bytes of it hold data that matches
  // may copy.
  std::unique_ptr<unsigned char[]> dicBuffer_;
  unsigned char* dic_ = nullptr;
  size_t capacity_ = 0, pos_ = 0, full_ = 0;

  // The coder.
  uint32_t range_ = 0, code_ = 0;
  unsigned state_ = 0;
  uint32_t reps_[4] = {0, 0, 0, 0};
  unsigned lc_ = 0, lp_ = 0, pb_ = 0;
  std::vector<uint16_t> probs_;
  uint32_t pendingLen_ = 0;  // of a match cut short by the end of a step

  // LZMA2: the chunk being decoded.
  uint64_t chunkLeft_ = 0;                       // of its data
  size_t chunkEnd_ = 0;                          // of its packed bytes in in_
  bool chunkToEnd_ = false;                      // an LZMA chunk decoded whole, its end not checked yet
  bool chunkStored_ = false, chunkCut_ = false;  // its bytes as they are; the input ends in it
  bool needDictionaryReset_ = true, needProperties_ = true;
  bool streamEnded_ = false;
};

}  // namespace volumes
