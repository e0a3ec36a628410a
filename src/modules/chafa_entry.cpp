// The entry of the picture module, picbrowse-chafa.so: the program loads it
// the first time the terminal frontend needs sixels, iTerm2 pictures or
// character art, or asks what the terminal offers, so that chafa and GLib
// are not loaded for the screens before. It runs on the program's own
// frontend code, which the program exports to it.
#include "frontend/terminal/picture_chafa.h"

extern "C" {

__attribute__((visibility("default"))) extern const char picbrowse_module_version[] = PICBROWSE_VERSION;

__attribute__((visibility("default"))) frontend::PictureEngine* picbrowse_pictures_new(char** env, bool ascii) {
  return frontend::MakeChafaPictures(env, ascii).release();
}

}  // extern "C"
