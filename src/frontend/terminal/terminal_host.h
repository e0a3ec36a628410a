// The terminal frontend: runs the simulated PC in the terminal it is started
// in. Draws the text page and pictures, turns the terminal's input into
// keystrokes and mouse reports, and always gives the terminal back as it was.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "frontend/common/input_queue.h"
#include "frontend/common/options.h"
#include "frontend/common/run_on_host.h"
#include "frontend/terminal/frame_writer.h"
#include "frontend/terminal/input_parser.h"
#include "frontend/terminal/picture.h"
#include "frontend/terminal/sixel.h"
#include "machine/host.h"
#include "machine/pc.h"

namespace frontend {

// True when standard input and output are both a terminal.
bool IsTerminal();

struct TerminalConfig {
  int inFd = 0;
  int outFd = 1;
  std::string graphics = "auto";  // auto kitty sixel iterm symbols
  char** env = nullptr;           // the environment to read; nullptr: the process's
  bool handleSignals = true;      // restore the terminal on signals, then die of them
  // The clock that a picture's pacing times the terminal's answers by and
  // animation frames are timed by (the timer counts, the BIOS ticks), and
  // how the host waits for the terminal to take output or send input (the
  // steady clock and poll when empty): tests put a simulated link of their
  // own here.
  std::function<std::chrono::steady_clock::time_point()> pacingClock;
  std::function<int(pollfd* fds, nfds_t count, int timeoutMs)> pacingPoll;
};

// The colours the terminal shows for text: COLORTERM, then terminfo's
// colours; monochrome for an entry that names none (vt100).
ColourDepth DetectColourDepth(char** env);

// Why the program cannot run in the terminal that the environment names
// (TERM unset, dumb, no cursor addressing); empty when it can.
std::string TerminalRefusal(char** env);

class TerminalHost : public machine::Host {
 public:
  explicit TerminalHost(TerminalConfig config = {});
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Raw input, the session's modes, signal handlers. False with a one-line
  // reason when the terminal cannot be set up.
  bool Start(std::string& error);
  // Gives the terminal back; called by the destructor too. Safe to repeat.
  void Stop();

  uint32_t Ticks() override;
  void Idle(machine::Pc& pc) override;
  void Sleep(machine::Pc& pc, uint32_t untilTick) override;
  void Busy(machine::Pc& pc) override;
  uint64_t TimerCounts() override;
  void PresentFrame(machine::Pc& pc) override;
  void WaitForFrame(machine::Pc& pc, uint64_t deadline) override;

  // Sends what changed on the screen since the last time.
  void Present(machine::Pc& pc);

  uint64_t BytesWritten() const { return bytesWritten_; }
  // Animation frames that came while an earlier one was still being written.
  uint64_t FramesSkipped() const { return framesSkipped_; }
  PictureProtocol Protocol() const;
  ColourDepth Depth() const { return depth_; }
  // The pixel size of a cell that pictures are fitted with: from the pseudo
  // terminal's size, else the terminal's answers, else a common font's.
  struct CellPixels {
    int width, height;
  };
  CellPixels CellSize() const;

 private:
  // Reads what the terminal sent within the time and delivers it; false
  // when nothing came.
  bool ReadInput(machine::Pc& pc, int timeoutMs);
  // The same without the delivery: the input waits in the queue.
  bool TakeInput(const machine::Pc& pc, int timeoutMs);
  void Take(const machine::Pc& pc, const std::vector<InputEvent>& events);
  void TakeMouse(const machine::Pc& pc, const MouseReport& report);
  // An answer of two sizes in pixels (cell, text area, largest sixel image).
  void TakePixels(const InputEvent& answer, int& first, int& second);
  bool HoldFrame(machine::Pc& pc);
  // The terminal is large enough for the page (else its notice stands).
  bool PageFits() const;
  // The notice of a too small terminal is what the screen shows (a picture
  // is shown at any size): input is dropped meanwhile.
  bool NoticeStands() const;
  // Ctrl+Z: the terminal given back until the process is continued.
  void Suspend();
  // Reads the answers to status requests still due (for a short while), so
  // that none reaches whatever reads the terminal next.
  void AwaitAnswers();
  void Resumed();
  // The answer to a status request: the terminal took what came before it.
  void StatusAnswered();
  // The terminal's answers to what it is and can do.
  void Answered(const InputEvent& answer);
  // The bytes that give the terminal back on every way out, signals included.
  void ArmRestoration();
  // A cell size that says something: tmux gives its panes cells of 16 x 32
  // pixels when its own terminal told it nothing.
  bool KnownCell(int width, int height) const;
  // Writes a picture in pieces; false when a key stopped it.
  bool WritePicture(const machine::Pc& pc, const PictureBytes& picture);
  // The picture in rgb_ (width x height) through libchafa into the area;
  // frame: an animation's.
  PictureBytes RenderRgb(PictureProtocol protocol, int width, int height, const PictureArea& area, CellPixels cell,
                         bool frame);
  // An animation frame still being written (one at most: frames that come
  // meanwhile are skipped).
  bool FrameInFlight() const { return frameDone_ < frame_.bytes.size(); }
  // Writes pieces of the frame while the terminal takes them at once.
  void SendFrame();
  void WriteFramePiece();
  // The rest of the frame, waiting for the terminal; a key ends it.
  void FinishFrame(const machine::Pc& pc);
  void AbortFrame();
  void UpdateSize();
  void PresentPicture(machine::Pc& pc);
  void Write(const std::string& bytes);
  std::chrono::steady_clock::time_point PacingNow() const;
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) const;

  TerminalConfig config_;
  char** env_;
  std::string term_;
  ColourDepth depth_;
  Charset charset_;
  int colours_;  // for character-cell pictures
  bool inTmux_;
  bool anyMotion_;
  bool suspend_ = false;
  FrameWriter writer_;
  std::unique_ptr<PictureRenderer> pictures_;
  SixelEncoder sixels_;  // sixel pictures and frames from the page itself
  bool started_ = false;
  bool inputClosed_ = false;
  TickClock clock_;
  std::chrono::steady_clock::time_point lastPresent_;
  std::chrono::steady_clock::time_point lastPicture_;
  std::chrono::steady_clock::time_point lastBusy_;

  int columns_ = 80, rows_ = 25;
  int cellWidth_ = 0, cellHeight_ = 0;          // from the window size ioctl
  int reportedWidth_ = 0, reportedHeight_ = 0;  // from the terminal's answer
  int areaWidth_ = 0, areaHeight_ = 0;          // the text area, from its answer
  bool paced_ = false;                          // the terminal answers status requests: pictures go out paced
  std::deque<std::chrono::steady_clock::time_point> requests_;  // a picture's, not answered yet: when sent
  int ahead_ = 2;                                               // how many of them may be due at a time
  std::chrono::steady_clock::duration quickestAnswer_ = std::chrono::hours(1);
  PixelLimit sixelLimit_ = kDefaultSixelLimit;
  bool sixelAnswered_ = false;

  uint64_t modeVersion_ = ~uint64_t(0);
  uint64_t graphicsVersion_ = ~uint64_t(0);
  bool pictureDirty_ = true;
  bool showingPicture_ = false;
  bool kittyUsed_ = false;
  int kittyId_ = 0;  // of the kitty image on the screen
  PageLayout layout_;

  PictureBytes frame_;         // the animation frame being written
  size_t frameDone_ = 0;       // its bytes written so far
  bool frameSkipped_ = false;  // a frame came while one was being written
  uint64_t framesSkipped_ = 0;
  ArtFrame art_;  // character art on the screen
  bool artShown_ = false;

  std::string pending_;  // bytes of an unfinished sequence
  InputQueue input_;
  uint64_t bytesWritten_ = 0;
  std::vector<uint8_t> rgb_;
};

// Runs the program on a terminal host (RunOnHost) and restores the terminal
// on every way out; 2 when the terminal could not be set up.
int RunInTerminal(const Options& options, const RunSpec& run);

}  // namespace frontend
