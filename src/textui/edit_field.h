// A one-line input field edited in place on the active text page with the
// keyboard and the BIOS cursor. The field state outlives a call, so a later
// call can resume the same field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/pc.h"
#include "textui/screen.h"

namespace textui {

// One EditField call. The field is text.size() cells from (row, column),
// clipped to the end of the row. code in: low byte 1 resumes where the last
// call left the cursor, 2 at column, anything else starts afresh; out: the
// key that ended the editing. On return text holds the field's characters
// (its length never changes) and textLength counts them through the last
// non-blank one.
struct EditFieldCall {
  std::string text;
  int16_t textLength = 0;                  // out
  int16_t code = 0;                        // in and out
  int16_t numericOnly = 0, upperCase = 0;  // 1: on
  int16_t doneColour = 0, editColour = 0;
  int16_t row = 1, column = 1;
};

class FieldEditor {
 public:
  FieldEditor(machine::Pc& pc, Screen& screen) : pc_(pc), screen_(screen) {}

  // Edits the field until a key ends it (see EditFieldCall); a field that
  // starts off the screen behaves as an empty text (returns at once,
  // textLength and code untouched).
  void EditField(EditFieldCall& call);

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

  // Resumes the field or sets it up afresh; false for an empty field.
  bool Enter(const EditFieldCall& call);
  // Sets up the field from the call; false for an empty field.
  bool FreshStart(const EditFieldCall& call);
  // One key: the exit code when it ends the editing.
  std::optional<int16_t> TypedKey(machine::Keystroke key, bool numeric);
  std::optional<int16_t> ExtendedKey(machine::Keystroke key, const std::string& text);
  // Hands the field's characters back and restores the cursor.
  void Leave(EditFieldCall& call, int16_t exitCode);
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
