#include "volumes/volume.h"

#include "volumes/short_names.h"

namespace volumes {

std::string DosLabel(std::string_view text) {
  if (text.empty()) return {};
  std::string label;
  for (unsigned char c : text) {
    if (label.size() == 11) break;
    if (c >= 0x80 && c < 0xC0) continue;  // the rest of a UTF-8 sequence
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
    // Labels may hold blanks; anything else DOS forbids in names becomes '_'.
    label.push_back(c == ' ' || IsDosNameChar(c) ? char(c) : '_');
  }
  label.resize(11, ' ');
  return label;
}

}  // namespace volumes
