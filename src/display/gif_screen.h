// The GIF screen: the header's facts beside a menu of the video modes the
// hardware has, then the picture in the mode chosen until a key is pressed.
#pragma once

#include <string>

#include "display/devices.h"

namespace display {

// name: the picture's full path, maybe with blanks at its end. Returns with
// the entry video mode set again and the pointer hidden.
void ShowGifScreen(Devices& d, const std::string& name);

}  // namespace display
