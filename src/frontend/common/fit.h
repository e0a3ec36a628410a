// Where the screen image stands in the window: the monitor's 4:3 shape,
// whole multiples of the image's rows where the window allows, centred and
// letterboxed in black.
#pragma once

namespace frontend {

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

// The image of imageWidth x imageHeight pixels (720 x 400 text, or a mode's
// size) in a window of that size.
Box FitImage(int imageWidth, int imageHeight, int windowWidth, int windowHeight);

// The window size to start with: twice 640 x 480, or the largest 4:3 size
// within the room given.
void StartSize(int roomWidth, int roomHeight, int& width, int& height);

}  // namespace frontend
