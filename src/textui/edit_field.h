// A one-line input field edited in place on the active text page with the
// keyboard and the BIOS cursor. The field state outlives a call, so a later
// call can resume the same field.
#pragma once

#include <cstdint>
#include <string>

#include "machine/pc.h"
#include "textui/screen.h"

namespace textui {

class FieldEditor {
 public:
  FieldEditor(machine::Pc& pc, Screen& screen) : pc_(pc), screen_(screen) {}

  // The field is text.size() cells from (row, column), clipped to the end of
  // the row; a field that starts off the screen behaves as an empty text
  // (returns at once, textLength and code untouched). code in: low byte 1
  // resumes where the last call left the cursor, 2 at column, anything else
  // starts afresh; out: the key that ended the editing. On return text holds
  // the field's characters (its length never changes) and textLength counts
  // them through the last non-blank one.
  void EditField(std::string& text, int16_t& textLength, int16_t& code, int16_t numericOnly,
                 int16_t upperCase, int16_t doneColour, int16_t editColour, int16_t row,
                 int16_t column);

 private:
  struct FieldState {
    uint16_t pageSegment = 0;
    uint8_t page = 0;
    int rowBytes = 160;
    int firstColumn = 0, lastColumn = 0;  // 0-based
    int width = 0;
    int cursorRow = 0, cursorColumn = 0;  // 0-based
    bool insertMode = false;
    bool upperCase = false;
    uint8_t editColour = 0;
    uint8_t savedStart = 0, savedEnd = 0;  // cursor shape found at the fresh start
  };

  // Sets up the field from the arguments; false for an empty field.
  bool FreshStart(const std::string& text, int16_t upperCase, int16_t editColour, int16_t row,
                  int16_t column);
  BufferPos CellAt(int column) const;
  uint8_t CharAt(int column) const;
  void PutChar(int column, uint8_t character);
  void PaintAttributes(uint8_t attribute);
  void DrawText(const std::string& text);
  void SetEditCursorShape();
  // The end-of-text rule: the text length, and the cursor place after it.
  int TextEnd(int& cursorPlace) const;

  machine::Pc& pc_;
  Screen& screen_;
  FieldState state_;
  bool setUp_ = false;
};

}  // namespace textui
