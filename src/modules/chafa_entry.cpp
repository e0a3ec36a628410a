// The entry of the chafa module, picbrowse-chafa.so: the program loads it the
// first time a terminal picture needs chafa (its terminal database, character
// art, its sixel and iTerm2 encoders), so that chafa and GLib are not loaded
// otherwise.
#include "frontend/terminal/art_engine.h"

// The loader finds these by their C names (modules/load.cpp), so they keep them.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

__attribute__((visibility("default"))) extern const char picbrowse_module_version[] = PICBROWSE_VERSION;

__attribute__((visibility("default"))) frontend::ArtEngine* picbrowse_chafa_engine(char** env, bool ascii,
                                                                                   std::string& error) {
  return frontend::MakeArtEngine(env, ascii, error).release();
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
