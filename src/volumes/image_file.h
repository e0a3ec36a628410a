// A host file that a drive is made of (a disk image or an archive), opened
// read-only once and read at any position; nothing ever writes to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "volumes/unique_fd.h"

namespace volumes {

class ImageFile {
 public:
  // The file at path, or nullptr with a short reason in error.
  static std::shared_ptr<ImageFile> Open(const std::string& path, std::string& error);
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  uint64_t Size() const { return size_; }
  // Reads up to count bytes at position; got < count only at the end of the
  // file. False on an I/O error.
  bool ReadAt(uint64_t position, void* buffer, size_t count, size_t& got) const;
  // True when all count bytes at position were there and read.
  bool ReadAll(uint64_t position, void* buffer, size_t count) const;
  // The bytes read from the file so far.
  uint64_t BytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

 private:
  ImageFile(UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
  UniqueFd fd_;
  uint64_t size_;
  mutable std::atomic<uint64_t> bytesRead_{0};
};

}  // namespace volumes
