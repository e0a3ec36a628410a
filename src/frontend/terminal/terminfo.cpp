#include "frontend/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace frontend {

int TerminfoColours(const std::string& term) {
  if (term.empty()) return -1;
  int err = 0;
  int colours = -1;
  // Reads the entry only; nothing is written to any terminal.
  TERMINAL* saved = cur_term;
  if (setupterm(const_cast<char*>(term.c_str()), -1, &err) == OK) {
    colours = tigetnum(const_cast<char*>("colors"));
    del_curterm(cur_term);
  }
  set_curterm(saved);
  return colours;
}

}  // namespace frontend
