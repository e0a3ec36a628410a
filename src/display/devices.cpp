/*
 * Copies a name without its trailing blanks and appends a zero byte.
 */
#include "display/devices.h"

namespace display {

std::string ZeroTerminatedName(const std::string& name) {
  std::string z = name;
  while (!z.empty() && z.back() == ' ') z.pop_back();
  z.push_back('\0');
  return z;
}

}  // namespace display
