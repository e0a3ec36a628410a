// Texts of the screens without the blanks at their end.
#pragma once

#include <string>

namespace browser {

inline std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace browser
