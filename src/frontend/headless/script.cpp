#include "frontend/headless/script.h"

#include <charconv>
#include <memory>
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

// The sizes a scaled snapshot may have.
constexpr int kSmallestWindow = 64, kLargestWindow = 4096;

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

// One script line being parsed: its verb, the words after it, the action its
// steps start from, and the list they go to.
struct Line {
  std::string_view whole;  // as written, without the line end
  std::string_view verb;
  std::string_view rest;  // after the verb and one blank
  Action base;
  std::vector<Action>& out;

  Action& Add(Action::Kind kind) {
    out.push_back(base);
    out.back().kind = kind;
    return out.back();
  }
};

// A parser adds the line's actions and returns nullptr, or returns why the line is wrong.
using Parser = const char* (*)(Line&);

bool Cell(std::string_view& rest, int& row, int& col) {
  return Number(Word(rest), row) && Number(Word(rest), col) && row >= 1 && col >= 1;
}

const char* ParseKey(Line& l) {
  auto key = KeyForName(Trim(WithoutComment(l.rest)));
  if (!key) return "unknown key";
  l.Add(Action::Kind::kKey).key = *key;
  return nullptr;
}

const char* ParseType(Line& l) {
  // The rest of the line after one blank, as it stands.
  std::string_view body = l.whole.substr(l.whole.find("type") + 4);
  if (!body.empty() && body.front() == ' ') body.remove_prefix(1);
  std::string bytes;
  if (!ToCp437(body, bytes)) return "a character outside code page 437";
  l.out.reserve(l.out.size() + bytes.size());
  for (char c : bytes) l.Add(Action::Kind::kKey).key = KeyForCharacter(uint8_t(c));
  return nullptr;
}

// move, click and dblclick: the pointer to a cell, then for a click one tick,
// down and up, twice for a double click.
const char* ParsePointer(Line& l) {
  std::string_view rest = WithoutComment(l.rest);
  int row, col;
  if (!Cell(rest, row, col)) return "needs ROW COL";
  uint16_t button = 1;
  std::string_view b = Word(rest);
  if (!b.empty()) {
    if (l.verb != "click" || !Button(b)) return "bad button";
    button = *Button(b);
  }
  if (!Trim(rest).empty()) return "too many words";
  Action& move = l.Add(Action::Kind::kMove);
  move.row = row;
  move.col = col;
  const int clicks = l.verb == "dblclick" ? 2 : l.verb == "click" ? 1 : 0;
  for (int i = 0; i < clicks; ++i) {
    l.Add(Action::Kind::kWait).count = 1;
    l.Add(Action::Kind::kDown).button = button;
    l.Add(Action::Kind::kUp).button = button;
  }
  return nullptr;
}

const char* ParseButton(Line& l) {
  auto b = Button(Trim(WithoutComment(l.rest)));
  if (!b) return "needs left, right or middle";
  l.Add(l.verb == "down" ? Action::Kind::kDown : Action::Kind::kUp).button = *b;
  return nullptr;
}

const char* ParseWait(Line& l) {
  int ticks;
  if (!Number(Trim(WithoutComment(l.rest)), ticks) || ticks < 0) return "needs a number of ticks";
  l.Add(Action::Kind::kWait).count = ticks;
  return nullptr;
}

const char* ParseExpect(Line& l) {
  std::string_view rest = l.rest;
  int row, col;
  if (!Cell(rest, row, col)) return "needs ROW COL TEXT";
  // One blank separates COL from the text; the rest stands as written.
  std::string text;
  if (!ToCp437(Unquote(rest), text)) return "a character outside code page 437";
  if (text.empty()) return "needs a text";
  Action& a = l.Add(Action::Kind::kExpect);
  a.row = row;
  a.col = col;
  a.text = std::move(text);
  return nullptr;
}

// An attribute in decimal, 0x4F or 4Fh.
bool Attribute(std::string_view w, uint8_t& out) {
  int value = 0;
  bool ok = w.size() > 2 && w.substr(0, 2) == "0x"               ? Number(w.substr(2), value, 16)
            : !w.empty() && (w.back() == 'h' || w.back() == 'H') ? Number(w.substr(0, w.size() - 1), value, 16)
                                                                 : Number(w, value);
  if (!ok || value < 0 || value > 255) return false;
  out = uint8_t(value);
  return true;
}

const char* ParseExpectAttr(Line& l) {
  std::string_view rest = WithoutComment(l.rest);
  int row, col, count = 1;
  uint8_t attribute;
  if (!Cell(rest, row, col)) return "needs ROW COL ATTR [LEN]";
  if (!Attribute(Word(rest), attribute)) return "bad attribute (decimal, 0x4F or 4Fh)";
  std::string_view len = Word(rest);
  if (!len.empty() && (!Number(len, count) || count < 1)) return "bad length";
  Action& a = l.Add(Action::Kind::kExpectAttr);
  a.row = row;
  a.col = col;
  a.attribute = attribute;
  a.count = count;
  return nullptr;
}

const char* ParseExpectMode(Line& l) {
  int mode;
  if (!Number(Trim(WithoutComment(l.rest)), mode)) return "needs a mode number";
  l.Add(Action::Kind::kExpectMode).count = mode;
  return nullptr;
}

// screen, attrs and picture: a dump to a file.
const char* ParseDump(Line& l) {
  std::string_view file = Trim(l.rest);
  if (file.empty()) return "needs a file name (- for standard output)";
  const Action::Kind kind = l.verb == "screen"  ? Action::Kind::kScreen
                            : l.verb == "attrs" ? Action::Kind::kAttrs
                                                : Action::Kind::kPicture;
  l.Add(kind).text = std::string(file);
  return nullptr;
}

const char* ParseSnapshot(Line& l) {
  std::string_view file = Trim(l.rest);
  if (file.empty() || file == "-") return "needs a file name";
  l.Add(Action::Kind::kSnapshot).text = std::string(file);
  return nullptr;
}

// The window's size comes first, so that the file name may hold blanks.
const char* ParseScaledSnapshot(Line& l) {
  std::string_view rest = l.rest;
  int width, height;
  if (!Number(Word(rest), width) || !Number(Word(rest), height) || width < kSmallestWindow ||
      height < kSmallestWindow || width > kLargestWindow || height > kLargestWindow)
    return "needs WIDTH HEIGHT (64 to 4096 pixels) and a file name";
  std::string_view file = Trim(rest);
  if (file.empty() || file == "-") return "needs a file name";
  Action& a = l.Add(Action::Kind::kScaledSnapshot);
  a.col = width;
  a.row = height;
  a.text = std::string(file);
  return nullptr;
}

// clang-format off
constexpr std::pair<std::string_view, Parser> kParsers[] = {
    {"key", ParseKey},           {"type", ParseType},
    {"move", ParsePointer},      {"click", ParsePointer},
    {"dblclick", ParsePointer},  {"down", ParseButton},
    {"up", ParseButton},         {"wait", ParseWait},
    {"expect", ParseExpect},     {"expect-attr", ParseExpectAttr},
    {"expect-mode", ParseExpectMode}, {"screen", ParseDump},
    {"attrs", ParseDump},        {"picture", ParseDump},
    {"snapshot", ParseSnapshot}, {"scaled-snapshot", ParseScaledSnapshot},
};
// clang-format on

Parser ParserFor(std::string_view verb) {
  for (const auto& [name, parser] : kParsers)
    if (name == verb) return parser;
  return nullptr;
}

}  // namespace

std::optional<std::vector<Action>> ParseScript(const std::string& text, std::string& error) {
  std::vector<Action> actions;
  // Line by line as getline splits them (no line after a last newline),
  // without a string stream, whose locale is set up at its first use.
  std::string_view rest = text;
  for (int lineNo = 1; !rest.empty(); ++lineNo) {
    const size_t end = rest.find('\n');
    std::string_view whole = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
    std::string_view trimmed = Trim(whole);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    Line line{whole, {}, trimmed, {}, actions};
    line.verb = Word(line.rest);
    line.base.line = lineNo;
    // Every step of the line shares one copy of its text.
    line.base.source = std::make_shared<const std::string>(trimmed);
    const Parser parse = ParserFor(line.verb);
    const char* why = parse ? parse(line) : "unknown action";
    if (why) {
      error = "script line " + std::to_string(lineNo) + ": " + why + ": " + std::string(trimmed);
      return std::nullopt;
    }
  }
  return actions;
}

}  // namespace frontend
