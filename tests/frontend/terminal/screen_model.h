// A small terminal for tests: replays what a host wrote (cursor moves,
// colours, text, clearing) onto a grid of cells, so that two runs can be
// compared by what a terminal would show rather than by their bytes. The
// terminal fills erased cells with the current background (bce).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace frontend::test {

class ScreenModel {
 public:
  struct Cell {
    uint32_t character = ' ';
    std::string fg = "d", bg = "d";  // "d" (the terminal's own), "i<n>" or "r<rrggbb>"
    bool operator==(const Cell&) const = default;
  };

  ScreenModel(int columns, int rows) : columns_(columns), rows_(rows), cells_(size_t(columns) * rows) {}

  const Cell& At(int row, int column) const { return cells_[size_t(row) * columns_ + column]; }

  // The cells of a rectangle, row by row, as they look: character,
  // foreground, background.
  std::string Describe(int top, int left, int rows, int columns) const {
    std::string out;
    for (int r = top; r < top + rows; ++r) {
      for (int c = left; c < left + columns; ++c) {
        const Cell& cell = At(r, c);
        // A blank shows its background alone.
        out += "[" + std::to_string(cell.character) + " " + (cell.character == ' ' ? "-" : cell.fg) + " " + cell.bg +
               "]";
      }
      out += "\n";
    }
    return out;
  }

  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i = Escape(bytes, i);
      } else if (c == '\r') {
        column_ = 0;
        ++i;
      } else if (c < 0x20 || c == 0x7f) {
        ++i;  // the art and frames send no other controls
      } else {
        uint32_t code = c;
        size_t length = 1;
        if (c >= 0xF0) code = c & 0x07, length = 4;
        else if (c >= 0xE0) code = c & 0x0F, length = 3;
        else if (c >= 0xC0) code = c & 0x1F, length = 2;
        for (size_t k = 1; k < length && i + k < bytes.size(); ++k)
          code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        i += length;
        Put(code);
      }
    }
  }

 private:
  void Put(uint32_t code) {
    last_ = code;
    if (row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_) {
      Cell& cell = cells_[size_t(row_) * columns_ + column_];
      cell.character = code;
      cell.fg = fg_, cell.bg = bg_;
    }
    if (column_ < columns_ - 1) ++column_;  // no wrap: the session turns it off
  }

  // Returns the index after the sequence at i.
  size_t Escape(std::string_view b, size_t i) {
    if (i + 1 >= b.size()) return b.size();
    const char kind = b[i + 1];
    if (kind == '[') {
      size_t j = i + 2;
      std::string params;
      while (j < b.size() && (b[j] < 0x40 || b[j] > 0x7e)) params += b[j++];
      if (j >= b.size()) return b.size();
      Csi(params, b[j]);
      return j + 1;
    }
    if (kind == 'P' || kind == '_' || kind == ']') {  // strings up to ST or BEL
      for (size_t j = i + 2; j < b.size(); ++j) {
        if (b[j] == '\x07') return j + 1;
        if (b[j] == '\x1b' && j + 1 < b.size() && b[j + 1] == '\\') return j + 2;
      }
      return b.size();
    }
    if (kind == '(' || kind == ')') return i + 3;
    return i + 2;
  }

  static std::vector<int> Numbers(const std::string& params) {
    std::vector<int> out;
    int value = -1;
    for (char ch : params) {
      if (ch >= '0' && ch <= '9') value = (value < 0 ? 0 : value * 10) + (ch - '0');
      else if (ch == ';' || ch == ':') out.push_back(value), value = -1;
    }
    out.push_back(value);
    return out;
  }

  void Csi(const std::string& params, char final) {
    if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '=')) return;
    const std::vector<int> n = Numbers(params);
    auto at = [&](size_t k, int fallback) { return k < n.size() && n[k] >= 0 ? n[k] : fallback; };
    switch (final) {
      case 'H':
      case 'f':
        row_ = at(0, 1) - 1, column_ = at(1, 1) - 1;
        break;
      case 'J':
        if (at(0, 0) == 2)
          for (Cell& cell : cells_) cell = Cell{' ', fg_, bg_};
        break;
      case 'm':
        Sgr(n);
        break;
      case 'C':
        column_ = std::min(column_ + std::max(at(0, 1), 1), columns_ - 1);
        break;
      case 'b':  // REP: the last character again
        for (int k = 0; k < std::max(at(0, 1), 1); ++k) Put(last_);
        break;
      case 'X':  // erased cells take the current background (bce)
        for (int k = 0; k < std::max(at(0, 1), 1) && column_ + k < columns_; ++k)
          if (row_ >= 0 && row_ < rows_) cells_[size_t(row_) * columns_ + column_ + k] = Cell{' ', fg_, bg_};
        break;
      default:
        break;
    }
  }

  void Sgr(const std::vector<int>& n) {
    for (size_t k = 0; k < n.size(); ++k) {
      const int p = n[k] < 0 ? 0 : n[k];
      auto extended = [&](std::string& into) {
        if (k + 2 < n.size() && n[k + 1] == 5) {
          into = "i" + std::to_string(n[k + 2]);
          k += 2;
        } else if (k + 4 < n.size() && n[k + 1] == 2) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "%02x%02x%02x", n[k + 2] & 0xFF, n[k + 3] & 0xFF, n[k + 4] & 0xFF);
          into = std::string("r") + hex;
          k += 4;
        }
      };
      if (p == 0) fg_ = bg_ = "d";
      else if (p >= 30 && p <= 37) fg_ = "i" + std::to_string(p - 30);
      else if (p >= 90 && p <= 97) fg_ = "i" + std::to_string(p - 90 + 8);
      else if (p >= 40 && p <= 47) bg_ = "i" + std::to_string(p - 40);
      else if (p >= 100 && p <= 107) bg_ = "i" + std::to_string(p - 100 + 8);
      else if (p == 39) fg_ = "d";
      else if (p == 49) bg_ = "d";
      else if (p == 38) extended(fg_);
      else if (p == 48) extended(bg_);
    }
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  std::string fg_ = "d", bg_ = "d";
  uint32_t last_ = ' ';
};

}  // namespace frontend::test
