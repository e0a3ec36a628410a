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
    const bool mouseState = input_.Deliver(pc);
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
  bool HoldFrame(const machine::Pc& pc) const {
    return Clock::now() - lastPresent_ < kLongestHeldFrame && input_.KeysWaiting(pc);
  }

  // Blocks up to timeoutMs (-1: until something comes) for input, a close,
  // or the moment a skipped frame can go; then hands the input to the PC.
  void Wait(machine::Pc& pc, int timeoutMs) {
    std::deque<ClientEvent> events;
    {
      std::unique_lock lock(s_.mutex_);
      if (input_.MouseWaiting()) timeoutMs = timeoutMs < 0 ? kPendingInputWaitMs : std::min(timeoutMs, kPendingInputWaitMs);
      auto ready = [&] {
        return !s_.inbox_.empty() || s_.closing_ || (s_.sink_ && !s_.inFlight_ && (dirty_ || s_.wantWhole_));
      };
      if (timeoutMs < 0) s_.wake_.wait(lock, ready);
      else if (timeoutMs > 0) s_.wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
      if (s_.closing_) throw HostExit{0};
      events.swap(s_.inbox_);
    }
    for (const ClientEvent& e : events) Take(pc, e);
    input_.Deliver(pc);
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
    std::string message = BeginMessage(base_.width, base_.height);
    const size_t header = message.size();
    const std::vector<Rect> changed =
        whole ? std::vector<Rect>{{0, 0, base_.width, base_.height}} : ChangedBands(sent_, base_);
    if (!changed.empty()) AppendSection(message, Layer::kBase, base_, changed);
    // The blink and cursor layers, whenever they differ from the page's.
    std::string blink, cursor;
    if (textShown_) {
      const int cellWidth = base_.width / std::max(1, baseView_.page.columns);
      AppendSection(blink, Layer::kBlinkOff, blinkOff_, DifferingCells(base_, blinkOff_, cellWidth, kCellHeight));
      AppendSection(cursor, Layer::kCursorOn, cursorOn_, DifferingCells(base_, cursorOn_, cellWidth, kCellHeight));
    } else {
      AppendSection(blink, Layer::kBlinkOff, base_, {});
      AppendSection(cursor, Layer::kCursorOn, base_, {});
    }
    if (whole || blink != sentBlink_) message += blink;
    if (whole || cursor != sentCursor_) message += cursor;
    dirty_ = false;
    if (message.size() == header) return;
    sent_ = base_;
    sentBlink_ = std::move(blink);
    sentCursor_ = std::move(cursor);
    s_.wantWhole_ = false;
    s_.inFlight_ = true;
    s_.sink_->SendFrame(std::make_shared<const std::string>(std::move(message)));
  }

  // The three images of the screen: blinking characters shown and no
  // cursor; blinking characters hidden; the cursor shown.
  void Render(machine::Pc& pc) {
    auto& video = pc.video;
    if (video.InTextMode()) {
      TextView view = ViewOf(pc, 0);
      const bool cursorBlinks = view.cursor.blinking;
      view.blinkShown = true, view.cursor.shown = false;
      TextView off = view, on = view;
      off.blinkShown = false;
      on.cursor.shown = cursorBlinks;
      RenderText(view, font_, base_, textShown_ ? &baseView_ : nullptr);
      RenderText(off, font_, blinkOff_, textShown_ ? &blinkView_ : nullptr);
      RenderText(on, font_, cursorOn_, textShown_ ? &cursorView_ : nullptr);
      baseView_ = std::move(view), blinkView_ = std::move(off), cursorView_ = std::move(on);
      textShown_ = true;
    } else {
      if (textShown_ || video.ModeVersion() != modeVersion_ || video.GraphicsVersion() != graphicsVersion_)
        RenderGraphics(video, MonitorOf(pc.profile), base_);
      textShown_ = false;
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
  bool textShown_ = false;
  uint64_t modeVersion_ = ~uint64_t(0), graphicsVersion_ = ~uint64_t(0);
  std::string sentBlink_, sentCursor_;
  int lastScreenX_ = -1, lastScreenY_ = -1, lastUnitX_ = 0, lastUnitY_ = 0;
  bool dirty_ = true;  // the page lacks something: a frame was skipped
};

Session::Session(std::string id, const Font& font, RunSpec run)
    : id_(std::move(id)), lastInput_(Clock::now()), detachedSince_(Clock::now()),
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
