#include "frontend/headless/script.h"

#include <charconv>
#include <sstream>
#include <string_view>

#include "frontend/common/keys.h"

namespace frontend {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits off the next blank-separated word.
std::string_view Word(std::string_view& rest) {
  rest = Trim(rest);
  size_t end = rest.find_first_of(" \t");
  std::string_view w = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return w;
}

bool Number(std::string_view w, int& out, int base = 10) {
  if (w.empty()) return false;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), out, base);
  return ec == std::errc() && p == w.data() + w.size();
}

// UTF-8 text to code page 437 bytes; false on a character the code page lacks.
bool ToCp437(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t cp = len == 1 ? lead : char32_t(lead & (0x3F >> (len - 1)));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    auto c = UnicodeToCp437(cp);
    if (!c) return false;
    out += char(*c);
    i += len;
  }
  return true;
}

// Text of an expect: the rest of the line; double quotes around it keep blanks at its ends.
std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

std::optional<uint16_t> Button(std::string_view w) {
  if (w == "left") return uint16_t(1);
  if (w == "right") return uint16_t(2);
  if (w == "middle") return uint16_t(4);
  return std::nullopt;
}

// Drops a trailing comment from a line of words only.
std::string_view WithoutComment(std::string_view s) {
  size_t hash = s.find(" #");
  return hash == std::string_view::npos ? s : s.substr(0, hash);
}

}  // namespace

std::optional<std::vector<Action>> ParseScript(const std::string& text, std::string& error) {
  std::vector<Action> actions;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    std::string_view rest = trimmed;
    std::string_view verb = Word(rest);
    Action base;
    base.line = lineNo;
    base.source = std::string(trimmed);
    auto fail = [&](const std::string& why) {
      error = "script line " + std::to_string(lineNo) + ": " + why + ": " + std::string(trimmed);
      return std::nullopt;
    };
    auto add = [&](Action a) { actions.push_back(std::move(a)); };
    auto cell = [&](std::string_view& r, int& row, int& col) {
      return Number(Word(r), row) && Number(Word(r), col) && row >= 1 && col >= 1;
    };

    if (verb == "key") {
      std::string_view name = Trim(WithoutComment(rest));
      auto key = KeyForName(name);
      if (!key) return fail("unknown key");
      Action a = base;
      a.kind = Action::Kind::kKey;
      a.key = *key;
      add(a);
    } else if (verb == "type") {
      // The rest of the line after one blank, as it stands.
      std::string_view body = line.substr(line.find("type") + 4);
      if (!body.empty() && body.front() == ' ') body.remove_prefix(1);
      std::string bytes;
      if (!ToCp437(body, bytes)) return fail("a character outside code page 437");
      for (char c : bytes) {
        Action a = base;
        a.kind = Action::Kind::kKey;
        a.key = KeyForCharacter(uint8_t(c));
        add(a);
      }
    } else if (verb == "move" || verb == "click" || verb == "dblclick") {
      rest = WithoutComment(rest);
      Action move = base;
      move.kind = Action::Kind::kMove;
      if (!cell(rest, move.row, move.col)) return fail("needs ROW COL");
      uint16_t button = 1;
      std::string_view b = Word(rest);
      if (!b.empty()) {
        if (verb != "click" || !Button(b)) return fail("bad button");
        button = *Button(b);
      }
      if (!Trim(rest).empty()) return fail("too many words");
      add(move);
      if (verb == "move") continue;
      for (int clicks = verb == "dblclick" ? 2 : 1; clicks > 0; --clicks) {
        Action tick = base, down = base, up = base;
        tick.kind = Action::Kind::kWait;
        tick.count = 1;
        down.kind = Action::Kind::kDown;
        up.kind = Action::Kind::kUp;
        down.button = up.button = button;
        add(tick);
        add(down);
        add(up);
      }
    } else if (verb == "down" || verb == "up") {
      auto b = Button(Trim(WithoutComment(rest)));
      if (!b) return fail("needs left, right or middle");
      Action a = base;
      a.kind = verb == "down" ? Action::Kind::kDown : Action::Kind::kUp;
      a.button = *b;
      add(a);
    } else if (verb == "wait") {
      Action a = base;
      a.kind = Action::Kind::kWait;
      if (!Number(Trim(WithoutComment(rest)), a.count) || a.count < 0) return fail("needs a number of ticks");
      add(a);
    } else if (verb == "expect") {
      Action a = base;
      a.kind = Action::Kind::kExpect;
      if (!cell(rest, a.row, a.col)) return fail("needs ROW COL TEXT");
      // One blank separates COL from the text; the rest stands as written.
      if (!ToCp437(Unquote(rest), a.text)) return fail("a character outside code page 437");
      if (a.text.empty()) return fail("needs a text");
      add(a);
    } else if (verb == "expect-attr") {
      rest = WithoutComment(rest);
      Action a = base;
      a.kind = Action::Kind::kExpectAttr;
      if (!cell(rest, a.row, a.col)) return fail("needs ROW COL ATTR [LEN]");
      std::string_view attr = Word(rest);
      int value = 0;
      bool ok = attr.size() > 2 && attr.substr(0, 2) == "0x" ? Number(attr.substr(2), value, 16)
                : !attr.empty() && (attr.back() == 'h' || attr.back() == 'H')
                    ? Number(attr.substr(0, attr.size() - 1), value, 16)
                    : Number(attr, value);
      if (!ok || value < 0 || value > 255) return fail("bad attribute (decimal, 0x4F or 4Fh)");
      a.attribute = uint8_t(value);
      a.count = 1;
      std::string_view len = Word(rest);
      if (!len.empty() && (!Number(len, a.count) || a.count < 1)) return fail("bad length");
      add(a);
    } else if (verb == "expect-mode") {
      Action a = base;
      a.kind = Action::Kind::kExpectMode;
      if (!Number(Trim(WithoutComment(rest)), a.count)) return fail("needs a mode number");
      add(a);
    } else if (verb == "screen" || verb == "attrs" || verb == "picture" || verb == "snapshot") {
      Action a = base;
      a.kind = verb == "screen"    ? Action::Kind::kScreen
               : verb == "attrs"   ? Action::Kind::kAttrs
               : verb == "picture" ? Action::Kind::kPicture
                                   : Action::Kind::kSnapshot;
      a.text = std::string(Trim(rest));
      if (a.text.empty()) return fail("needs a file name (- for standard output)");
      if (a.kind == Action::Kind::kSnapshot && a.text == "-") return fail("needs a file name");
      add(a);
    } else {
      return fail("unknown action");
    }
  }
  return actions;
}

}  // namespace frontend
