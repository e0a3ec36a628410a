/*
 * Runs a highlight bar over a list or a column-major grid of strings. ListPick and GridPick
 * prepare the screen, fix the layout in a helper object, draw it once and hand that object to
 * RunInputLoop, through which its Key and LeftButton are reached. Both handlers answer nullopt to
 * carry on or a code that ends the call. Item numbers are 1-based throughout, so item k is
 * items_[k - 1]. The bar and the first item shown live in the helper and go back to the call
 * struct only at the end. All drawing passes through PutClipped.
 */
#include "textui/pickers.h"

#include <algorithm>
#include <string_view>

#include "machine/bios_data.h"
#include "textui/clock.h"
#include "textui/scan_codes.h"

namespace textui {

namespace {

// The code of a key that a picker does not handle itself: its character, or
// minus the scan code of an extended key.
int16_t KeyCode(machine::Keystroke key) {
  return key.character != 0 ? int16_t(key.character) : int16_t(-int(key.scan));
}

// The size is cut to 7FFFh before it becomes an int, so each item number fits the int16_t fields
// of the call. A negative count passes through, which is why the pickers test for count_ < 1 and
// not for 0.
int ItemCount(size_t items, int16_t count) { return std::min<int>(count, int(std::min<size_t>(items, 0x7FFF))); }

}  // namespace

void Pickers::PutClipped(int row, int column, std::string_view text, int width, uint8_t attribute) {
  const int columns = screen_.Columns();
  const int rows = pc_.memory.Read8(machine::bda::kSegment, machine::bda::kRowsMinusOne) + 1;
  if (row < 1 || row > rows || column < 1 || column > columns) return;
  if (width < 0) width = int(text.size());
  // With 80 columns, 12 cells asked for at column 75 become 6. Without this cut the run would go
  // on into the next row, as the buffer is linear.
  width = std::min(width, columns - column + 1);
  const int chars = std::min(width, int(text.size()));
  BufferPos pos = screen_.ActivePageCell(row, column);
  screen_.PutText(pos, chars, text.data(), attribute);
  // PutText has moved pos past the text, so the blanks start right behind it.
  screen_.FillCells(pos, width - chars, uint16_t(' ' | (attribute << 8)));
}

// One call of the list picker: the window fixed at entry and its bar.
class ListPicker : public PickerInput {
 public:
  ListPicker(Pickers& owner, const ListPickCall& call, int count)
      : owner_(owner),
        items_(call.items),
        count_(count),
        current_(call.current),
        top_(call.top),
        normal_(uint8_t(call.normalColour)),
        highlight_(uint8_t(call.highlightColour)),
        row_(call.row),
        column_(call.column) {
    if (count_ < 1) {  // no items: nothing shown, nothing moves
      // An empty range makes Redraw's loop do nothing, and lines_ stays 0, so LeftButton finds
      // every press off the items.
      last_ = top_ - 1;
      return;
    }
    // The order matters: top first, then the window's end, then the bar inside both. With 30
    // items, top 28 and height 10, last_ is 30 and lines_ is 3, and the window keeps 3 lines for
    // the whole call. A bar at item 5 is moved to 28.
    top_ = std::clamp(top_, 1, count_);
    const int h = std::min(std::max(int(call.height), 1), count_);
    last_ = std::min(top_ + h - 1, count_);
    lines_ = last_ - top_ + 1;
    current_ = std::clamp(current_, top_, last_);
  }

  int Current() const { return current_; }
  int Top() const { return top_; }

  void Redraw() {
    owner_.mouseKeys_.MouseHide();
    for (int k = top_; k <= last_; ++k) {
      // Width -1 makes the bar as long as the item's own text, the same length that LeftButton
      // tests.
      owner_.PutClipped(row_ + k - top_, column_, items_[k - 1], -1, k == current_ ? highlight_ : normal_);
    }
    owner_.mouseKeys_.MouseShow();
  }

  std::optional<int16_t> Key(machine::Keystroke key) override {
    if (key.character != 0) return KeyCode(key);
    const int oldCurrent = current_, oldTop = top_;
    switch (key.scan) {
      case kScanDown:
        if (count_ < 1 || current_ == count_) break;
        // top_ and last_ move together here and in each case below, which keeps last_ - top_ + 1
        // equal to lines_.
        if (++current_ > last_) ++top_, ++last_;
        break;
      case kScanUp:
        if (count_ < 1 || current_ == 1) break;
        if (--current_ < top_) --top_, --last_;
        break;
      case kScanHome:
        if (count_ < 1) break;
        current_ = 1, top_ = 1, last_ = lines_;
        break;
      case kScanEnd:
        if (count_ < 1) break;
        current_ = count_, last_ = count_, top_ = count_ - lines_ + 1;
        break;
      case kScanPgUp: {
        if (count_ < 1) break;
        // The step is cut so that top_ stops at 1: with 5 lines, top 4 moves by 3. The bar moves
        // by the same step and so keeps its line in the window; once top_ is 1 the key changes
        // nothing.
        const int d = lines_ >= top_ ? top_ - 1 : lines_;
        current_ -= d, top_ -= d, last_ -= d;
        break;
      }
      case kScanPgDn: {
        if (count_ < 1) break;
        // The mirror of PgUp: with 12 items, 5 lines and last_ 10, the step is 2 and the window
        // ends on item 12.
        const int d = last_ + lines_ > count_ ? count_ - last_ : lines_;
        current_ += d, top_ += d, last_ += d;
        break;
      }
      default:
        return KeyCode(key);
    }
    // Redrawn only on a change, so a key held down at either end of the list writes nothing to the
    // screen.
    if (current_ != oldCurrent || top_ != oldTop) Redraw();
    return std::nullopt;
  }

  std::optional<int16_t> LeftButton(int pointerRow, int pointerColumn) override {
    const int line = pointerRow - (row_ - 1);
    if (line < 0 || line >= lines_) return kLeftOffItems;
    const int k = top_ + line;
    const int length = int(items_[k - 1].size());
    if (pointerColumn < column_ - 1 || pointerColumn >= column_ - 1 + length) return kLeftOffItems;
    // Reached only for a press on an item's text, so presses elsewhere are not entered as clicks
    // by this method.
    const bool doubleClick = owner_.listClick.Press(TickCount(owner_.pc_));
    if (k != current_) {
      current_ = k;
      Redraw();
    }
    // Tested after the bar has moved, so the caller finds the clicked item in current when the
    // result is kDoubleClick.
    if (doubleClick) return kDoubleClick;
    return std::nullopt;
  }

 private:
  Pickers& owner_;
  std::span<const std::string> items_;
  const int count_;
  int current_;
  int top_;
  int last_ = 0;   // the item on the window's last line
  int lines_ = 0;  // lines shown, fixed for the call
  const uint8_t normal_, highlight_;
  const int row_, column_;
};

void Pickers::ListPick(ListPickCall& call) {
  // Must come before the first drawing: it detects the display if that has not been done, and
  // ActivePageCell needs the video segment that this sets.
  screen_.MouseCellSize();
  listClick.Reset(TickCount(pc_));
  const int itemCount = ItemCount(call.items.size(), call.count);
  ListPicker picker(*this, call, itemCount);
  picker.Redraw();
  call.result = RunInputLoop(pc_, screen_, mouseKeys_, listClick, picker, call.row, call.column);
  // With no items the picker never clamped its numbers, so the caller's values are left alone.
  if (itemCount >= 1) {
    call.current = int16_t(picker.Current());
    call.top = int16_t(picker.Top());
  }
}

// One call of the grid picker: the layout fixed at entry and its bar.
class GridPicker : public PickerInput {
 public:
  GridPicker(Pickers& owner, const GridPickCall& call, int count)
      : owner_(owner),
        items_(call.items),
        count_(count),
        current_(call.current),
        top_(call.top),
        normal_(uint8_t(call.normalColour)),
        highlight_(uint8_t(call.highlightColour)),
        rows_(std::max(int(call.rows), 1)),
        columns_(std::max(int(call.columns), 1)),
        row_(call.row),
        column_(call.column) {
    width_ = items_.Empty() ? 0 : int(std::min<size_t>(items_[0].size(), 0x7FFF));
    // The distance between the left edges of two neighbouring grid columns.
    pitch_ = width_ + std::max(int(call.gap), 0);
    pageSize_ = rows_ * columns_;
    if (count_ < 1) return;
    top_ = std::clamp(top_, 1, count_);
    // The page always starts at the head of a grid column: with 5 rows, top 8 becomes 6. Later
    // moves change top_ by whole columns or set it to 1, so this holds for the whole call.
    top_ -= (top_ - 1) % rows_;
    current_ = std::clamp(current_, 1, count_);
  }

  int Current() const { return current_; }
  int Top() const { return top_; }

  void Redraw() {
    owner_.mouseKeys_.MouseHide();
    if (width_ > 0) {
      // Column-major from the top-left cell; cells off the screen are skipped.
      const int screenColumns = owner_.screen_.Columns();
      for (int j = 0; j < columns_; ++j) {
        const int x = column_ + j * pitch_;
        // The later columns lie further right still, so the loop can end here.
        if (x > screenColumns) break;
        // The BIOS row count is a byte plus one, so a screen has at most 256 rows and a huge rows
        // value costs no useless passes.
        for (int i = 0; i < std::min(rows_, 256); ++i) {
          const int k = top_ + j * rows_ + i;
          // Numbers past the last item give an empty text, which PutClipped pads to the full
          // width; this wipes what an earlier page showed in that cell.
          const std::string_view text = k >= 1 && k <= count_ ? items_[k - 1] : "";
          const uint8_t attribute = k == current_ ? highlight_ : normal_;
          owner_.PutClipped(row_ + i, x, text.substr(0, width_), width_, attribute);
        }
      }
    }
    owner_.mouseKeys_.MouseShow();
  }

  std::optional<int16_t> Key(machine::Keystroke key) override {
    if (key.character != 0) return KeyCode(key);
    const int oldCurrent = current_, oldTop = top_;
    switch (key.scan) {
      case kScanDown:
        if (count_ < 1 || current_ == count_) break;
        // Leaving the page shifts it by one column, not by a page: with 5 rows and 3 columns,
        // going from item 15 to 16 moves top_ from 1 to 6.
        if (++current_ - top_ >= pageSize_) top_ += rows_;
        break;
      case kScanUp:
        if (count_ < 1 || current_ == 1) break;
        if (--current_ < top_) top_ -= rows_;
        break;
      case kScanRight:
        if (count_ < 1) break;
        // A step to the right keeps the row unless the last column is short: with 5 rows and 13
        // items, item 10 leads to 13.
        current_ = std::min(current_ + rows_, count_);
        if (current_ - top_ >= pageSize_) top_ += rows_;
        break;
      case kScanLeft:
        if (count_ < 1) break;
        if (current_ > rows_) {
          if ((current_ -= rows_) < top_) top_ -= rows_;
        } else {
          // From anywhere in the first column the bar goes to item 1.
          current_ = 1, top_ = 1;
        }
        break;
      default:
        // Home, End, PgUp and PgDn are not handled by the grid and end the call with their
        // negative scan codes, Home as -71.
        return KeyCode(key);
    }
    if (current_ != oldCurrent || top_ != oldTop) Redraw();
    return std::nullopt;
  }

  std::optional<int16_t> LeftButton(int pointerRow, int pointerColumn) override {
    const int i = pointerRow - (row_ - 1);
    // The width test also guards the division below, since pitch_ is 0 when both width and gap
    // are.
    if (count_ < 1 || width_ == 0 || i < 0 || i >= rows_) return kLeftOffItems;
    const int offset = pointerColumn - (column_ - 1);
    if (offset < 0) return kLeftOffItems;
    // With width 12 and gap 2, offset 27 gives column 1 with 13 left over, which lies in the gap
    // and counts as off the items.
    const int j = offset / pitch_;
    if (j >= columns_ || offset - j * pitch_ >= width_) return kLeftOffItems;
    const bool doubleClick = owner_.gridClick.Press(TickCount(owner_.pc_));
    // A blank cell of a page that is not full stands for the last item.
    const int k = std::min(top_ + i + j * rows_, count_);
    if (k != current_) {
      current_ = k;
      Redraw();
    }
    if (doubleClick) return kDoubleClick;
    return std::nullopt;
  }

 private:
  Pickers& owner_;
  ItemTexts items_;
  const int count_;
  int current_;
  int top_;
  const uint8_t normal_, highlight_;
  const int rows_, columns_;
  // Width of item 1, distance between columns and cells on a page, set once by the constructor.
  int width_ = 0, pitch_ = 0, pageSize_ = 0;
  const int row_, column_;
};

void Pickers::GridPick(GridPickCall& call) {
  screen_.MouseCellSize();
  gridClick.Reset(TickCount(pc_));
  const int itemCount = ItemCount(call.items.Size(), call.count);
  GridPicker picker(*this, call, itemCount);
  picker.Redraw();
  call.result = RunInputLoop(pc_, screen_, mouseKeys_, gridClick, picker, call.row, call.column);
  if (itemCount >= 1) {
    call.current = int16_t(picker.Current());
    call.top = int16_t(picker.Top());
  }
}

}  // namespace textui
