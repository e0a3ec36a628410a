// The GIF screen: the header's facts beside a menu of the video modes the
// hardware has, then the picture in the mode chosen until a key is pressed.
#pragma once

#include <string>

#include "display/devices.h"

namespace display {

// name: the picture's full path, maybe with blanks at its end. Holds the
// pointer on the menu's lines while the menu is up; returns with the entry
// video mode set again and the pointer hidden (the caller sets its own
// pointer area again).
void ShowGifScreen(Devices& d, const std::string& name);

}  // namespace display
