// The program's modules: the parts with heavy libraries of their own (the
// window frontend with SDL2, the archive volume with libarchive), built as
// shared objects and loaded the first time they are needed, so that a run
// in the terminal or from a script starts without them.
#pragma once

#include <string>

namespace modules {

// The address of symbol in the module file (e.g. "picbrowse-window.so"),
// which is loaded from the program's own folder, else from lib/picbrowse
// beside the folder of an installed program ($PREFIX/bin/picbrowse:
// $PREFIX/lib/picbrowse). Every symbol of the module is resolved at once, so
// a module that does not fit the program fails here. nullptr with one line
// of reason in error. The module stays loaded.
void* LoadEntry(const char* file, const char* symbol, std::string& error);

}  // namespace modules
