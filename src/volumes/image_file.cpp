/*
 * Opens a regular file and notes its size once; reads then use pread, which leaves the
 * descriptor's offset alone, so threads can share one object without a lock.
 */
#include "volumes/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace volumes {

std::shared_ptr<ImageFile> ImageFile::Open(const std::string& path, std::string& error) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open before fstat can refuse it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return nullptr;
  }
  const auto size = uint64_t(st.st_size);
  return std::shared_ptr<ImageFile>(new ImageFile(std::move(fd), size));
}

bool ImageFile::ReadAt(uint64_t position, void* buffer, size_t count, size_t& got) const {
  got = 0;
  while (got < count) {
    ssize_t n = ::pread(fd_.Get(), static_cast<char*>(buffer) + got, count - got, off_t(position + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // With 100 bytes left, a request for 512 stops here with got at 100 and succeeds; ReadAll
    // makes that false.
    if (n == 0) break;
    got += size_t(n);
  }
  bytesRead_.fetch_add(got, std::memory_order_relaxed);
  return true;
}

bool ImageFile::ReadAll(uint64_t position, void* buffer, size_t count) const {
  size_t got;
  return ReadAt(position, buffer, count, got) && got == count;
}

}  // namespace volumes
