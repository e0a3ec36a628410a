// The entry of the PNG module, picbrowse-png.so: the program loads it for the
// first screenshot a script asks for, so that libpng is not loaded otherwise.
#include "frontend/common/png_file.h"

extern "C" {

__attribute__((visibility("default"))) extern const char picbrowse_module_version[] = PICBROWSE_VERSION;

__attribute__((visibility("default"))) bool picbrowse_png_write(const std::string& path, const frontend::Image& image,
                                                                 std::string& error) {
  return frontend::WritePng(path, image, error);
}

}  // extern "C"
