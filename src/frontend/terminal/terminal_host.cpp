#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/iterm.h"
#include "frontend/terminal/terminfo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

extern char** environ;

namespace frontend {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleWaitMs = 50;  // longest block on the terminal while the program polls
constexpr uint8_t kCtrlC = 3, kCtrlZ = 26;
constexpr int kSequenceWaitMs = 12;  // how long an unfinished sequence (or Esc) waits for its rest
constexpr auto kBusyInterval = std::chrono::milliseconds(30);
constexpr auto kBusyPictureInterval = std::chrono::milliseconds(250);
// Pictures go out in pieces this small, so that a key is seen between two of
// them even over a slow link (a piece is some 50 ms at 9,600 bytes a second).
constexpr size_t kPicturePiece = 512;
// A status report request: the terminal answers once it has taken all that
// came before it. A picture goes out paced by them (on a terminal that has
// answered one), so that the rest of a picture ended by a key is not left
// queued up for a slow link to carry. The pieces ahead of the terminal grow
// by one with each answer that came without more delay than the quickest one
// plus kQueueDelay, and halve with each that did not (the link is queuing),
// within kFewestAhead and kMostAhead: a fast link is kept full, a slow one
// holds little. A terminal that stops answering for kStatusWaitMs (a piece
// takes 2 s at 2,400 baud) is written to unpaced again.
constexpr std::string_view kStatusRequest = "\x1b[5n";
constexpr int kFewestAhead = 2, kMostAhead = 128;
constexpr auto kQueueDelay = std::chrono::milliseconds(50);
constexpr int kStatusWaitMs = 3000;
// How long the way out waits for the answers still on their way.
constexpr auto kAnswersWait = std::chrono::milliseconds(200);
// A piece that took longer than this to write was not taken at once.
constexpr auto kPieceTakenAtOnce = std::chrono::milliseconds(2);
// The cell shape of common monospace fonts (about 1 : 2.2), for terminals
// that tell nothing of their pixels.
constexpr int kDefaultCellWidth = 10, kDefaultCellHeight = 22;
// The cell tmux gives its panes when its own terminal tells nothing of its pixels.
constexpr int kTmuxCellWidth = 16, kTmuxCellHeight = 32;

// What the signal handlers need to give the terminal back and to take it
// again after a stop. A handler gets no object, so this is the one piece of
// global state; only one host at a time holds it.
struct Restoration {
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  termios raw{};
  bool haveTermios = false;
  char leave[256] = {};
  volatile sig_atomic_t leaveLength = 0;
  char enter[256] = {};
  size_t enterLength = 0;
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t resumed = 0;
  volatile sig_atomic_t stopGroup = 0;  // the stop is the user's Ctrl+Z
};
Restoration gRestoration;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gOldActions[std::size(kFatalSignals)];
struct sigaction gOldWinch;
struct sigaction gOldStop;

// Async-signal-safe: write only.
void WriteAll(const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = write(gRestoration.outFd, bytes + done, length - done);
    if (n > 0) done += size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
}

// Async-signal-safe: write and tcsetattr only.
void LeaveTerminal() {
  WriteAll(gRestoration.leave, size_t(gRestoration.leaveLength));
  if (gRestoration.haveTermios) tcsetattr(gRestoration.inFd, TCSANOW, &gRestoration.saved);
}

void RestoreTerminalNow() {
  if (!gRestoration.armed) return;
  gRestoration.armed = 0;
  LeaveTerminal();
}

void OnFatalSignal(int sig) {
  const int savedErrno = errno;
  RestoreTerminalNow();
  errno = savedErrno;
  // The handler was reset to the default on entry: die of the signal.
  raise(sig);
}

void OnResize(int) { gRestoration.resized = 1; }

void OnStop(int);

void CatchStop() {
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_NODEFER;
  sigaction(SIGTSTP, &stop, nullptr);
}

// Ctrl+Z (raised by the host) or a TSTP from outside: the terminal is given
// back, the process stops; once continued the terminal is set up again and
// the host draws everything anew. Ctrl+Z stops the whole process group, as
// the terminal's own would: a parent that waits for the program (make, sh -c)
// stops with it, so the shell gets the terminal back. The group's stop comes
// only once the terminal is restored, so no one sees its raw modes.
void OnStop(int) {
  const int savedErrno = errno;
  const bool group = gRestoration.stopGroup;
  gRestoration.stopGroup = 0;
  if (gRestoration.armed) {
    LeaveTerminal();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    // Stops here until SIGCONT: this process too is in the group.
    if (!group || kill(0, SIGTSTP) != 0) raise(SIGTSTP);
    CatchStop();
    if (gRestoration.haveTermios) tcsetattr(gRestoration.inFd, TCSANOW, &gRestoration.raw);
    WriteAll(gRestoration.enter, gRestoration.enterLength);
    gRestoration.resumed = 1;
  }
  errno = savedErrno;
}

void CopyInto(char (&to)[256], size_t& length, const std::string& bytes) {
  length = std::min(bytes.size(), sizeof to);
  std::memcpy(to, bytes.data(), length);
}

std::string EnvIn(char** env, const char* name) {
  const size_t len = std::strlen(name);
  for (char** e = env; e && *e; ++e)
    if (std::strncmp(*e, name, len) == 0 && (*e)[len] == '=') return *e + len + 1;
  return {};
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool IsTerminal() { return isatty(0) && isatty(1); }

ColourDepth DetectColourDepth(char** env) {
  if (!env) env = environ;
  const std::string colorterm = EnvIn(env, "COLORTERM");
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::kDirect;
  const std::string term = EnvIn(env, "TERM");
  const TerminalDescription description = DescribeTerminal(term);
  const int colours = description.colours;
  if (colours >= 0x1000000) return ColourDepth::kDirect;
  if (colours >= 16) return ColourDepth::kSixteen;
  if (colours >= 8) return ColourDepth::kEight;
  // An entry without colours: a monochrome terminal (vt100).
  if (description.known) return ColourDepth::kMonochrome;
  // Unknown entry: most terminals today have 16 colours.
  return term.find("color") != std::string::npos || StartsWith(term, "xterm") ? ColourDepth::kSixteen
                                                                              : ColourDepth::kEight;
}

std::string TerminalRefusal(char** env) {
  if (!env) env = environ;
  const std::string term = EnvIn(env, "TERM");
  const std::string needs = "needs a terminal that can place the cursor (such as xterm); ";
  if (term.empty()) return needs + "TERM is not set";
  const TerminalDescription description = DescribeTerminal(term);
  if (term == "dumb" || (description.known && !description.cursorAddressing)) return needs + "TERM=" + term + " cannot";
  return {};
}

namespace {

WriterTraits TraitsFor(char** env, ColourDepth depth, Charset charset) {
  const TerminalDescription description = DescribeTerminal(EnvIn(env, "TERM"));
  WriterTraits traits;
  traits.depth = depth;
  const bool lineDrawing = !description.smacs.empty() && !description.rmacs.empty();
  traits.glyphs = GlyphTable(charset, lineDrawing ? description.acsc : std::string());
  if (lineDrawing) traits.smacs = description.smacs, traits.rmacs = description.rmacs, traits.enacs = description.enacs;
  traits.cursorShapes = description.cursorShapes;
  // tmux and screen keep screens of their own, whatever TERM their user set.
  const bool ownScreen = EnvIn(env, "TMUX").empty() && EnvIn(env, "STY").empty();
  traits.eraseFills = description.backgroundErase && description.eraseCharacters && ownScreen;
  traits.repeat = description.repeat && ownScreen;
  return traits;
}

}  // namespace

TerminalHost::TerminalHost(TerminalConfig config)
    : config_(std::move(config)),
      env_(config_.env ? config_.env : environ),
      term_(EnvIn(env_, "TERM")),
      depth_(DetectColourDepth(env_)),
      charset_(LocaleCharset(env_)),
      inTmux_(!EnvIn(env_, "TMUX").empty()),
      // The Linux console reports motion only with a button down.
      anyMotion_(!StartsWith(term_, "linux")),
      writer_(TraitsFor(env_, depth_, charset_)),
      clock_(config_.pacingClock) {
  colours_ = depth_ == ColourDepth::kDirect    ? 16777216
             : depth_ == ColourDepth::kSixteen ? 16
             : depth_ == ColourDepth::kEight   ? 8
                                               : 2;
  if (depth_ == ColourDepth::kSixteen && DescribeTerminal(term_).colours >= 256) colours_ = 256;
  lastPresent_ = lastPicture_ = Clock::now();
}

TerminalHost::~TerminalHost() { Stop(); }

void TerminalHost::ArmRestoration() {
  // A handler that runs meanwhile writes nothing rather than half.
  Restoration& r = gRestoration;
  r.leaveLength = 0;
  size_t length = 0;
  CopyInto(r.leave, length, FrameWriter::LeaveSession(kittyUsed_, writer_.Traits().cursorShapes));
  r.leaveLength = sig_atomic_t(length);
}

bool TerminalHost::Start(std::string& error) {
  if (started_) return true;
  error = TerminalRefusal(env_);
  if (!error.empty()) return false;
  if (gRestoration.armed) {
    error = "the terminal is in use by another session";
    return false;
  }
  Restoration& r = gRestoration;
  r.inFd = config_.inFd;
  r.outFd = config_.outFd;
  r.haveTermios = tcgetattr(config_.inFd, &r.saved) == 0;
  if (r.haveTermios) {
    termios raw = r.saved;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(config_.inFd, TCSANOW, &raw) != 0) {
      error = std::string("cannot set up the terminal: ") + std::strerror(errno);
      return false;
    }
    r.raw = raw;
  }
  const std::string enter = FrameWriter::EnterSession(anyMotion_) + writer_.Traits().enacs;
  CopyInto(r.enter, r.enterLength, enter);
  ArmRestoration();
  r.resized = 0;
  r.resumed = 0;
  r.armed = 1;
  if (config_.handleSignals) {
    struct sigaction fatal {};
    fatal.sa_handler = OnFatalSignal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &fatal, &gOldActions[i]);
    sigaction(SIGTSTP, nullptr, &gOldStop);
    CatchStop();
  }
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &gOldWinch);
  started_ = true;
  pictures_ = std::make_unique<PictureRenderer>(env_, charset_ != Charset::kUtf8);
  UpdateSize();
  // The status request's answer says the terminal can pace pictures.
  Write(enter + std::string(kStatusRequest));
  return true;
}

void TerminalHost::Stop() {
  if (!started_) return;
  // A picture cut short (Ctrl+C while a frame was on its way) is ended
  // first, or the terminal would take what follows as its data.
  if (FrameInFlight()) AbortFrame();
  AwaitAnswers();
  started_ = false;
  // Restore the mouse modes and screen before the signal handlers go.
  ArmRestoration();
  RestoreTerminalNow();
  if (gRestoration.haveTermios) tcflush(config_.inFd, TCIFLUSH);  // late mouse reports stay out of the shell
  if (config_.handleSignals) {
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &gOldActions[i], nullptr);
    sigaction(SIGTSTP, &gOldStop, nullptr);
  }
  sigaction(SIGWINCH, &gOldWinch, nullptr);
}

void TerminalHost::AwaitAnswers() {
  // Answers to status requests still on their way would reach the shell as
  // text: they are waited for, a little. Other input goes with them.
  const auto until = Clock::now() + kAnswersWait;
  std::string input;
  while (!requests_.empty() && !inputClosed_ && Clock::now() < until) {
    pollfd p{config_.inFd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(config_.inFd, buffer, sizeof buffer);
    if (n <= 0) break;
    input.append(buffer, size_t(n));
    ParseResult parsed = ParseInput(input, false, charset_ == Charset::kLatin1);
    input.erase(0, parsed.consumed);
    for (const InputEvent& e : parsed.events)
      if (e.type == InputEvent::Type::kStatus && !requests_.empty()) requests_.pop_front();
  }
  requests_.clear();
}

void TerminalHost::Suspend() {
  // As the terminal's own Ctrl+Z would: the handler gives the terminal back,
  // stops the process group, and takes the terminal again when continued.
  if (!config_.handleSignals) return;
  AwaitAnswers();
  gRestoration.stopGroup = 1;
  raise(SIGTSTP);
}

void TerminalHost::Resumed() {
  // Whatever the terminal showed meanwhile is gone: everything anew.
  UpdateSize();
  writer_.Invalidate();
  pictureDirty_ = true;
  showingPicture_ = false;
}

void TerminalHost::Answered(const InputEvent& e) {
  const int level = e.type == InputEvent::Type::kDeviceAttributes && !e.params.empty() ? e.params[0] : 0;
  const bool xterm = e.type == InputEvent::Type::kTerminalName && StartsWith(e.text, "XTerm(");
  // TERM=xterm describes 8 colours, but an xterm, or a terminal that answers
  // as a VT220 or later, has 256.
  if (depth_ == ColourDepth::kEight && StartsWith(term_, "xterm") && (xterm || level >= 62)) {
    depth_ = ColourDepth::kSixteen;
    colours_ = 256;
    writer_.SetDepth(depth_);
    pictureDirty_ = true;
  }
  // Terminals that name themselves, and VT420-class ones, know DECSCUSR.
  if (!writer_.Traits().cursorShapes && (e.type == InputEvent::Type::kTerminalName || level >= 64)) {
    writer_.SetCursorShapes(true);
    ArmRestoration();
  }
}

uint32_t TerminalHost::Ticks() { return clock_.Ticks(); }

uint64_t TerminalHost::TimerCounts() { return clock_.Counts(); }

PictureProtocol TerminalHost::Protocol() const {
  TerminalOffers offers = pictures_ ? pictures_->Offers() : TerminalOffers{};
  offers.sixel = offers.sixel || sixelAnswered_;
  // tmux's description offers nothing: what it passes on is art.
  return ChooseProtocol(config_.graphics, offers);
}

void TerminalHost::UpdateSize() {
  winsize ws{};
  if (ioctl(config_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns_ = ws.ws_col;
    rows_ = ws.ws_row;
    // tmux sets its panes' pixel size from its own terminal's cells.
    const int width = ws.ws_xpixel / ws.ws_col, height = ws.ws_ypixel / ws.ws_row;
    if (KnownCell(width, height)) cellWidth_ = width, cellHeight_ = height;
  }
}

Clock::time_point TerminalHost::PacingNow() const { return config_.pacingClock ? config_.pacingClock() : Clock::now(); }

int TerminalHost::Poll(pollfd* fds, nfds_t count, int timeoutMs) const {
  return config_.pacingPoll ? config_.pacingPoll(fds, count, timeoutMs) : poll(fds, count, timeoutMs);
}

void TerminalHost::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(config_.outFd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && (errno == EINTR)) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{config_.outFd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      break;  // the terminal is gone
    }
  }
  bytesWritten_ += done;
}

void TerminalHost::Present(machine::Pc& pc) {
  if (!started_) return;
  if (FrameInFlight()) FinishFrame(pc);
  std::string out;
  if (gRestoration.resumed) {
    gRestoration.resumed = 0;
    Resumed();
  }
  if (gRestoration.resized) {
    gRestoration.resized = 0;
    UpdateSize();
    writer_.Invalidate();
    pictureDirty_ = true;
  }
  auto& video = pc.video;
  if (video.ModeVersion() != modeVersion_) {
    modeVersion_ = video.ModeVersion();
    pictureDirty_ = true;
    if (video.InTextMode() && showingPicture_) {
      // Back in text: the picture goes and the page is drawn whole.
      out += FrameWriter::ClearScreen(kittyUsed_);
      showingPicture_ = false;
      writer_.Invalidate();
    }
  }
  if (video.InTextMode()) {
    const auto mode = video.GetCurrentMode();
    layout_ = LayoutPage(mode.columns <= 40 ? 40 : 80, columns_, rows_);
    out += writer_.Render(BuildTextFrame(pc, columns_, rows_, depth_ == ColourDepth::kMonochrome));
    if (!out.empty()) Write(out);
  } else {
    if (!out.empty()) Write(out);
    PresentPicture(pc);
  }
  lastPresent_ = Clock::now();
}

bool TerminalHost::PageFits() const { return columns_ >= layout_.columns && rows_ >= kTextRows; }

bool TerminalHost::NoticeStands() const { return !showingPicture_ && !PageFits(); }

bool TerminalHost::KnownCell(int width, int height) const {
  return width > 0 && height > 0 && !(inTmux_ && width == kTmuxCellWidth && height == kTmuxCellHeight);
}

TerminalHost::CellPixels TerminalHost::CellSize() const {
  if (cellWidth_ > 0 && cellHeight_ > 0) return {cellWidth_, cellHeight_};
  // Inside tmux the answers are tmux's own, of its terminal's cells.
  if (KnownCell(reportedWidth_, reportedHeight_)) return {reportedWidth_, reportedHeight_};
  if (areaWidth_ >= columns_ && areaHeight_ >= rows_ && KnownCell(areaWidth_ / columns_, areaHeight_ / rows_))
    return {areaWidth_ / columns_, areaHeight_ / rows_};
  return {kDefaultCellWidth, kDefaultCellHeight};
}

namespace {

// The graphics page as the sixel encoder takes it: colour numbers and palette.
PageImage PageOf(const machine::Video& video) {
  const auto& info = video.Graphics();
  PageImage page;
  page.pixels = video.Pixels().data();
  page.width = info.width, page.height = info.height;
  page.visibleRows = std::min(info.visibleRows, int(video.Pixels().size() / size_t(std::max(1, info.width))));
  page.mask = uint8_t(info.colours >= 256 ? 0xFF : info.colours - 1);
  for (size_t i = 0; i < 256; ++i) {
    const machine::Rgb c = video.Palette()[i];
    page.palette[i] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  }
  return page;
}

}  // namespace

void TerminalHost::PresentPicture(machine::Pc& pc) {
  auto& video = pc.video;
  if (!pictureDirty_ && video.GraphicsVersion() == graphicsVersion_) return;
  graphicsVersion_ = video.GraphicsVersion();
  const PictureProtocol protocol = Protocol();
  const CellPixels cell = CellSize();
  std::string out;
  if (pictureDirty_ || !showingPicture_ || protocol == PictureProtocol::kKitty) {
    out += FrameWriter::HideCursor();
    out += FrameWriter::ClearScreen(kittyUsed_);
  }
  pictureDirty_ = false;
  showingPicture_ = true;
  writer_.Invalidate();
  artShown_ = false;
  if (protocol == PictureProtocol::kKitty && !kittyUsed_) {
    kittyUsed_ = true;
    ArmRestoration();  // from now on every way out deletes the images
  }
  Write(out);
  const auto& info = video.Graphics();
  if (info.width <= 0 || info.height <= 0) return;
  const bool sixel = protocol == PictureProtocol::kSixel;
  if (!sixel) video.RenderRgb(rgb_);
  const PictureArea area =
      FitPicture(columns_, rows_, cell.width, cell.height, sixel, sixel ? sixelLimit_ : PixelLimit{});
  // A kitty image carries an id, so that animation frames can replace it.
  kittyId_ = protocol == PictureProtocol::kKitty ? 1 : 0;
  PictureBytes picture = kittyId_ ? KittyPicture(rgb_.data(), info.width, info.height, area, kittyId_)
                         : sixel  ? sixels_.Picture(PageOf(video), area, cell.width, cell.height)
                         : protocol == PictureProtocol::kIterm ? ItermPicture(PageOf(video), area)
                                                               : PictureBytes{};
  if (picture.bytes.empty() && !kittyId_ && !sixel)
    picture = RenderRgb(protocol, info.width, info.height, area, cell, false);
  // Park the cursor where a scroll cannot happen.
  picture.bytes += FrameWriter::MoveTo(0, 0);
  picture.end += FrameWriter::MoveTo(0, 0);
  // Stopped by a key: should the picture stay, it is drawn again.
  if (!WritePicture(pc, picture)) pictureDirty_ = true;
  lastPicture_ = Clock::now();
}

namespace {

// The length of the piece of bytes from `from`, at most `most` long, that ends
// where a status request may stand: before a control sequence or string, or
// at the end. 0 when there is no such place within it.
size_t PausablePiece(std::string_view bytes, size_t from, size_t most) {
  const size_t end = from + most;
  if (end >= bytes.size()) return bytes.size() - from;
  for (size_t k = end; k > from; --k) {
    // The only Esc inside a string is the one of its end (ST), never one of these.
    if (bytes[k] == '\x1b' && k + 1 < bytes.size() &&
        (bytes[k + 1] == '[' || bytes[k + 1] == '_' || bytes[k + 1] == 'P' || bytes[k + 1] == ']'))
      return k - from;
  }
  return 0;
}

}  // namespace

PictureBytes TerminalHost::RenderRgb(PictureProtocol protocol, int width, int height, const PictureArea& area,
                                     CellPixels cell, bool frame) {
  return pictures_->Render({.protocol = protocol,
                            .colours = colours_,
                            .rgb = rgb_.data(),
                            .width = width,
                            .height = height,
                            .area = area,
                            .cellWidth = cell.width,
                            .cellHeight = cell.height,
                            .frame = frame});
}

bool TerminalHost::WritePicture(const machine::Pc& pc, const PictureBytes& picture) {
  // Small pieces, each written once the terminal takes more, so that a key
  // is seen while a slow link carries the picture.
  const std::string_view bytes = picture.bytes;
  for (size_t done = 0; done < bytes.size();) {
    const bool listening = !inputClosed_;
    if (!listening) paced_ = false;
    const bool room = !paced_ || int(requests_.size()) < ahead_;
    pollfd p[2] = {{config_.inFd, POLLIN, 0}, {config_.outFd, POLLOUT, 0}};
    pollfd* const fds = listening ? p : p + 1;
    const nfds_t count = nfds_t(listening) + nfds_t(room);
    const int timeoutMs = room ? -1 : kStatusWaitMs;
    const int ready = Poll(fds, count, timeoutMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0) {
      paced_ = false;  // no answer: the terminal does not take part
      continue;
    }
    if (listening && (p[0].revents & POLLIN)) {
      TakeInput(pc, 0);
      if (input_.KeysWaiting(pc) || input_.Interrupted() || suspend_) {
        // What the terminal has not taken yet goes; the sequence is ended.
        tcflush(config_.outFd, TCOFLUSH);
        Write(picture.end);
        return false;
      }
    }
    if (room && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const size_t paused = paced_ ? PausablePiece(bytes, done, kPicturePiece) : 0;
      const size_t n = paused ? paused : std::min(kPicturePiece, bytes.size() - done);
      std::string piece(bytes.substr(done, n));
      if (paused) piece += kStatusRequest, requests_.push_back(PacingNow());
      Write(piece);
      done += n;
    }
  }
  return true;
}

void TerminalHost::Take(const machine::Pc& pc, const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    switch (e.type) {
      case InputEvent::Type::kKey:
        // Keys typed while the notice of a too small terminal stands would
        // act unseen: only Ctrl+C, which ends the program, counts then. A
        // picture is shown at any size, and its key ends it.
        if (e.key.character == kCtrlZ) suspend_ = true;
        else if (!NoticeStands() || e.key.character == kCtrlC) input_.Key(e.key);
        break;
      case InputEvent::Type::kDeviceAttributes:
        // A picture drawn before the answer came is drawn again in sixels.
        if (!sixelAnswered_ && std::find(e.params.begin(), e.params.end(), 4) != e.params.end())
          sixelAnswered_ = pictureDirty_ = true;
        Answered(e);
        break;
      case InputEvent::Type::kCellSize:
        TakePixels(e, reportedHeight_, reportedWidth_);
        break;
      case InputEvent::Type::kTextAreaSize:
        TakePixels(e, areaHeight_, areaWidth_);
        break;
      case InputEvent::Type::kSixelGeometry:
        TakePixels(e, sixelLimit_.width, sixelLimit_.height);
        break;
      case InputEvent::Type::kTerminalName:
        Answered(e);
        break;
      case InputEvent::Type::kStatus:
        paced_ = true;
        StatusAnswered();
        break;
      case InputEvent::Type::kMouse:
        TakeMouse(pc, e.mouse);
        break;
    }
  }
}

void TerminalHost::StatusAnswered() {
  // The answer to the oldest request (none: the session's own, or one of a
  // picture given up on).
  if (requests_.empty()) return;
  const auto delay = PacingNow() - requests_.front();
  requests_.pop_front();
  quickestAnswer_ = std::min(quickestAnswer_, delay);
  ahead_ = delay <= quickestAnswer_ + kQueueDelay ? std::min(ahead_ + 1, kMostAhead)
                                                  : std::max(ahead_ / 2, kFewestAhead);
}

void TerminalHost::TakePixels(const InputEvent& answer, int& first, int& second) {
  if (answer.params.size() != 2 || answer.params[0] <= 0 || answer.params[1] <= 0) return;
  // A picture drawn with other sizes is drawn again.
  pictureDirty_ = pictureDirty_ || first != answer.params[0] || second != answer.params[1];
  first = answer.params[0];
  second = answer.params[1];
}

void TerminalHost::TakeMouse(const machine::Pc& pc, const MouseReport& m) {
  static constexpr uint16_t kBit[4] = {machine::kButtonLeft, machine::kButtonMiddle, machine::kButtonRight, 0};
  const int pageColumns = layout_.columns > 0 ? layout_.columns : 80;
  const int units = 640 / pageColumns;
  const int x = (m.column - 1 - layout_.left) * units;
  const int y = (m.row - 1 - layout_.top) * 8;
  // While the notice of a too small terminal stands only releases count, so
  // that no button stays down.
  if (NoticeStands() && m.action != MouseAction::kRelease) return;
  switch (m.action) {
    case MouseAction::kPress:
      input_.Press(kBit[m.button & 3], x, y);
      break;
    case MouseAction::kRelease:
      if (m.button == 3) input_.ReleaseAll(x, y);
      else input_.Release(kBit[m.button & 3], x, y);
      break;
    case MouseAction::kMove:
      input_.Move(x, y);
      break;
    case MouseAction::kWheelUp:
      input_.Wheel(-1, pc);
      break;
    case MouseAction::kWheelDown:
      input_.Wheel(1, pc);
      break;
  }
}

bool TerminalHost::ReadInput(machine::Pc& pc, int timeoutMs) {
  input_.Deliver(pc);
  const bool got = TakeInput(pc, timeoutMs);
  if (std::exchange(suspend_, false)) Suspend();
  input_.Deliver(pc);
  return got;
}

bool TerminalHost::TakeInput(const machine::Pc& pc, int timeoutMs) {
  if (inputClosed_ || !started_) {
    if (timeoutMs > 0) Poll(nullptr, 0, timeoutMs);
    return false;
  }
  pollfd p{config_.inFd, POLLIN, 0};
  int ready = Poll(&p, 1, timeoutMs);
  if (ready <= 0) return false;  // time out, or a signal (a resize) woke us
  // The input is judged by the size the terminal has now (the frame follows).
  if (gRestoration.resized) UpdateSize();
  char buffer[4096];
  bool more = true;
  while (more) {
    ssize_t n = read(config_.inFd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      inputClosed_ = true;
      break;
    }
    if (n > 0) pending_.append(buffer, size_t(n));
    ParseResult parsed = ParseInput(pending_, false, charset_ == Charset::kLatin1);
    pending_.erase(0, parsed.consumed);
    Take(pc, parsed.events);
    more = false;
    if (!pending_.empty()) {
      // An unfinished sequence, or Esc alone: its rest comes at once or never.
      pollfd q{config_.inFd, POLLIN, 0};
      if (poll(&q, 1, kSequenceWaitMs) > 0) {
        more = true;
      } else {
        parsed = ParseInput(pending_, true, charset_ == Charset::kLatin1);
        pending_.clear();
        Take(pc, parsed.events);
      }
    }
  }
  return true;
}

bool TerminalHost::HoldFrame(machine::Pc& pc) {
  // Typeahead: with more input already there, the program takes it first and
  // one frame shows the result of all of it.
  if (Clock::now() - lastPresent_ >= kLongestHeldFrame) return false;
  if (input_.KeysWaiting(pc)) return true;
  pollfd p{config_.inFd, POLLIN, 0};
  return started_ && !inputClosed_ && poll(&p, 1, 0) > 0;
}

void TerminalHost::Idle(machine::Pc& pc) {
  input_.NoteIdle(pc);
  if (HoldFrame(pc)) {
    ReadInput(pc, 0);
    return;
  }
  Present(pc);
  ReadInput(pc, kIdleWaitMs);
  input_.Deliver(pc);
}

void TerminalHost::Sleep(machine::Pc& pc, uint32_t untilTick) {
  if (!HoldFrame(pc)) Present(pc);
  const int ms = clock_.MillisecondsUntil(untilTick);
  if (ms <= 0) return;
  ReadInput(pc, std::min(ms, 100));
  input_.Deliver(pc);
}

// An animation frame goes over the one before, without clearing the screen
// (nothing flickers): character art as the cells that changed, sixel and
// iTerm2 images again, a kitty image that replaces the last one by its id.
// The frame is written while the program waits for the next one; a frame
// that comes before the terminal took the last is skipped.
void TerminalHost::PresentFrame(machine::Pc& pc) {
  if (!started_) return;
  if (FrameInFlight()) {
    frameSkipped_ = true;
    ++framesSkipped_;
    return;
  }
  frameSkipped_ = false;
  auto& video = pc.video;
  if (gRestoration.resized || video.ModeVersion() != modeVersion_ || pictureDirty_ || !showingPicture_ ||
      video.InTextMode()) {
    Present(pc);
    return;
  }
  if (video.GraphicsVersion() == graphicsVersion_) return;
  graphicsVersion_ = video.GraphicsVersion();
  const auto& info = video.Graphics();
  if (info.width <= 0 || info.height <= 0) return;
  const PictureProtocol protocol = Protocol();
  const CellPixels cell = CellSize();
  const bool sixel = protocol == PictureProtocol::kSixel;
  if (!sixel) video.RenderRgb(rgb_);
  const PictureArea area =
      FitPicture(columns_, rows_, cell.width, cell.height, sixel, sixel ? sixelLimit_ : PixelLimit{});
  PictureBytes picture;
  if (protocol == PictureProtocol::kSymbols) {
    const ArtFrame& next = pictures_->FrameArt(colours_, rgb_.data(), info.width, info.height, area);
    picture.bytes = ArtChanges(artShown_ ? &art_ : nullptr, next);
    picture.end = FrameWriter::ResetStyle();
    art_ = next;
    artShown_ = true;
  } else if (protocol == PictureProtocol::kKitty) {
    const int id = kittyId_ == 1 ? 2 : 1;
    picture = KittyPicture(rgb_.data(), info.width, info.height, area, id);
    if (kittyId_) picture.bytes += KittyDelete(kittyId_);
    kittyId_ = id;
  } else if (sixel) {
    picture = sixels_.Frame(PageOf(video), area, cell.width, cell.height);
  } else {
    if (protocol == PictureProtocol::kIterm) picture = ItermPicture(PageOf(video), area);
    if (picture.bytes.empty()) picture = RenderRgb(protocol, info.width, info.height, area, cell, true);
  }
  if (picture.bytes.empty()) return;
  picture.bytes += FrameWriter::MoveTo(0, 0);
  picture.end += FrameWriter::MoveTo(0, 0);
  frame_ = std::move(picture);
  frameDone_ = 0;
  SendFrame();
  lastPicture_ = lastPresent_ = Clock::now();
}

void TerminalHost::WriteFramePiece() {
  const size_t n = std::min(kPicturePiece, frame_.bytes.size() - frameDone_);
  Write(frame_.bytes.substr(frameDone_, n));
  frameDone_ += n;
  if (!FrameInFlight()) frame_ = {}, frameDone_ = 0;
}

void TerminalHost::SendFrame() {
  // A pseudo-terminal reports room for output while any is left, so a piece
  // can still block until the terminal reads: the first piece that was not
  // taken at once leaves the rest for the waits, where input is read too.
  while (FrameInFlight()) {
    pollfd p{config_.outFd, POLLOUT, 0};
    if (Poll(&p, 1, 0) <= 0 || !(p.revents & (POLLOUT | POLLERR | POLLHUP))) return;
    const auto start = PacingNow();
    WriteFramePiece();
    if (PacingNow() - start > kPieceTakenAtOnce) return;
  }
}

void TerminalHost::FinishFrame(const machine::Pc& pc) {
  const PictureBytes rest{frame_.bytes.substr(frameDone_), frame_.end};
  frame_ = {}, frameDone_ = 0;
  if (!WritePicture(pc, rest)) pictureDirty_ = true, artShown_ = false, sixels_.Forget();
}

void TerminalHost::AbortFrame() {
  // What the terminal has not taken yet goes; the sequence is ended.
  tcflush(config_.outFd, TCOFLUSH);
  Write(frame_.end);
  frame_ = {}, frameDone_ = 0;
  pictureDirty_ = true;
  artShown_ = false;
  sixels_.Forget();
}

void TerminalHost::WaitForFrame(machine::Pc& pc, uint64_t deadline) {
  input_.NoteIdle(pc);
  if (!FrameInFlight()) {
    // A frame skipped while the last was written: the page as it is now.
    if (frameSkipped_) PresentFrame(pc);
    else Present(pc);
  }
  const int ms = clock_.MillisecondsUntilCount(deadline);
  if (!FrameInFlight()) {
    ReadInput(pc, ms);
    input_.Deliver(pc);
    return;
  }
  // Until the frame is due: the frame's rest as the terminal takes it, the
  // input read meanwhile; a key ends the frame.
  pollfd p[2] = {{config_.inFd, POLLIN, 0}, {config_.outFd, POLLOUT, 0}};
  const bool listening = !inputClosed_;
  if (Poll(listening ? p : p + 1, listening ? 2 : 1, ms) > 0) {
    if (listening && (p[0].revents & POLLIN)) {
      ReadInput(pc, 0);
      if (input_.KeysWaiting(pc) || !pc.keyboard.Empty() || input_.Interrupted()) AbortFrame();
    }
    if (FrameInFlight() && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) SendFrame();
  }
  input_.Deliver(pc);
}

void TerminalHost::Busy(machine::Pc& pc) {
  const auto now = Clock::now();
  if (now - lastBusy_ < kBusyInterval) return;
  lastBusy_ = now;
  // A busy program still hears Ctrl+C, and keys reach the BIOS buffer as the
  // keyboard interrupt would put them there.
  ReadInput(pc, 0);
  if (now - lastPresent_ < kBusyInterval) return;
  if (!pc.video.InTextMode() && now - lastPicture_ < kBusyPictureInterval) return;
  if (!HoldFrame(pc)) Present(pc);
}

int RunInTerminal(const Options& options, const RunSpec& run) {
  TerminalConfig terminal;
  terminal.graphics = options.graphics;
  TerminalHost host(terminal);
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "picbrowse: %s\n", error.c_str());
    return 2;
  }
  // The terminal is given back before an error is printed.
  return RunOnHost(host, run, LazyStream::Error(), {.stop = [&] { host.Stop(); }});
}

}  // namespace frontend
