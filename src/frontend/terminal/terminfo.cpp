#include "frontend/terminal/terminfo.h"

#include <curses.h>
#include <dlfcn.h>
#include <term.h>

#include <mutex>

namespace frontend {
namespace {

// The terminfo library, loaded the first time an entry is asked for: a run
// from a script never asks, and starts without it. Its functions are not
// linked, only declared (term.h) for their types.
struct Terminfo {
  decltype(&::setupterm) setupTerm = nullptr;
  decltype(&::set_curterm) setCurTerm = nullptr;
  decltype(&::del_curterm) delCurTerm = nullptr;
  decltype(&::tigetflag) getFlag = nullptr;
  decltype(&::tigetnum) getNumber = nullptr;
  decltype(&::tigetstr) getString = nullptr;
  TERMINAL** currentTerm = nullptr;  // the library's cur_term

  bool Loaded() const { return currentTerm != nullptr; }
};

// nullptr members (Loaded() false) when the library or one of its symbols is
// missing: every terminal is then unknown.
const Terminfo& LoadTerminfo() {
  static const Terminfo kTerminfo = [] {
    void* library = dlopen(PICBROWSE_TINFO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return Terminfo{};
    Terminfo found;
    found.setupTerm = reinterpret_cast<decltype(found.setupTerm)>(dlsym(library, "setupterm"));
    found.setCurTerm = reinterpret_cast<decltype(found.setCurTerm)>(dlsym(library, "set_curterm"));
    found.delCurTerm = reinterpret_cast<decltype(found.delCurTerm)>(dlsym(library, "del_curterm"));
    found.getFlag = reinterpret_cast<decltype(found.getFlag)>(dlsym(library, "tigetflag"));
    found.getNumber = reinterpret_cast<decltype(found.getNumber)>(dlsym(library, "tigetnum"));
    found.getString = reinterpret_cast<decltype(found.getString)>(dlsym(library, "tigetstr"));
    found.currentTerm = static_cast<TERMINAL**>(dlsym(library, "cur_term"));
    if (!found.setupTerm || !found.setCurTerm || !found.delCurTerm || !found.getFlag || !found.getNumber ||
        !found.getString || !found.currentTerm)
      return Terminfo{};
    return found;  // the library stays loaded for the run
  }();
  return kTerminfo;
}

// A string capability without its padding ($<2>), which only delays.
std::string String(const Terminfo& t, const char* name) {
  const char* value = t.getString(const_cast<char*>(name));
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
  const Terminfo& t = LoadTerminfo();
  if (!t.Loaded()) return d;
  int err = 0;
  // Reads the entry only; nothing is written to any terminal.
  TERMINAL* saved = *t.currentTerm;
  if (t.setupTerm(const_cast<char*>(term.c_str()), -1, &err) == OK) {
    d.known = true;
    const int colours = t.getNumber(const_cast<char*>("colors"));
    d.colours = colours > 0 ? colours : -1;
    d.cursorAddressing = !String(t, "cup").empty();
    d.cursorShapes = !String(t, "Ss").empty();
    d.acsc = String(t, "acsc");
    d.smacs = String(t, "smacs");
    d.rmacs = String(t, "rmacs");
    d.enacs = String(t, "enacs");
    d.backgroundErase = t.getFlag(const_cast<char*>("bce")) > 0;
    d.eraseCharacters = !String(t, "ech").empty();
    const std::string rep = String(t, "rep");
    d.repeat = rep.find("\x1b[") != std::string::npos && rep.back() == 'b';
    t.delCurTerm(*t.currentTerm);
  }
  t.setCurTerm(saved);
  lastTerm = term;
  last = d;
  return d;
}

}  // namespace frontend
