/*
 * Edits a field directly in the cells of the active text page: while keys are read, the screen
 * holds the current characters, and the caller's text keeps what it held at entry. EditField
 * enters the field, passes each key to one of two handlers until one yields an exit code, then
 * copies the cells back into the text. Cursor, insert mode and field bounds live in state_, which
 * stays after the return so that a later call can resume. Its rows and columns are 0-based, while
 * the call's are 1-based.
 */
#include "textui/edit_field.h"

#include <algorithm>

#include "machine/bios_data.h"
#include "textui/scan_codes.h"

namespace textui {

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kBlank = ' ';

// Tests single characters, not the form of a number: "1-+E" passes as well.
bool Numeric(uint8_t c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'; }

uint8_t Upper(uint8_t c, bool upperCase) { return upperCase && c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

}  // namespace

BufferPos FieldEditor::CellAt(int column) const {
  // Two bytes per cell, character first: with 160 bytes a row, row 2, column 5 lies at 2 * 160 +
  // 10 = 330.
  return {state_.pageSegment, uint16_t(state_.cursorRow * state_.rowBytes + column * 2)};
}

uint8_t FieldEditor::CharAt(int column) const {
  BufferPos pos = CellAt(column);
  return screen_.GetByte(pos);
}

void FieldEditor::PutChar(int column, uint8_t character) {
  BufferPos pos = CellAt(column);
  screen_.PutByte(pos, character);
}

void FieldEditor::PaintAttributes(uint8_t attribute) {
  for (int c = state_.firstColumn; c <= state_.lastColumn; ++c) {
    BufferPos pos = CellAt(c);
    pos.offset = uint16_t(pos.offset + 1);
    screen_.PutByte(pos, attribute);
  }
}

void FieldEditor::DrawText(const std::string& text) {
  BufferPos pos = CellAt(state_.firstColumn);
  const int n = std::min(state_.width, int(std::min<size_t>(text.size(), 0x7FFF)));
  for (int i = 0; i < n; ++i) {
    screen_.PutCell(pos, uint16_t(Upper(uint8_t(text[i]), state_.upperCase) | (state_.editColour << 8)));
  }
}

void FieldEditor::SetEditCursorShape() {
  // Monochrome cells are 14 scan lines high, the others taken as 8.
  const bool mono = screen_.displayType == kDisplayMda || screen_.displayType == kDisplayHercules;
  if (mono) pc_.video.SetCursorShape(state_.insertMode ? 6 : 12, 13);
  else pc_.video.SetCursorShape(state_.insertMode ? 3 : 6, 7);
}

// Scans from the right, so blanks inside the text count: "AB C" in six cells gives length 4 and
// puts the cursor on the fifth cell. With the last cell filled the cursor stays on it, as there is
// no cell after it.
int FieldEditor::TextEnd(int& cursorPlace) const {
  for (int k = state_.lastColumn; k >= state_.firstColumn; --k) {
    if (CharAt(k) != kBlank) {
      cursorPlace = k == state_.lastColumn ? k : k + 1;
      return k - state_.firstColumn + 1;
    }
  }
  cursorPlace = state_.firstColumn;
  return 0;
}

bool FieldEditor::FreshStart(const EditFieldCall& call) {
  if (screen_.videoSegment == 0) screen_.DetectDisplay();
  const auto mode = pc_.video.GetCurrentMode();
  FieldState s;
  s.pageSegment = screen_.ActivePageSegment();
  s.page = mode.page;
  s.rowBytes = 2 * mode.columns;
  s.savedStart = pc_.video.CursorStart();
  s.savedEnd = pc_.video.CursorEnd();
  s.insertMode = int(s.savedEnd) - int(s.savedStart) >= 4;
  s.cursorRow = call.row - 1;
  s.firstColumn = call.column - 1;
  s.cursorColumn = s.firstColumn;
  s.upperCase = uint8_t(call.upperCase) == 1;
  s.editColour = uint8_t(call.editColour);
  // Only the cells of one row of the screen belong to the field.
  const int rows = pc_.memory.Read8(machine::bda::kSegment, machine::bda::kRowsMinusOne) + 1;
  const bool onScreen = s.cursorRow >= 0 && s.cursorRow < rows && s.firstColumn >= 0 && s.firstColumn < mode.columns;
  // Clipping example: ten characters at column 78 of an 80-column row get 80 - 77 = 3 cells.
  s.width = onScreen ? int(std::min<size_t>(call.text.size(), size_t(mode.columns - s.firstColumn))) : 0;
  s.lastColumn = s.firstColumn + s.width - 1;
  state_ = s;
  // An empty field also clears this flag, so a later call with code 1 or 2 starts afresh rather
  // than resuming it.
  setUp_ = s.width > 0;
  if (!setUp_) {
    pc_.video.SetCursorShape(s.savedStart, s.savedEnd);
    return false;
  }
  DrawText(call.text);
  return true;
}

bool FieldEditor::Enter(const EditFieldCall& call) {
  const uint8_t mode = uint8_t(call.code);
  // A resume keeps the place, width and insert mode of the earlier call and does not draw the new
  // text; the cells still on the screen are what is edited.
  if ((mode == 1 || mode == 2) && setUp_) {
    if (mode == 2) {
      state_.cursorColumn = std::clamp(call.column - 1, state_.firstColumn, state_.lastColumn);
    }
    // Leave painted the field in the done colour, so the edit colour has to be put back.
    PaintAttributes(uint8_t(call.editColour));
    return true;
  }
  return FreshStart(call);
}

std::optional<int16_t> FieldEditor::TypedKey(machine::Keystroke key, bool numeric) {
  FieldState& s = state_;
  const int cursor = s.cursorColumn;
  if (key.character == kBackspace) {
    if (cursor == s.firstColumn) return kBackspace;
    s.cursorColumn = cursor - 1;
    BufferPos target = CellAt(cursor - 1);
    // The tail moves left over the deleted cell. In a field of columns 10 to 19 with the cursor at
    // 15, five cells go from 15..19 to 14..18, and 19 is blanked.
    screen_.CopyCells(target, s.lastColumn - (cursor - 1), CellAt(cursor), false);
    PutChar(s.lastColumn, kBlank);
    return std::nullopt;
  }
  // Control characters end the editing before the numeric filter is asked, so Enter (13) and Esc
  // (27) work in numeric fields too.
  if (key.character <= 31) return int16_t(key.character);
  if (numeric && !Numeric(key.character)) return std::nullopt;
  if (s.insertMode) {
    BufferPos target = CellAt(cursor + 1);
    // Makes room by moving the tail one cell right, which drops the character in the last cell. On
    // the last column the count is 0.
    screen_.CopyCells(target, s.lastColumn - cursor, CellAt(cursor), true);
  }
  PutChar(cursor, Upper(key.character, s.upperCase));
  // Filling the last cell ends the editing, with the stored character as the exit code.
  if (cursor == s.lastColumn) return int16_t(Upper(key.character, s.upperCase));
  s.cursorColumn = cursor + 1;
  return std::nullopt;
}

std::optional<int16_t> FieldEditor::ExtendedKey(machine::Keystroke key, const std::string& text) {
  FieldState& s = state_;
  const int cursor = s.cursorColumn;
  switch (key.scan) {
    case kScanLeft:
      if (cursor == s.firstColumn) return int16_t(-kScanLeft);
      s.cursorColumn = cursor - 1;
      return std::nullopt;
    case kScanRight:
      if (cursor == s.lastColumn) return int16_t(-kScanRight);
      s.cursorColumn = cursor + 1;
      return std::nullopt;
    case kScanDel: {
      BufferPos target = CellAt(cursor);
      screen_.CopyCells(target, s.lastColumn - cursor, CellAt(cursor + 1), false);
      PutChar(s.lastColumn, kBlank);
      return std::nullopt;
    }
    case kScanHome:
      s.cursorColumn = s.firstColumn;
      return std::nullopt;
    case kScanEnd:
      // The cursor column is set through the reference argument; the returned length is not
      // needed.
      TextEnd(s.cursorColumn);
      return std::nullopt;
    case kScanAltC: {
      BufferPos pos = CellAt(s.firstColumn);
      screen_.FillCells(pos, s.width, uint16_t(kBlank | (s.editColour << 8)));
      s.cursorColumn = s.firstColumn;
      return std::nullopt;
    }
    case kScanAltR:
      // The caller's text is not written until Leave, so this brings back the text as passed in,
      // undoing the edits. The cursor stays where it is.
      DrawText(text);
      return std::nullopt;
    case kScanIns:
      s.insertMode = !s.insertMode;
      SetEditCursorShape();
      return std::nullopt;
    default:
      // Other extended keys end the editing as negative codes, which keeps them apart from
      // characters: F1, scan code 59, gives -59.
      return int16_t(-int(key.scan));
  }
}

void FieldEditor::Leave(EditFieldCall& call, int16_t exitCode) {
  // The cursor place is kept in the state for a resume.
  const FieldState& s = state_;
  call.code = exitCode;
  int place = 0;
  call.textLength = int16_t(TextEnd(place));
  const int n = std::min(s.width, int(std::min<size_t>(call.text.size(), 0x7FFF)));
  // Characters beyond the clipped width keep their old values in the text.
  for (int i = 0; i < n; ++i) call.text[size_t(i)] = char(CharAt(s.firstColumn + i));
  PaintAttributes(uint8_t(call.doneColour));
  pc_.video.SetCursorShape(s.savedStart, s.savedEnd);
}

void FieldEditor::EditField(EditFieldCall& call) {
  if (!Enter(call)) return;
  const bool numeric = uint8_t(call.numericOnly) == 1;
  SetEditCursorShape();
  std::optional<int16_t> exitCode;
  while (!exitCode) {
    // The key handlers change only the column in the state, so the BIOS cursor is placed anew
    // before each key.
    pc_.video.SetCursorPosition(state_.page, uint8_t(state_.cursorRow), uint8_t(state_.cursorColumn));
    const machine::Keystroke key = pc_.ReadKey();
    exitCode = key.character != 0 ? TypedKey(key, numeric) : ExtendedKey(key, call.text);
  }
  Leave(call, *exitCode);
}

}  // namespace textui
