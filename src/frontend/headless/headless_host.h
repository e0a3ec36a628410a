// Runs the PC from a script of input and checks, on virtual time. Never
// touches the terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/common/font.h"
#include "frontend/common/run_on_host.h"
#include "frontend/headless/script.h"
#include "machine/host.h"
#include "machine/pc.h"

namespace frontend {

class HeadlessHost : public machine::Host {
 public:
  // Messages (failed checks, dumps to "-") go to out. With exitAtEnd the
  // end of the script ends the process there, status 0, out flushed: the
  // program is not unwound nor its PC and drives freed one by one (a fifth
  // of a millisecond for a drive of thousands of files).
  HeadlessHost(std::vector<Action> actions, const LazyStream& out, bool exitAtEnd = false);

  uint32_t Ticks() override { return now_; }
  void Idle(machine::Pc& pc) override;
  void Sleep(machine::Pc& pc, uint32_t untilTick) override;
  // Virtual time moves in whole ticks: a frame due within a tick is shown
  // when that tick is reached, before the checks that stand at it.
  void WaitForFrame(machine::Pc& pc, uint64_t deadline) override;

  // After the program ended by itself: runs the checks that are left; the
  // status of the whole run (0, 1, or 3 when input actions were left).
  int Finish(machine::Pc& pc);

  bool ActionsLeft() const { return !actions_.empty(); }
  bool NeedsFont() const;
  // The font that snapshots draw text with; loaded at the first one when not given.
  void SetFont(Font font) { font_ = std::move(font); }

 private:
  // The program has taken what came before: the keyboard buffer is empty and
  // the mouse state was read since it changed (or the program idled twice
  // without reading it, so it is not listening to the mouse).
  bool Settled(const machine::Pc& pc) const;
  // Runs a check or dump; throws HostExit{1} when it fails.
  void Check(machine::Pc& pc, const Action& a);
  // The steps of Check: the text, the attributes, a PPM of the picture and a
  // PNG snapshot of the screen.
  void ExpectText(const machine::Pc& pc, const Action& a);
  void ExpectAttributes(const machine::Pc& pc, const Action& a);
  void WritePicture(const machine::Pc& pc, const Action& a);
  void WriteSnapshot(const machine::Pc& pc, const Action& a);
  // The program waits for input until that tick (Idle: for ever): script
  // actions run, a wait passes time up to the tick at the most, and input
  // or time passing returns to the program.
  void Await(machine::Pc& pc, uint64_t untilTick);
  // Lets the front wait action pass time up to the tick, dropping it when done.
  void PassTime(Action& wait, uint64_t untilTick);
  // Delivers one input action.
  void Deliver(machine::Pc& pc, const Action& a);
  void Fail(const Action& a, const std::string& why);

  std::deque<Action> actions_;
  std::optional<Font> font_;
  LazyStream out_;
  uint32_t now_ = 0;
  int idlesSinceMouseChange_ = 0;
  bool mouseChanged_ = false;
  bool lastInputWasKey_ = false;
  uint16_t buttons_ = 0;
  bool exitAtEnd_ = false;
};

}  // namespace frontend
