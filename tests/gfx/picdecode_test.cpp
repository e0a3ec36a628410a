// The picdecode tool as a process: its PPM is the decoder's picture, byte for
// byte, whether the file is mapped (a regular file) or read (a pipe).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/gif_decoder.h"
#include "gfx/pcx_decoder.h"
#include "support.h"

namespace {

// Runs the command through the shell and returns its standard output. If popen fails the result is
// empty, and the exit status is not passed on, so callers notice a failure only by comparing the
// text.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  // Appending by count keeps zero bytes, which binary pixels may contain.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

TEST(Picdecode, WritesTheDecodersPictureFromAFileAndFromAPipe) {
  const auto dir = std::filesystem::path(__FILE__).parent_path() / "fixtures";
  for (const char* name : {"p256.gif", "inter16.gif", "mono2.gif", "transp.gif", "p256.pcx", "mono1.pcx",
                           "planar16.pcx", "packed4.pcx", "cga2.pcx", "rgb24.pcx"}) {
    SCOPED_TRACE(name);
    const auto bytes = gfxtest::Fixture(name);
    gfx::MemorySource source(bytes);
    gfx::Surface surface;
    std::string error;
    // A GIF starts with the letters GIF and a PCX with byte 10, so one byte picks the decoder.
    const bool gif = bytes[0] == 'G';
    ASSERT_TRUE(gif ? gfx::DecodeGif(source, surface, error) : gfx::DecodePcx(source, surface, error)) << error;
    std::vector<uint8_t> rgb;
    surface.ToRgb(rgb);
    // For 320 x 200 pixels this header takes 15 bytes, with the raw RGB triples right after it.
    std::string want = "P6\n" + std::to_string(surface.width) + " " + std::to_string(surface.height) + "\n255\n";
    want.append(rgb.begin(), rgb.end());
    const std::string path = (dir / name).string();
    // Comparing inside EXPECT_TRUE keeps the binary pictures out of a failure message.
    EXPECT_TRUE(Output(std::string(PICDECODE) + " '" + path + "'") == want) << "from the file";
    EXPECT_TRUE(Output("cat '" + path + "' | " + PICDECODE + " /dev/stdin") == want) << "from a pipe";
  }
}

}  // namespace
