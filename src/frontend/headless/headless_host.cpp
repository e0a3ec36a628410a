#include "frontend/headless/headless_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>

#include "frontend/common/cp437.h"
#include "frontend/common/png_file.h"
#include "frontend/common/scale.h"
#include "frontend/common/screen_image.h"
#include "frontend/common/text_page.h"

namespace frontend {
namespace {

using Kind = Action::Kind;

// A file written whole through stdio (not a file stream, whose locale is
// set up at its first use), or standard output for "-"; false when it
// could not be written.
template <typename Write>
bool WriteFile(const std::string& file, const LazyStream& out, const Write& write) {
  if (file == "-") {
    std::ostream& s = *out;
    write([&](const void* data, size_t size) {
      s.write(static_cast<const char*>(data), std::streamsize(size));
      return bool(s);
    });
    s.flush();
    return true;
  }
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  write([&](const void* data, size_t size) { return ok = ok && std::fwrite(data, 1, size, f) == size; });
  return std::fclose(f) == 0 && ok;
}

bool WriteOut(const std::string& file, const std::string& data, const LazyStream& out) {
  return WriteFile(file, out, [&](const auto& put) { put(data.data(), data.size()); });
}

// The graphics page as a binary PPM, a stripe of rows at a time through one
// small buffer.
bool WritePpm(const machine::Video& video, const std::string& file, const LazyStream& out) {
  const auto& g = video.Graphics();
  return WriteFile(file, out, [&](const auto& put) {
    const std::string head = "P6\n" + std::to_string(g.width) + " " + std::to_string(g.height) + "\n255\n";
    if (!put(head.data(), head.size())) return;
    const int stripe = std::max(1, 16384 / std::max(1, g.width));
    // Not cleared first: each stripe is rendered whole before it is written.
    const auto rows = std::make_unique_for_overwrite<uint8_t[]>(size_t(stripe) * size_t(g.width) * 3);
    for (int y = 0; y < g.height; y += stripe) {
      const int count = std::min(stripe, g.height - y);
      video.RenderRgbRows(y, count, rows.get());
      if (!put(rows.get(), size_t(count) * size_t(g.width) * 3)) return;
    }
  });
}

std::string Utf8(const std::string& cp437) {
  std::string s;
  for (char c : cp437) s += Cp437ToUtf8(uint8_t(c));
  return s;
}

}  // namespace

HeadlessHost::HeadlessHost(std::vector<Action> actions, const LazyStream& out, bool exitAtEnd)
    : actions_(actions.begin(), actions.end()), out_(out), exitAtEnd_(exitAtEnd) {}

bool HeadlessHost::NeedsFont() const {
  return std::any_of(actions_.begin(), actions_.end(),
                     [](const Action& a) { return a.kind == Kind::kSnapshot || a.kind == Kind::kScaledSnapshot; });
}

bool HeadlessHost::Settled(const machine::Pc& pc) const {
  // Keys in the buffer hold the script back only when the script put them
  // there: keys the program stuffed itself (a page key for a click on a
  // scroll column) wait behind a button release that the script must send.
  if (lastInputWasKey_ && !pc.keyboard.Empty()) return false;
  if (mouseChanged_ && !pc.mouse.StateTaken() && idlesSinceMouseChange_ < 2) return false;
  return true;
}

void HeadlessHost::Idle(machine::Pc& pc) { Await(pc, UINT64_MAX); }

void HeadlessHost::WaitForFrame(machine::Pc& pc, uint64_t deadline) {
  Await(pc, (deadline + machine::kTimerCountsPerTick - 1) / machine::kTimerCountsPerTick);
}

void HeadlessHost::PassTime(Action& wait, uint64_t untilTick) {
  const uint32_t step = uint32_t(std::min<uint64_t>(uint64_t(wait.count), untilTick - now_));
  now_ += step;
  wait.count -= int(step);
  if (wait.count == 0) actions_.pop_front();
}

void HeadlessHost::Await(machine::Pc& pc, uint64_t untilTick) {
  ++idlesSinceMouseChange_;
  if (!Settled(pc)) return;
  mouseChanged_ = false;
  while (now_ < untilTick) {
    if (actions_.empty()) {
      if (exitAtEnd_) {
        out_.Flush();
        std::exit(0);
      }
      throw HostExit{0};
    }
    Action& a = actions_.front();
    if (a.kind == Kind::kWait) {
      // Time passes (up to the tick, the rest of the wait stays for after
      // it); the program polls again before the next action.
      PassTime(a, untilTick);
      mouseChanged_ = true;
      idlesSinceMouseChange_ = 0;
      return;
    }
    Action taken = a;
    actions_.pop_front();
    if (taken.IsInput()) {
      Deliver(pc, taken);
      return;
    }
    Check(pc, taken);
  }
}

void HeadlessHost::Sleep(machine::Pc& pc, uint32_t untilTick) {
  // Checks and waits of the script run inside a tick pause; input that comes
  // during it waits for the program, and the pause then runs out.
  while (now_ < untilTick) {
    if (actions_.empty() || !Settled(pc)) break;
    Action& a = actions_.front();
    if (a.kind == Kind::kWait) {
      PassTime(a, untilTick);
      continue;
    }
    Action taken = a;
    actions_.pop_front();
    if (taken.IsInput()) {
      Deliver(pc, taken);
      break;
    }
    Check(pc, taken);
  }
  if (now_ < untilTick) now_ = untilTick;
}

void HeadlessHost::Deliver(machine::Pc& pc, const Action& a) {
  lastInputWasKey_ = a.kind == Kind::kKey;
  switch (a.kind) {
    case Kind::kKey:
      pc.keyboard.Push(a.key);
      break;
    case Kind::kMove: {
      const int unitX = pc.video.GetCurrentMode().columns == 80 ? 8 : 16;
      pc.mouse.HostMoveTo((a.col - 1) * unitX, (a.row - 1) * 8);
      break;
    }
    case Kind::kDown:
      buttons_ |= a.button;
      pc.mouse.HostSetButtons(buttons_);
      break;
    case Kind::kUp:
      buttons_ &= uint16_t(~a.button);
      pc.mouse.HostSetButtons(buttons_);
      break;
    default:
      break;
  }
  if (a.kind != Kind::kKey && pc.mouse.Installed()) {
    mouseChanged_ = true;
    idlesSinceMouseChange_ = 0;
  }
}

void HeadlessHost::Fail(const Action& a, const std::string& why) {
  *out_ << "script line " << a.line << ": " << *a.source << "\n  " << why << "\n";
  out_.Flush();
  throw HostExit{1};
}

void HeadlessHost::ExpectText(const machine::Pc& pc, const Action& a) {
  if (!pc.video.InTextMode()) Fail(a, "the screen is in graphics mode " + std::to_string(pc.video.KitMode()));
  TextPage page = ReadTextPage(pc);
  std::string found;
  int r = a.row - 1, c = a.col - 1;
  for (size_t i = 0; i < a.text.size() && r < page.rows; ++i) {
    found += char(page.At(r, c).character);
    if (++c >= page.columns) c = 0, ++r;
  }
  if (found != a.text) Fail(a, "the screen holds \"" + Utf8(found) + "\" there");
}

void HeadlessHost::ExpectAttributes(const machine::Pc& pc, const Action& a) {
  if (!pc.video.InTextMode()) Fail(a, "the screen is in graphics mode " + std::to_string(pc.video.KitMode()));
  TextPage page = ReadTextPage(pc);
  std::ostringstream found;
  bool ok = true;
  int r = a.row - 1, c = a.col - 1;
  for (int i = 0; i < a.count; ++i) {
    if (r >= page.rows) {
      ok = false;
      break;
    }
    uint8_t attr = page.At(r, c).attribute;
    found << std::hex << std::setw(2) << std::setfill('0') << int(attr) << ' ';
    if (attr != a.attribute) ok = false;
    if (++c >= page.columns) c = 0, ++r;
  }
  if (!ok) Fail(a, "the attributes there are " + found.str());
}

void HeadlessHost::WritePicture(const machine::Pc& pc, const Action& a) {
  if (pc.video.InTextMode()) Fail(a, "the screen is in text mode " + std::to_string(pc.video.KitMode()));
  if (!WritePpm(pc.video, a.text, out_)) Fail(a, "cannot write " + a.text);
}

void HeadlessHost::WriteSnapshot(const machine::Pc& pc, const Action& a) {
  std::string error;
  if (!font_) font_ = LoadFont(error);
  if (!font_) {
    *out_ << "picbrowse: " << error << "\n";
    throw HostExit{2};
  }
  // The blink phases follow the virtual clock.
  const uint64_t ms = uint64_t(double(now_) * 1000.0 / machine::kTicksPerSecond);
  Image image;
  RenderScreen(pc, *font_, ms, image);
  if (a.kind == Kind::kScaledSnapshot) {
    // The window's scaler over the whole size asked for (the window's own
    // fit would keep whole multiples of the rows and a border).
    Image scaled{a.col, a.row, std::vector<uint32_t>(size_t(a.col) * size_t(a.row), 0)};
    const Box box{0, 0, scaled.width, scaled.height};
    ScaleInto(image, box, box, scaled.pixels.data(), scaled.width);
    image = std::move(scaled);
  }
  if (!WritePng(a.text, image, error)) Fail(a, error);
}

void HeadlessHost::Check(machine::Pc& pc, const Action& a) {
  switch (a.kind) {
    case Kind::kExpect:
      ExpectText(pc, a);
      break;
    case Kind::kExpectAttr:
      ExpectAttributes(pc, a);
      break;
    case Kind::kExpectMode:
      if (pc.video.KitMode() != a.count) Fail(a, "the mode is " + std::to_string(pc.video.KitMode()));
      break;
    case Kind::kScreen:
      if (!WriteOut(a.text, PageAsUtf8(ReadTextPage(pc)), out_)) Fail(a, "cannot write " + a.text);
      break;
    case Kind::kAttrs:
      if (!WriteOut(a.text, PageAttributesAsHex(ReadTextPage(pc)), out_)) Fail(a, "cannot write " + a.text);
      break;
    case Kind::kPicture:
      WritePicture(pc, a);
      break;
    case Kind::kSnapshot:
    case Kind::kScaledSnapshot:
      WriteSnapshot(pc, a);
      break;
    default:
      break;
  }
}

int HeadlessHost::Finish(machine::Pc& pc) {
  try {
    while (!actions_.empty()) {
      Action a = actions_.front();
      if (a.IsInput() || a.kind == Kind::kWait) break;
      actions_.pop_front();
      Check(pc, a);
    }
  } catch (const HostExit& end) {
    return end.status;
  }
  if (!actions_.empty()) {
    const Action& a = actions_.front();
    *out_ << "script line " << a.line << ": " << *a.source << "\n  the program ended with actions left\n";
    return 3;
  }
  return 0;
}

}  // namespace frontend
