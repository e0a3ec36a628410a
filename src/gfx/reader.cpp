/*
 * Serves picture bytes from memory or from an open DOS file, and puts a 32 KB buffer in front of
 * either. The sources keep their own position; BufferedReader pulls a chunk from its source
 * whenever its window is used up. DosFileSource needs a successful Open first, since until then
 * its reads give 0 bytes and its seeks fail.
 */
#include "gfx/reader.h"

#include <algorithm>
#include <cstring>

namespace gfx {

size_t MemorySource::Read(uint8_t* dst, size_t n) {
  // Cannot wrap below zero: Seek refuses positions past size_, and a read moves pos_ by no more
  // than what is left.
  const size_t k = std::min(n, size_ - pos_);
  if (k) std::memcpy(dst, data_ + pos_, k);
  pos_ += k;
  return k;
}

bool MemorySource::Seek(uint32_t position) {
  if (position > size_) return false;
  pos_ = position;
  return true;
}

DosFileSource::~DosFileSource() {
  if (open_) files_->Close(handle_);
}

bool DosFileSource::Open(std::string_view name) {
  if (open_ || !files_) return false;
  open_ = files_->Open(name, handle_) == 0;
  return open_;
}

size_t DosFileSource::Read(uint8_t* dst, size_t n) {
  if (!open_) return 0;
  size_t total = 0;
  while (total < n) {
    // The file service takes a 16-bit count, so a request for 100000 bytes goes as 65535 and then
    // 34465.
    const uint16_t want = uint16_t(std::min<size_t>(n - total, 0xFFFF));
    uint16_t got = 0;
    if (files_->Read(handle_, dst + total, want, got) != 0) break;
    total += std::min(got, want);
    if (got < want) break;
  }
  return total;
}

bool DosFileSource::Seek(uint32_t position) {
  uint32_t at = 0;
  return open_ && files_->Seek(handle_, 0, int32_t(position), at) == 0 && at == position;
}

std::optional<uint32_t> DosFileSource::Size() {
  if (!open_) return std::nullopt;
  uint32_t here = 0, end = 0;
  if (files_->Seek(handle_, 1, 0, here) != 0) return std::nullopt;
  if (files_->Seek(handle_, 2, 0, end) != 0) return std::nullopt;
  // Measuring moved the file to its end; without this step the next read would find no data.
  if (files_->Seek(handle_, 0, int32_t(here), here) != 0) return std::nullopt;
  return end;
}

// Overwrites the whole window, so callers come here only when pos_ has reached len_.
bool BufferedReader::Refill() {
  pos_ = 0;
  len_ = source_.Read(buffer_.get(), kChunk);
  return len_ > 0;
}

size_t BufferedReader::Read(uint8_t* dst, size_t n) {
  size_t total = 0;
  while (total < n) {
    if (pos_ == len_ && !Refill()) break;
    const size_t k = std::min(n - total, len_ - pos_);
    std::memcpy(dst + total, buffer_.get() + pos_, k);
    pos_ += k;
    total += k;
  }
  return total;
}

bool BufferedReader::Skip(size_t n) {
  while (n) {
    if (pos_ == len_ && !Refill()) return false;
    const size_t k = std::min(n, len_ - pos_);
    pos_ += k;
    n -= k;
  }
  return true;
}

bool BufferedReader::Seek(uint32_t position) {
  // Dropping the window makes the next read refill from the new place instead of handing out old
  // bytes.
  pos_ = len_ = 0;
  return source_.Seek(position);
}

std::string_view TrimName(const char* zeroTerminatedName) {
  if (!zeroTerminatedName) return {};
  std::string_view name(zeroTerminatedName);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace gfx
