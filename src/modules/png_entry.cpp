// The entry of the PNG module, picbrowse-png.so: the program loads it the
// first time it writes a PNG (a script's snapshot, an iTerm2 picture), so
// that libpng is not loaded otherwise.
#include "frontend/common/png_file.h"
#include "frontend/terminal/iterm.h"

// The loader finds these by their C names (modules/load.cpp), so they keep them.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

__attribute__((visibility("default"))) extern const char picbrowse_module_version[] = PICBROWSE_VERSION;

__attribute__((visibility("default"))) bool picbrowse_png_write(const std::string& path, const frontend::Image& image,
                                                                std::string& error) {
  return frontend::WritePng(path, image, error);
}

// The PNG comes back through png, as a C function returns no std::string.
__attribute__((visibility("default"))) void picbrowse_png_palette(const frontend::PageImage& page, std::string& png) {
  png = frontend::PalettePng(page);
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
