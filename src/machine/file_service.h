// DOS file handle services by name (INT 21h 3Dh open, 3Fh read, 42h seek,
// 3Eh close), as the graphics kit and the GIF header reader use them. A name
// is a DOS path: drive letter, folders, 8.3 names or their aliases.
#pragma once

#include <cstdint>
#include <string_view>

namespace machine {

class FileService {
 public:
  virtual ~FileService() = default;
  // Each returns 0 or a DOS error number (2 file not found, 3 path not found,
  // 4 too many open files, 5 access denied, 6 invalid handle, 15 invalid drive).
  virtual uint16_t Open(std::string_view name, uint16_t& handle) = 0;
  virtual uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) = 0;
  // whence: 0 from the start, 1 from the current place, 2 from the end.
  virtual uint16_t Seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position) = 0;
  virtual uint16_t Close(uint16_t handle) = 0;
};

}  // namespace machine
