#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/pcx_display.h"
#include "picture_rig.h"

namespace {

using display_test::Expected;
using display_test::kEnter;
using display_test::kX;
using display_test::Pattern;
using display_test::PcxBytes;
using display_test::Rig;

const std::string kInvalidHeader = "    Sorry, the PCX file has a invalid header.     ";
const std::string kNoMode = " Sorry, cannot determine a compatible video mode. ";
const std::string kNotFound = "        Sorry, the PCX file was not found.        ";
const std::string kNotPcx = "        Sorry, the file is not a PCX file.        ";

constexpr const char* kPath = "\\PICS\\B.PCX";
// As the file list hands it over: the 12-character entry, blanks included.
constexpr const char* kName = "C:\\PICS\\B.PCX       ";
constexpr int16_t kEntryMode = 2;  // 80-column text, so that a return to mode 3 would show

// The DOS file services with a hook before each open: a test changes the
// drive between the kit's reading of the header and its display.
class HookedFiles : public machine::FileService {
 public:
  explicit HookedFiles(machine::FileService& inner) : inner_(inner) {}
  std::function<void(int)> beforeOpen;  // with the number of the open, from 1
  uint16_t Open(std::string_view name, uint16_t& handle) override {
    if (beforeOpen) beforeOpen(++opens_);
    return inner_.Open(name, handle);
  }
  uint16_t Read(uint16_t h, void* b, uint16_t n, uint16_t& got) override { return inner_.Read(h, b, n, got); }
  uint16_t Seek(uint16_t h, uint8_t w, int32_t o, uint32_t& p) override { return inner_.Seek(h, w, o, p); }
  uint16_t Close(uint16_t h) override { return inner_.Close(h); }

 private:
  machine::FileService& inner_;
  int opens_ = 0;
};

// The text screen with the message box on it.
Expected Box(const std::string& message) {
  Expected e;
  e.Fill(12, 13, 14, 64, 9, 176);
  e.Frame(11, 12, 13, 63, 79);
  e.Text(message, 12, 13, 79);
  return e;
}

struct Case {
  const char* name;
  const char* adapter;
  std::optional<std::string> file;         // none: no file on the drive
  std::function<void(Rig&)> atSecondOpen;  // changes the drive before the display opens the file
  int16_t pictureMode;                     // 0: no picture is attempted
  std::string message;                     // empty: the picture is shown
  int colours = 0;                         // of a picture shown, for its pixels
};

// Runs one case: junk on the entry screen, keys typed ahead, then the key
// waits in their order with the screen each should show.
void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  Rig rig(c.adapter);
  HookedFiles files(*rig.pc.files);
  rig.pc.files = &files;
  if (c.file) rig.volume->AddFile(kPath, *c.file);
  files.beforeOpen = [&](int n) {
    if (n == 2 && c.atSecondOpen) c.atSecondOpen(rig);
  };
  rig.set.kit.GfxSetMode(kEntryMode);  // monochrome adapters keep their mode 7
  const int16_t entry = rig.set.kit.GfxGetMode();
  rig.set.screen.FillBox(1, 1, 25, 80, 0x34, '#');
  rig.pc.keyboard.Push(kX);
  rig.pc.keyboard.Push(kEnter);

  if (c.pictureMode) {
    rig.Then([&](machine::Pc& pc) {
      EXPECT_EQ(pc.video.KitMode(), c.pictureMode) << "the first key comes in the picture's mode";
      if (c.colours) {
        for (auto [x, y] : {std::pair{0, 0}, {9, 5}, {31, 17}})
          EXPECT_EQ(rig.Pixel(x, y), Pattern(x, y, c.colours)) << x << "," << y;
      }
      pc.keyboard.Push(kX);
    });
  }
  if (!c.message.empty()) {
    rig.Then([&, entry](machine::Pc& pc) {
      EXPECT_EQ(pc.video.KitMode(), entry);
      EXPECT_EQ(Box(c.message).Compare(pc), "");
      pc.keyboard.Push(kX);
    });
  }
  display::ShowPcxPicture(rig.devices, kName);
  EXPECT_EQ(rig.set.kit.GfxGetMode(), entry);
  EXPECT_TRUE(rig.host.steps.empty()) << rig.host.steps.size() << " key waits missing";
  EXPECT_TRUE(rig.pc.keyboard.Empty());
}

TEST(PcxDisplay, EveryPathWaitsForItsKeysAndRestoresTheEntryMode) {
  auto gone = [](Rig& r) { r.volume->Fail(kPath, volumes::VolumeStatus::Error(volumes::kDosFileNotFound)); };
  auto replaced = [](std::string content) { return [content](Rig& r) { r.volume->AddFile(kPath, content); }; };
  const std::string p256 = PcxBytes(40, 20, 8, 1);
  std::string notTen = p256;
  notTen[0] = 5;
  const std::vector<Case> cases = {
      {"missing file: the header is invalid, not missing", "vga", std::nullopt, nullptr, 0, kInvalidHeader},
      {"first byte not 10", "vga", notTen, nullptr, 0, kInvalidHeader},
      {"a file shorter than its header", "vga", p256.substr(0, 60), nullptr, 0, kInvalidHeader},
      {"an empty file", "vga", "", nullptr, 0, kInvalidHeader},
      {"256 colours on a CGA", "cga", p256, nullptr, 0, kNoMode},
      {"256 colours on Hercules, in text mode 7", "hercules", p256, nullptr, 0, kNoMode},
      {"24-bit colour", "svga", PcxBytes(40, 20, 8, 3), nullptr, 19, ""},
      {"24-bit colour on an EGA", "ega", PcxBytes(40, 20, 8, 3), nullptr, 16, ""},
      {"24-bit colour on a CGA", "cga", PcxBytes(40, 20, 8, 3), nullptr, 0, kNoMode},
      {"256 colours on a VGA", "vga", p256, nullptr, 19, "", 256},
      {"16 colours in planes on an EGA", "ega", PcxBytes(40, 20, 1, 4), nullptr, 13, "", 16},
      {"2 colours on Hercules", "hercules", PcxBytes(40, 20, 1, 1), nullptr, 11, "", 2},
      {"file gone before the display", "vga", p256, gone, 19, kNotFound},
      {"file replaced by one that is not a PCX", "vga", p256, replaced("GIF89a, not a PCX"), 19, kNotPcx},
      {"file cut short to less than a header", "vga", p256, replaced(p256.substr(0, 100)), 19, kNotPcx},
  };
  for (const Case& c : cases) Check(c);
}

// The header buffer starts out zero on every call: a missing file after a
// good one is still an invalid header.
TEST(PcxDisplay, AMissingFileAfterAGoodOneIsAnInvalidHeader) {
  Rig rig("vga");
  rig.volume->AddFile(kPath, PcxBytes(40, 20, 8, 1));
  rig.Keys({kX});
  display::ShowPcxPicture(rig.devices, kName);
  rig.Then([&](machine::Pc& pc) {
    EXPECT_EQ(Box(kInvalidHeader).Compare(pc), "");
    pc.keyboard.Push(kX);
  });
  display::ShowPcxPicture(rig.devices, "C:\\PICS\\GONE.PCX");
  EXPECT_EQ(rig.set.kit.GfxGetMode(), 3);
  EXPECT_TRUE(rig.host.steps.empty());
}

}  // namespace
