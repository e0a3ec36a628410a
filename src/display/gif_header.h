// The facts of a GIF picture from the first 11 bytes of its file: signature,
// version, logical screen size and the packed fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/pc.h"

namespace display {

struct GifHeader {
  int32_t width = 0;  // 0..65535
  int32_t height = 0;
  int16_t colours = 2;     // 2 ^ ((packed AND 7) + 1)
  int16_t colourBits = 3;  // ((packed >> 4) AND 7) * 3 + 3
  std::string signature;   // the 3 bytes read
  std::string version;     // the 3 bytes read
  int16_t globalTableFlag = 0;
  int16_t sortFlag = 0;
  uint8_t detail = 0;  // the packed byte
};

// Reads the header of the named file (trailing blanks are not part of the
// name) through the PC's file services. A file that cannot be opened, or that
// is shorter than 11 bytes, reads as if the missing bytes were zero bytes
// (width and height 0, 2 colours, 3 colour bits) with the missing characters
// of signature and version as blanks, and the result is false; the display
// step then reports the file itself.
bool ReadGifHeader(machine::Pc& pc, std::string_view name, GifHeader& header);

}  // namespace display
