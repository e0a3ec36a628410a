// Byte sources for the decoders and a buffered reader over them. The kit reads
// pictures through the PC's DOS file services; tools and benchmarks read from
// memory. Reads go through one fixed-size buffer: nothing is sized from what a
// file declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/file_service.h"

namespace gfx {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes into dst; fewer only at the end of the data or on an error.
  virtual size_t Read(uint8_t* dst, size_t n) = 0;
  virtual bool Seek(uint32_t position) = 0;
  virtual std::optional<uint32_t> Size() = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit MemorySource(const std::vector<uint8_t>& bytes) : MemorySource(bytes.data(), bytes.size()) {}
  explicit MemorySource(std::vector<uint8_t>&&) = delete;  // would not outlive the source
  size_t Read(uint8_t* dst, size_t n) override;
  bool Seek(uint32_t position) override;
  std::optional<uint32_t> Size() override { return uint32_t(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A file opened by its DOS name through the PC's file services; closed on
// destruction.
class DosFileSource : public ByteSource {
 public:
  // files may be null (a PC without DOS): then nothing opens.
  explicit DosFileSource(machine::FileService* files) : files_(files) {}
  ~DosFileSource() override;
  DosFileSource(const DosFileSource&) = delete;
  DosFileSource& operator=(const DosFileSource&) = delete;
  // False when the file cannot be opened.
  bool Open(std::string_view name);
  size_t Read(uint8_t* dst, size_t n) override;
  bool Seek(uint32_t position) override;
  std::optional<uint32_t> Size() override;

 private:
  machine::FileService* files_;
  uint16_t handle_ = 0;
  bool open_ = false;
};

class BufferedReader {
 public:
  static constexpr size_t kChunk = 32768;
  // The buffer is not cleared first: a small file touches no more of it
  // than it fills.
  explicit BufferedReader(ByteSource& source)
      : source_(source), buffer_(std::make_unique_for_overwrite<uint8_t[]>(kChunk)) {}

  // The next byte, or -1 at the end of the data.
  int Get() {
    if (pos_ == len_ && !Refill()) return -1;
    return buffer_[pos_++];
  }
  // Up to n bytes; fewer only at the end.
  size_t Read(uint8_t* dst, size_t n);
  // Skips n bytes; false when the data ended first.
  bool Skip(size_t n);
  bool Seek(uint32_t position);
  std::optional<uint32_t> Size() { return source_.Size(); }

  // Direct access to the buffered bytes: at least one byte unless at the end.
  const uint8_t* Window(size_t& available) {
    if (pos_ == len_) Refill();
    available = len_ - pos_;
    return buffer_.get() + pos_;
  }
  void Advance(size_t n) { pos_ += n; }

 private:
  bool Refill();
  ByteSource& source_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
};

// A DOS name as the kit is given it, without the blanks that may follow it
// (DOS ignores trailing blanks of a name).
std::string_view TrimName(const char* zeroTerminatedName);

}  // namespace gfx
