#include "frontend/terminal/base64.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace frontend {
namespace {

// The pictures' base64 is GLib's, byte for byte, at every length mod 3.
TEST(Base64, SameAsGlibForEveryTailLength) {
  std::mt19937 random(7);
  for (size_t size : {0, 1, 2, 3, 4, 5, 6, 255, 4096, 4097, 4098}) {
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) b = uint8_t(random());
    gchar* glib = g_base64_encode(data.data(), data.size());
    EXPECT_EQ(Base64(data.data(), data.size()), std::string(glib)) << size;
    g_free(glib);
  }
}

}  // namespace
}  // namespace frontend
