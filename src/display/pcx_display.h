// The PCX display: the picture in the mode its header calls for until a key
// is pressed, or a framed message when it cannot be shown.
#pragma once

#include <string>

#include "display/devices.h"

namespace display {

// name: the picture's full path, maybe with blanks at its end. Returns with
// the entry video mode set again.
void ShowPcxPicture(Devices& d, const std::string& name);

}  // namespace display
