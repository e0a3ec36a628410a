#include "frontend/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <mutex>

namespace frontend {
namespace {

// A string capability without its padding ($<2>), which only delays.
std::string String(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (!value || value == reinterpret_cast<char*>(-1)) return {};
  std::string s = value;
  for (size_t at = s.find("$<"); at != std::string::npos; at = s.find("$<", at)) {
    const size_t end = s.find('>', at);
    if (end == std::string::npos) break;
    s.erase(at, end - at + 1);
  }
  return s;
}

}  // namespace

TerminalDescription DescribeTerminal(const std::string& term) {
  TerminalDescription d;
  if (term.empty()) return d;
  // Start-up asks for the same entry several times: it is read once.
  static std::mutex mutex;
  static std::string lastTerm;
  static TerminalDescription last;
  std::lock_guard lock(mutex);
  if (term == lastTerm) return last;
  int err = 0;
  // Reads the entry only; nothing is written to any terminal.
  TERMINAL* saved = cur_term;
  if (setupterm(const_cast<char*>(term.c_str()), -1, &err) == OK) {
    d.known = true;
    const int colours = tigetnum(const_cast<char*>("colors"));
    d.colours = colours > 0 ? colours : -1;
    d.cursorAddressing = !String("cup").empty();
    d.cursorShapes = !String("Ss").empty();
    d.acsc = String("acsc");
    d.smacs = String("smacs");
    d.rmacs = String("rmacs");
    d.enacs = String("enacs");
    d.backgroundErase = tigetflag(const_cast<char*>("bce")) > 0;
    d.eraseCharacters = !String("ech").empty();
    const std::string rep = String("rep");
    d.repeat = rep.find("\x1b[") != std::string::npos && rep.back() == 'b';
    del_curterm(cur_term);
  }
  set_curterm(saved);
  lastTerm = term;
  last = d;
  return d;
}

}  // namespace frontend
