// The web host's own rules: what a page may send, how frames are packed, and
// the checks of address, token and origin.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/web/client_message.h"
#include "frontend/web/frame_codec.h"
#include "frontend/web/server.h"

namespace frontend::web {
namespace {

using Kind = ClientEvent::Kind;

// A message can be valid and still give no input: kNone with true marks a well-formed message that
// maps to nothing, such as MetaLeft or a snowman. In the refused rows kNone is filler, since the
// kind is compared just for messages that parse. Several refused rows sit right past a limit:
// shift state 16, coordinate 4096, button 3, wheel step 101, 17 bytes of text.
TEST(ClientMessage, EachFormBecomesInputAndAnythingElseIsRefused) {
  struct Case {
    const char* text;
    bool valid;
    Kind kind;
  };
  const Case cases[] = {
      {"k Enter 0", true, Kind::kKeys},
      {"k KeyC 2", true, Kind::kKeys},  // Ctrl+C
      {"k F10 0", true, Kind::kKeys},
      {"k MetaLeft 0", true, Kind::kNone},  // no such key on a PC
      {"k ShiftLeft 1", true, Kind::kNone},
      {"c é", true, Kind::kKeys},
      {"c \xe2\x98\x83", true, Kind::kNone},  // a snowman: not in code page 437
      {"m 719 399", true, Kind::kMove},
      {"p 0 10 20", true, Kind::kPress},
      {"r 2 10 20", true, Kind::kRelease},
      {"w -3", true, Kind::kWheel},
      {"s 1280 960", true, Kind::kSize},
      {"", false, Kind::kNone},
      {"k", false, Kind::kNone},
      {"k Enter", false, Kind::kNone},
      {"k Enter 16", false, Kind::kNone},
      {"k Enter 0 0", false, Kind::kNone},
      {"m 10", false, Kind::kNone},
      {"m -1 5", false, Kind::kNone},
      {"m 4096 5", false, Kind::kNone},
      {"m 1x 5", false, Kind::kNone},
      {"p 3 1 1", false, Kind::kNone},
      {"w 101", false, Kind::kNone},
      {"c 0123456789abcdefg", false, Kind::kNone},  // 17 bytes
      {"x 1 2", false, Kind::kNone},
      {"C:\\AUTOEXEC.BAT", false, Kind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto e = ParseClientMessage(c.text);
    // A mismatch here ends the whole test, so the rows after it do not run; the trace above names
    // the message at fault.
    ASSERT_EQ(e.has_value(), c.valid);
    if (e) {
      EXPECT_EQ(e->kind, c.kind);
    }
  }
}

// Word() holds the scan code in the high byte and the character in the low byte: 0x1C0D is scan
// code 0x1C with carriage return, 0x0D. Keys without a character, such as ArrowDown and F1, have a
// low byte of 0.
TEST(ClientMessage, KeysAreWhatTheBiosGivesForThem) {
  // Key by position, shift states as the page reports them.
  auto key = [](const char* text) { return ParseClientMessage(text)->keys.at(0).Word(); };
  EXPECT_EQ(key("k Enter 0"), 0x1C0D);
  EXPECT_EQ(key("k NumpadEnter 0"), 0x1C0D);
  EXPECT_EQ(key("k Escape 0"), 0x011B);
  EXPECT_EQ(key("k ArrowDown 0"), 0x5000);
  EXPECT_EQ(key("k F1 0"), 0x3B00);
  EXPECT_EQ(key("k Tab 1"), 0x0F00);   // Shift+Tab
  EXPECT_EQ(key("k KeyC 2"), 0x2E03);  // Ctrl+C
  // Ctrl turns C into control character 3, while Alt leaves the character 0, so Alt+X can be told
  // just by its scan code.
  EXPECT_EQ(key("k KeyX 4"), 0x2D00);  // Alt+X
  // Typed text gets a scan code too: a and A share 0x1E and differ in the character, 0x61 against
  // 0x41.
  EXPECT_EQ(key("c a"), 0x1E61);
  EXPECT_EQ(key("c A"), 0x1E41);
  // Digit0 comes after Digit9 on the keyboard, so its code is 0x0B and not one below that of
  // Digit1.
  EXPECT_EQ(ScanOfCode("Digit0"), 0x0B);
  EXPECT_EQ(ScanOfCode("Digit1"), 0x02);
  EXPECT_EQ(ScanOfCode("F11"), 0x57);
  // Zero is the answer for a name that is no key; F0 and F13 lie just outside the function keys,
  // and Keya shows that case counts.
  EXPECT_EQ(ScanOfCode("F0"), 0);
  EXPECT_EQ(ScanOfCode("F13"), 0);
  EXPECT_EQ(ScanOfCode("Keya"), 0);
  // One text message may carry several characters, and each becomes a key of its own.
  const auto typed = ParseClientMessage("c ab");
  ASSERT_EQ(typed->keys.size(), 2u);
}

// A message as the page reads it: each layer's rectangles painted into an
// image of the message's size.
struct Decoded {
  int width = 0, height = 0;
  std::vector<Image> layers = std::vector<Image>(3);
  // Counts the sections met for each layer, so a test can tell a layer that was never sent from
  // one that was.
  std::vector<int> sections = std::vector<int>(3, 0);
};

// Reads width and height, then sections until the message ends. A section is a layer byte, a
// rectangle count with 8 bytes for each, a palette count with 3 bytes for each colour, a 4-byte
// length and that many bytes of zlib data. A palette count of 0 means the pixels are RGB triples
// instead of indices.
Decoded Decode(const std::string& m) {
  Decoded d;
  size_t at = 0;
  auto u16 = [&] {
    // The low byte comes first: 720 arrives as D0 02. The casts keep bytes above 0x7F from turning
    // negative.
    const int v = uint8_t(m[at]) | uint8_t(m[at + 1]) << 8;
    at += 2;
    return v;
  };
  d.width = u16(), d.height = u16();
  for (auto& l : d.layers)
    l = {d.width, d.height, std::vector<uint32_t>(size_t(d.width) * size_t(d.height), 0xFF000000)};
  while (at < m.size()) {
    const int layer = uint8_t(m[at++]);
    ++d.sections.at(size_t(layer));
    std::vector<Rect> rects(static_cast<size_t>(u16()));
    // The comma operator fixes the order of these reads, which has to follow the order of the
    // bytes.
    for (Rect& r : rects) r.x = u16(), r.y = u16(), r.width = u16(), r.height = u16();
    std::vector<uint32_t> palette(static_cast<size_t>(u16()));
    for (uint32_t& c : palette) {
      c = uint32_t(uint8_t(m[at])) << 16 | uint32_t(uint8_t(m[at + 1])) << 8 | uint8_t(m[at + 2]);
      at += 3;
    }
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(m[at + size_t(i)])) << (8 * i);
    at += 4;
    size_t count = 0;
    // One compressed stream holds the pixels of all the section's rectangles, one after another,
    // so its expected size is their summed area.
    for (const Rect& r : rects) count += size_t(r.width) * size_t(r.height);
    std::vector<uint8_t> pixels(count * (palette.empty() ? 3 : 1));
    uLongf size = uLongf(pixels.size());
    EXPECT_EQ(uncompress(pixels.data(), &size, reinterpret_cast<const Bytef*>(m.data() + at), length), Z_OK);
    // Data that is too long already fails in uncompress; this comparison catches data that is too
    // short.
    EXPECT_EQ(size, pixels.size());
    at += length;
    size_t p = 0;
    for (const Rect& r : rects)
      for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
          uint32_t c;
          if (palette.empty()) {
            c = uint32_t(pixels[p]) << 16 | uint32_t(pixels[p + 1]) << 8 | pixels[p + 2];
            p += 3;
          } else {
            // The checked access makes an index beyond the palette fail the test instead of
            // reading stray memory.
            c = palette.at(pixels[p++]);
          }
          d.layers[size_t(layer)].pixels[size_t(y) * size_t(d.width) + size_t(x)] = c;
        }
  }
  EXPECT_EQ(at, m.size());
  return d;
}

// Gives a repeatable picture. With 16 colours the pixel at x 1, y 0 is 7 * 0x010203 = 0x070E15.
// With 5000 the sums for 64 x 40 reach just 948 and are never reduced, so there are far more than
// 256 colours and a one-byte index cannot name them.
Image Pattern(int w, int h, uint32_t colours) {
  Image img{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels[size_t(y) * size_t(w) + size_t(x)] = (uint32_t(x * 7 + y * 13) % colours * 0x010203) & 0xFFFFFF;
  return img;
}

TEST(FrameCodec, ChangedPartsRoundTripIndexedOrAsRgb) {
  for (const uint32_t colours : {16u, 256u, 5000u}) {
    SCOPED_TRACE(colours);
    Image before = Pattern(64, 40, colours), after = before;
    after.pixels[size_t(3 * 64 + 5)] ^= 0xFFFFFF;    // band 0
    after.pixels[size_t(33 * 64 + 60)] ^= 0xFFFFFF;  // band 2
    // Bands are 16 rows high and a rectangle spans just the changed columns. Row 33 falls in the
    // band that starts at 32, which the picture's 40 rows cut to a height of 8; the untouched band
    // between gives no rectangle.
    const auto rects = ChangedBands(before, after, 16);
    ASSERT_EQ(rects, (std::vector<Rect>{{5, 0, 1, 16}, {60, 32, 1, 8}}));
    std::string m = BeginMessage(64, 40);
    AppendSection(m, Layer::kBase, after, {{0, 0, 64, 40}});
    AppendSection(m, Layer::kBlinkOff, before, rects);
    const Decoded d = Decode(m);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.layers[0].pixels, after.pixels);
    // The second layer holds the earlier picture at the changed spots, so it must show the old
    // pixel where the base shows the new one.
    EXPECT_EQ(d.layers[1].At(5, 3), before.At(5, 3));
    EXPECT_EQ(d.layers[1].At(60, 33), before.At(60, 33));
    EXPECT_EQ(d.sections, (std::vector<int>{1, 1, 0}));
  }
  EXPECT_TRUE(ChangedBands(Pattern(8, 8, 4), Pattern(8, 8, 4)).empty());
}

TEST(FrameCodec, DifferingCellsJoinRunsOfARow) {
  Image a = Pattern(36, 32, 16), b = a;  // 4 x 2 cells of 9 x 16
  b.pixels[size_t(1 * 36 + 0)] ^= 1;     // cell 0,0
  b.pixels[size_t(15 * 36 + 17)] ^= 1;   // cell 0,1
  b.pixels[size_t(20 * 36 + 35)] ^= 1;   // cell 1,3
  // Cells 0 and 1 of the first row touch and become one rectangle 18 wide. The last cell starts at
  // x = 3 * 9 = 27, y = 16 and stays alone, as it lies in another row.
  EXPECT_EQ(DifferingCells(a, b, 9, 16), (std::vector<Rect>{{0, 0, 18, 16}, {27, 16, 9, 16}}));
}

TEST(WebChecks, AddressTokenAndOrigin) {
  std::string host;
  uint16_t port = 0;
  // A bare port means the loopback address, so listening to other machines has to be asked for by
  // naming a host.
  EXPECT_TRUE(ParseListenAddress("8080", host, port));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 8080);
  EXPECT_TRUE(ParseListenAddress("0.0.0.0:0", host, port));
  EXPECT_EQ(host, "0.0.0.0");
  EXPECT_TRUE(ParseListenAddress("[::1]:9000", host, port));
  EXPECT_EQ(host, "::1");
  // 65536 is one more than a 16-bit port can hold; the others lack a host or a port, or are no
  // number.
  for (const char* bad : {"", "x", "80808", "1.2.3.4:", ":80", "65536"})
    EXPECT_FALSE(ParseListenAddress(bad, host, port)) << bad;

  EXPECT_TRUE(SameSecret("0123456789abcdef", "0123456789abcdef"));
  EXPECT_FALSE(SameSecret("0123456789abcdef", "0123456789abcdeF"));
  EXPECT_FALSE(SameSecret("0123456789abcdef", "0123456789abcde"));
  EXPECT_FALSE(SameSecret("", "x"));

  EXPECT_TRUE(OriginMatchesHost("http://127.0.0.1:8080", "127.0.0.1:8080"));
  EXPECT_TRUE(OriginMatchesHost("https://pictures.example", "pictures.example"));
  EXPECT_FALSE(OriginMatchesHost("http://evil.example", "127.0.0.1:8080"));
  // This host begins with the right address and port, so a comparison of prefixes would wrongly
  // accept it.
  EXPECT_FALSE(OriginMatchesHost("http://127.0.0.1:8080.evil.example", "127.0.0.1:8080"));
  // Browsers send the word null as the origin of pages that have none of their own, such as
  // sandboxed frames.
  EXPECT_FALSE(OriginMatchesHost("null", "127.0.0.1:8080"));
  EXPECT_FALSE(OriginMatchesHost("", ""));

  const std::string path = ::testing::TempDir() + "token-" + std::to_string(getpid());
  std::string token, error;
  // The unnamed stream closes at the end of the statement, so the text is in the file before it is
  // read. Blanks around the token and the newline are dropped.
  std::ofstream(path) << "  Sup3r_secret-token-0001\n";
  EXPECT_TRUE(ReadTokenFile(path, token, error)) << error;
  EXPECT_EQ(token, "Sup3r_secret-token-0001");
  // A semicolon would end the value in a cookie, which is where the token is kept.
  for (const char* weak : {"short", "has blanks in the middle ok", "semi;colon;token;value"}) {
    std::ofstream(path) << weak;
    EXPECT_FALSE(ReadTokenFile(path, token, error)) << weak;
  }
  std::remove(path.c_str());
  EXPECT_FALSE(ReadTokenFile(path, token, error));
}

}  // namespace
}  // namespace frontend::web
