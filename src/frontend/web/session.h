// One visitor's PC: the program on its own simulated PC, in its own thread,
// drawn for the page of the tab that holds it. The tab's connection hands
// input in and frames out through here; the session outlives a connection
// so that a tab that reconnects gets it back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frontend/common/font.h"
#include "frontend/common/input_queue.h"
#include "frontend/common/run_on_host.h"
#include "frontend/common/screen_image.h"
#include "frontend/web/client_message.h"
#include "frontend/web/frame_codec.h"
#include "machine/host.h"

namespace frontend::web {

// Where a session's frames go: the connection of the tab that shows it.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Sends one frame message; the sink calls Session::Delivered once it has
  // left. The session sends no other before that.
  virtual void SendFrame(std::shared_ptr<const std::string> frame) = 0;
  // The program ended: tells the page, then closes.
  virtual void SendEnd() = 0;
};

class Session {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the program of run on a PC of its own. font must outlive the session.
  Session(std::string id, const Font& font, RunSpec run);
  ~Session();  // Close, then waits for the program's thread
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& Id() const { return id_; }

  // A tab shows the session from now on (the next frame is whole); a sink
  // that held it before is dropped.
  void Attach(std::shared_ptr<FrameSink> sink);
  // That tab's connection is gone (nothing happens if another holds it now).
  void Detach(const FrameSink* sink);
  void Input(const ClientEvent& event);
  // The frame in flight to that sink has left: the next may go.
  void Delivered(const FrameSink* sink);
  // Ends the program at its next wait.
  void Close();
  // Close, and lets go of the tab's connection (the server is stopping).
  void Release();

  bool Ended() const { return ended_; }
  // Close was called: the session is on its way out.
  bool Closing() const;
  bool Attached() const;
  // When the session was last given input or lost its tab.
  Clock::time_point LastInput() const;
  Clock::time_point DetachedSince() const;

 private:
  class Host;
  friend class Host;

  std::string id_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ClientEvent> inbox_;
  std::shared_ptr<FrameSink> sink_;
  bool inFlight_ = false;
  bool wantWhole_ = true;
  bool closing_ = false;
  Clock::time_point lastInput_, detachedSince_;
  std::atomic<bool> ended_{false};
  std::unique_ptr<Host> host_;
  std::thread thread_;
};

}  // namespace frontend::web
