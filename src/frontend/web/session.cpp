#include "frontend/web/session.h"

#include <algorithm>
#include <iostream>

namespace frontend::web {
namespace {

constexpr auto kBusyInterval = std::chrono::milliseconds(30);
constexpr int kPendingInputWaitMs = 10;  // the longest wait while mouse states queue for the PC

}  // namespace

// The session's side of the PC: blocks on the session's input, draws the
// screen into the three layers the page composes, and sends what changed
// when no frame is in flight (a frame that cannot go is skipped; the page
// gets the screen as it is once it can).
class Session::Host : public machine::Host {
 public:
  Host(Session& session, const Font& font) : s_(session), font_(font), lastPresent_(Clock::now()) {}

  uint32_t Ticks() override { return clock_.Ticks(); }
  uint64_t TimerCounts() override { return clock_.Counts(); }

  void Idle(machine::Pc& pc) override {
    input_.NoteIdle(pc);
    const bool mouseState = Deliver(pc);
    if (HoldFrame(pc)) {
      Wait(pc, 0);
      return;
    }
    Present(pc);
    // A mouse state just handed over is the program's to read first.
    Wait(pc, mouseState ? 0 : -1);
  }

  void Sleep(machine::Pc& pc, uint32_t untilTick) override {
    if (!HoldFrame(pc)) Present(pc);
    const int ms = clock_.MillisecondsUntil(untilTick);
    if (ms > 0) Wait(pc, std::min(ms, 100));
  }

  void Busy(machine::Pc& pc) override {
    const auto now = Clock::now();
    if (now - lastPresent_ < kBusyInterval) return;
    Wait(pc, 0);
    if (!HoldFrame(pc)) Present(pc);
    else lastPresent_ = now;
  }

  void PresentFrame(machine::Pc& pc) override { Present(pc); }

  void WaitForFrame(machine::Pc& pc, uint64_t deadline) override {
    input_.NoteIdle(pc);
    Present(pc);
    Wait(pc, clock_.MillisecondsUntilCount(deadline));
  }

 private:
  // Hands input to the PC. A mouse state handed over gets one more poll of
  // the program in a later tick: the pickers count a press as a new click
  // only once a poll found the button up at a later tick than the click
  // before, so a release taken in the tick of its press (a tap) must be seen
  // again after it, as the window does.
  bool Deliver(machine::Pc& pc) {
    const bool mouseState = input_.Deliver(pc);
    if (mouseState) mouseTick_ = clock_.Ticks(), mouseTickPending_ = true;
    return mouseState;
  }

  bool HoldFrame(const machine::Pc& pc) const {
    return Clock::now() - lastPresent_ < kLongestHeldFrame && input_.KeysWaiting(pc);
  }

  // Blocks up to timeoutMs (-1: until something comes) for input, a close,
  // or the moment a skipped frame can go; then hands the input to the PC.
  void Wait(machine::Pc& pc, int timeoutMs) {
    std::deque<ClientEvent> events;
    {
      std::unique_lock lock(s_.mutex_);
      if (input_.MouseWaiting())
        timeoutMs = timeoutMs < 0 ? kPendingInputWaitMs : std::min(timeoutMs, kPendingInputWaitMs);
      if (mouseTickPending_) {
        const int untilTick = clock_.MillisecondsUntil(mouseTick_ + 1);
        timeoutMs = timeoutMs < 0 ? untilTick : std::min(timeoutMs, untilTick);
      }
      auto ready = [&] {
        return !s_.inbox_.empty() || s_.closing_ || (s_.sink_ && !s_.inFlight_ && (dirty_ || s_.wantWhole_));
      };
      if (timeoutMs < 0) s_.wake_.wait(lock, ready);
      else if (timeoutMs > 0) s_.wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
      if (s_.closing_) throw HostExit{0};
      events.swap(s_.inbox_);
    }
    for (const ClientEvent& e : events) Take(pc, e);
    if (mouseTickPending_ && clock_.Ticks() > mouseTick_) mouseTickPending_ = false;
    Deliver(pc);
    Present(pc, /*onlyIfOwed=*/true);
  }

  void Take(machine::Pc& pc, const ClientEvent& e) {
    int x = 0, y = 0;
    switch (e.kind) {
      case ClientEvent::Kind::kKeys:
        for (const machine::Keystroke& k : e.keys) input_.Key(k);
        break;
      case ClientEvent::Kind::kMove:
        DriverUnits(pc, e.x, e.y, x, y);
        input_.Move(x, y);
        break;
      case ClientEvent::Kind::kPress:
      case ClientEvent::Kind::kRelease:
        DriverUnits(pc, e.x, e.y, x, y);
        if (e.kind == ClientEvent::Kind::kPress) input_.Press(e.button, x, y);
        else input_.Release(e.button, x, y);
        break;
      case ClientEvent::Kind::kWheel:
        input_.Wheel(e.notches, pc);
        break;
      case ClientEvent::Kind::kNone:
      case ClientEvent::Kind::kSize:
        break;
    }
  }

  // A place on the screen as driver units: text screens count 640 x 200,
  // graphics modes their pixels, the 320-wide ones doubled across, as the
  // driver does.
  // A report from where the pointer already was keeps its units: the pointer
  // did not move, though the mode may have changed since it came there.
  void DriverUnits(const machine::Pc& pc, int sx, int sy, int& ux, int& uy) {
    if (sx == lastScreenX_ && sy == lastScreenY_) {
      ux = lastUnitX_, uy = lastUnitY_;
      return;
    }
    lastScreenX_ = sx, lastScreenY_ = sy;
    ScreenToUnits(pc, sx, sy, lastUnitX_, lastUnitY_);
    ux = lastUnitX_, uy = lastUnitY_;
  }

  void ScreenToUnits(const machine::Pc& pc, int sx, int sy, int& ux, int& uy) const {
    const int w = base_.width > 0 ? base_.width : 720, h = base_.height > 0 ? base_.height : 400;
    const int px = std::clamp(sx * w / kScreenSpan, 0, w - 1), py = std::clamp(sy * h / kScreenSpan, 0, h - 1);
    ux = px, uy = py;
    if (pc.video.InTextMode()) ux = px * 640 / w, uy = py * 200 / h;
    else if (w <= 320) ux = px * 2;
  }

  // Draws the screen and sends what the page lacks of it. With onlyIfOwed,
  // only when a frame was skipped or the page needs the whole screen.
  void Present(machine::Pc& pc, bool onlyIfOwed = false) {
    std::lock_guard lock(s_.mutex_);
    if (onlyIfOwed && !dirty_ && !s_.wantWhole_) return;
    lastPresent_ = Clock::now();
    if (!s_.sink_ || s_.inFlight_) {
      dirty_ = true;
      return;
    }
    Render(pc);
    const bool whole = s_.wantWhole_ || sent_.width != base_.width || sent_.height != base_.height;
    if (whole) {
      sent_ = base_;
      owed_ = {0, 0, base_.width, base_.height};
    }
    std::string message = BeginMessage(base_.width, base_.height);
    const size_t header = message.size();
    // Only the part drawn since the last frame can differ from the page's.
    const std::vector<Rect> changed = whole ? std::vector<Rect>{{0, 0, base_.width, base_.height}}
                                            : ChangedBands(sent_, base_, owed_);
    if (!changed.empty()) AppendSection(message, Layer::kBase, base_, changed);
    std::string blink, cursor;
    AppendSection(blink, Layer::kBlinkOff, blinkOff_, blinkCells_);
    AppendSection(cursor, Layer::kCursorOn, cursorOn_, cursorCell_);
    if (whole || blink != sentBlink_) message += blink;
    if (whole || cursor != sentCursor_) message += cursor;
    dirty_ = false;
    if (message.size() == header) return;
    CopyRows(base_, sent_, owed_);
    owed_ = {};
    sentBlink_ = std::move(blink);
    sentCursor_ = std::move(cursor);
    s_.wantWhole_ = false;
    s_.inFlight_ = true;
    s_.sink_->SendFrame(std::make_shared<const std::string>(std::move(message)));
  }

  // Rows [top, bottom) of the damage, from one image to another of its size.
  static void CopyRows(const Image& from, Image& to, const Damage& d) {
    for (int y = d.top; y < d.bottom; ++y) {
      const size_t row = size_t(y) * size_t(from.width);
      std::copy(from.pixels.begin() + long(row + size_t(d.left)), from.pixels.begin() + long(row + size_t(d.right)),
                to.pixels.begin() + long(row + size_t(d.left)));
    }
  }

  static Damage Union(const Damage& a, const Damage& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  }

  // The screen into the base image (blinking characters shown, no cursor),
  // and the two layers: the blinking cells hidden, the cursor's cell shown.
  void Render(machine::Pc& pc) {
    auto& video = pc.video;
    blinkCells_.clear();
    cursorCell_.clear();
    if (video.InTextMode()) {
      TextView view = ViewOf(pc, 0);
      view.blinkShown = true;
      const bool cursorBlinks = view.cursor.blinking;
      view.cursor.shown = false;
      owed_ = Union(owed_, RenderText(view, font_, base_, textShown_ ? &baseView_ : nullptr));
      const int cellWidth = base_.width / std::max(1, view.page.columns);
      // Blinking cells: drawn hidden only while the page has any.
      const bool anyBlink = std::any_of(view.page.cells.begin(), view.page.cells.end(),
                                        [](const TextCell& c) { return (c.attribute & 0x80) != 0; });
      if (anyBlink) {
        TextView off = view;
        off.blinkShown = false;
        RenderText(off, font_, blinkOff_, blinkDrawn_ ? &blinkView_ : nullptr);
        blinkView_ = std::move(off);
        blinkCells_ = DifferingCells(base_, blinkOff_, cellWidth, kCellHeight);
      }
      blinkDrawn_ = anyBlink;
      if (cursorBlinks) {
        TextView on = view;
        on.cursor.shown = true;
        RenderText(on, font_, cursorOn_, cursorDrawn_ ? &cursorView_ : nullptr);
        cursorCell_ = {{on.cursor.column * cellWidth, on.cursor.row * kCellHeight, cellWidth, kCellHeight}};
        cursorView_ = std::move(on);
      }
      cursorDrawn_ = cursorBlinks;
      baseView_ = std::move(view);
      textShown_ = true;
    } else {
      if (textShown_ || video.ModeVersion() != modeVersion_ || video.GraphicsVersion() != graphicsVersion_) {
        RenderGraphics(video, MonitorOf(pc.profile), base_);
        owed_ = {0, 0, base_.width, base_.height};
      }
      textShown_ = blinkDrawn_ = cursorDrawn_ = false;
    }
    modeVersion_ = video.ModeVersion();
    graphicsVersion_ = video.GraphicsVersion();
  }

  Session& s_;
  const Font& font_;
  TickClock clock_;
  InputQueue input_;
  Clock::time_point lastPresent_;
  Image base_, blinkOff_, cursorOn_, sent_;
  TextView baseView_, blinkView_, cursorView_;
  bool textShown_ = false, blinkDrawn_ = false, cursorDrawn_ = false;
  Damage owed_;  // drawn into base_ since the last frame went
  std::vector<Rect> blinkCells_, cursorCell_;
  uint64_t modeVersion_ = ~uint64_t(0), graphicsVersion_ = ~uint64_t(0);
  std::string sentBlink_, sentCursor_;
  int lastScreenX_ = -1, lastScreenY_ = -1, lastUnitX_ = 0, lastUnitY_ = 0;
  uint32_t mouseTick_ = 0;
  bool mouseTickPending_ = false;
  bool dirty_ = true;  // the page lacks something: a frame was skipped
};

Session::Session(std::string id, const Font& font, RunSpec run)
    : id_(std::move(id)),
      lastInput_(Clock::now()),
      detachedSince_(Clock::now()),
      host_(std::make_unique<Host>(*this, font)) {
  thread_ = std::thread([this, run = std::move(run)] {
    RunOnHost(*host_, run, std::cerr);
    std::lock_guard lock(mutex_);
    ended_ = true;
    if (sink_) sink_->SendEnd();
  });
}

Session::~Session() {
  Close();
  if (thread_.joinable()) thread_.join();
}

void Session::Attach(std::shared_ptr<FrameSink> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
  inFlight_ = false;
  wantWhole_ = true;
  lastInput_ = Clock::now();
  if (ended_ && sink_) sink_->SendEnd();
  wake_.notify_all();
}

void Session::Detach(const FrameSink* sink) {
  std::lock_guard lock(mutex_);
  if (sink_.get() != sink) return;
  sink_.reset();
  inFlight_ = false;
  detachedSince_ = Clock::now();
}

void Session::Input(const ClientEvent& event) {
  std::lock_guard lock(mutex_);
  lastInput_ = Clock::now();
  if (event.kind == ClientEvent::Kind::kNone || event.kind == ClientEvent::Kind::kSize) return;
  inbox_.push_back(event);
  wake_.notify_all();
}

void Session::Delivered(const FrameSink* sink) {
  std::lock_guard lock(mutex_);
  if (sink_.get() != sink) return;
  inFlight_ = false;
  wake_.notify_all();
}

void Session::Close() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  wake_.notify_all();
}

void Session::Release() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  sink_.reset();
  wake_.notify_all();
}

bool Session::Closing() const {
  std::lock_guard lock(mutex_);
  return closing_;
}

bool Session::Attached() const {
  std::lock_guard lock(mutex_);
  return sink_ != nullptr;
}

Session::Clock::time_point Session::LastInput() const {
  std::lock_guard lock(mutex_);
  return lastInput_;
}

Session::Clock::time_point Session::DetachedSince() const {
  std::lock_guard lock(mutex_);
  return detachedSince_;
}

}  // namespace frontend::web
