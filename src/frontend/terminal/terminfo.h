// Questions to the terminfo database (kept apart: its header defines macros
// with common names).
#pragma once

#include <string>

namespace frontend {

// The colours that the terminfo entry of that terminal type names; -1 when
// there is no such entry.
int TerminfoColours(const std::string& term);

}  // namespace frontend
