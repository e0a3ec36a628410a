/*
 * Serves the page over HTTP and runs a WebSocket for each tab. The Server accepts sockets and
 * gives each to an HttpConnection, which checks the token and either answers or passes the socket
 * on to a Connection. That one gets a Session from the Server, feeds it the parsed messages and
 * writes its frames. Two threads run the io_context, but each socket has its own strand, so its
 * handlers never overlap; calls from a session are posted onto it. The session map is shared under
 * a mutex, and a separate thread removes sessions that have ended.
 */
#include "frontend/web/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <random>
#include <sstream>
#include <thread>

#include "frontend/common/drives.h"
#include "frontend/common/font.h"
#include "frontend/web/page.h"
#include "frontend/web/session.h"
#include "frontend/web/shared_drives.h"

namespace frontend::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

// A longer message makes the read fail with message_too_big, upon which Connection::Read closes
// the session.
constexpr size_t kLargestClientMessage = 256;
// Input a person makes stays far below this; a flood closes its connection.
constexpr double kMessagesPerSecond = 250;
// From empty, the allowance takes two seconds to fill up again (500 at 250 a second).
constexpr double kMessageBurst = 500;
constexpr const char* kCookieName = "picbrowse_token";

// Each 32-bit word gives up to four bytes of two digits, so 16 bytes make 32 digits, the length
// SessionIdForm asks for.
std::string RandomHex(int bytes) {
  std::random_device random;  // the kernel's random source
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < bytes; i += 4) {
    uint32_t word = random();
    for (int j = 0; j < 4 && i + j < bytes; ++j, word >>= 8) {
      out.push_back(kHex[(word >> 4) & 15]);
      out.push_back(kHex[word & 15]);
    }
  }
  return out;
}

// The value of name in a query string ("a=1&b=2") or a cookie header ("a=1; b=2").
std::string Field(std::string_view text, std::string_view name, char separator) {
  // Returns the first match, undecoded. Requiring '=' right after the name keeps "tokens=1" from
  // matching "token". An empty value looks the same as a missing one, so callers test for empty.
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(separator, i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view part = text.substr(i, j - i);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    i = j + 1;
  }
  return {};
}

// The form RandomHex(16) writes, lower case only.
bool SessionIdForm(const std::string& id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

class Server;

// A WebSocket of a tab: the messages of its page into its session, the
// session's frames out, one at a time (a newer frame replaces one waiting).
class Connection : public FrameSink, public std::enable_shared_from_this<Connection> {
 public:
  // The server is held by reference and must outlive the connection.
  Connection(tcp::socket socket, Server& server) : ws_(std::move(socket)), server_(server) {}
  ~Connection() override;

  void Start(http::request<http::empty_body> request, std::string sessionId);
  void SendFrame(std::shared_ptr<const std::string> frame) override;
  void SendEnd() override;

 private:
  void Accepted();
  void Read();
  void Received(size_t bytes);
  void SendText(std::string text, bool thenClose = false);
  void WriteNext();
  void Fail();

  websocket::stream<beast::tcp_stream> ws_;
  Server& server_;
  beast::flat_buffer buffer_;
  // The id the page asked to resume; empty for a new session.
  std::string wantedSession_;
  std::shared_ptr<Session> session_;
  // Short notices, sent in order and ahead of any waiting frame.
  std::deque<std::string> texts_;
  std::shared_ptr<const std::string> frame_;  // waiting to go
  // Owns the frame being written: the write refers to its bytes until it completes, while frame_
  // may already hold a newer one.
  std::shared_ptr<const std::string> writing_;
  std::string writingText_;
  // A write is under way. The stream allows only one at a time, so WriteNext starts nothing while
  // this is set.
  bool busy_ = false;
  // The write under way is a frame and not a text, so its completion must be reported to the
  // session.
  bool frameWritten_ = false;
  bool closeAfterTexts_ = false;
  // Set on failure or closing; no write starts after it.
  bool closed_ = false;
  double allowance_ = kMessageBurst;
  std::chrono::steady_clock::time_point lastMessage_ = std::chrono::steady_clock::now();
};

class Server {
 public:
  // options and font are kept as references and must outlive the server. The acceptor is built
  // from io_, which is therefore declared before it.
  Server(const Options& options, const ServerConfig& config, Program program, const Font& font)
      : options_(options),
        config_(config),
        drives_(options),
        font_(font),
        program_(std::move(program)),
        acceptor_(io_) {}

  // Each step runs only if those before it succeeded, so ec holds the first failure. Port 0 lets
  // the system choose, which is why the port is read back from the acceptor.
  bool Listen(std::string& error, uint16_t& port) {
    beast::error_code ec;
    const auto address = asio::ip::make_address(config_.host, ec);
    if (ec) {
      error = "--serve: '" + config_.host + "' is not an IP address";
      return false;
    }
    const tcp::endpoint endpoint(address, config_.port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error = "--serve: cannot listen on " + config_.host + ":" + std::to_string(config_.port) + ": " + ec.message();
      return false;
    }
    port = acceptor_.local_endpoint().port();
    return true;
  }

  // Blocks until SIGINT or SIGTERM. The order of the shutdown matters: the network threads are
  // joined first, so no handler can ask for a session any more, then the reaper, and only then are
  // the sessions let go.
  void Run() {
    Accept();
    asio::signal_set signals(io_, SIGINT, SIGTERM);
    signals.async_wait([this](beast::error_code, int) { Stop(); });
    std::thread reaper([this] { Reap(); });
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io_.run(); });
    for (auto& t : threads) t.join();
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    reapWake_.notify_all();
    reaper.join();
    std::map<std::string, std::shared_ptr<Session>> sessions;
    {
      // The map is emptied under the lock, but the sessions are released without it.
      std::lock_guard lock(mutex_);
      sessions.swap(sessions_);
    }
    // Each session and its connection hold each other until one lets go.
    for (auto& [id, s] : sessions) s->Release();
  }

  const std::string& Token() const { return config_.token; }

  // The session a connection asked for when it still runs, else a new one;
  // null when every place is taken.
  std::shared_ptr<Session> SessionFor(const std::string& id) {
    // Held to the end, so that two connections cannot both take the last place.
    std::lock_guard lock(mutex_);
    if (!id.empty()) {
      auto it = sessions_.find(id);
      // A session that has ended or is closing is not resumed; the visitor gets a new one with a
      // new id, if there is room.
      if (it != sessions_.end() && !it->second->Ended() && !it->second->Closing()) return it->second;
    }
    if (LiveSessions() >= size_t(config_.maxSessions)) return nullptr;
    RunSpec run = RunFromOptions(options_, program_);
    // The callback uses drives_ through this, so the server must outlive its sessions. drives_ is
    // declared before sessions_ and so is destroyed after it.
    run.setup = [this](machine::Pc& pc) { drives_.Attach(pc); };
    std::string newId = RandomHex(16);
    auto session = std::make_shared<Session>(newId, font_, std::move(run));
    sessions_.emplace(newId, session);
    return session;
  }

  // Only a snapshot for the page request: the place may be gone when the WebSocket arrives, and
  // SessionFor decides then.
  bool Full() {
    std::lock_guard lock(mutex_);
    return LiveSessions() >= size_t(config_.maxSessions);
  }

  int MaxSessions() const { return config_.maxSessions; }

 private:
  // The caller must hold mutex_. Sessions that are closing or ended may still be in the map but
  // take up no place.
  size_t LiveSessions() const {
    return size_t(std::count_if(sessions_.begin(), sessions_.end(),
                                [](const auto& s) { return !s.second->Ended() && !s.second->Closing(); }));
  }

  void Accept() {
    // The strand given here becomes the new socket's executor, which keeps that socket's handlers
    // from running at once on both threads. One accept is pending at a time, and its handler
    // starts the next.
    acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        // Closing the acceptor aborts the pending accept, which ends the chain; after other errors
        // accepting goes on.
        if (ec != asio::error::operation_aborted) Accept();
        return;
      }
      Serve(std::move(socket));
      Accept();
    });
  }

  void Serve(tcp::socket socket);

  // Makes run() return in both threads without waiting for open connections to finish.
  void Stop() {
    beast::error_code ec;
    acceptor_.close(ec);
    io_.stop();
  }

  // Ends sessions that lost their tab or their visitor, and lets go of the
  // ones whose program has ended; off the network threads, since ending a
  // session waits for its thread.
  void Reap() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      // Waits at most two seconds, releasing the mutex meanwhile, so a time limit may be noticed
      // that much late. Run's notification cuts the wait short.
      reapWake_.wait_for(lock, std::chrono::seconds(2));
      const auto now = Session::Clock::now();
      std::vector<std::shared_ptr<Session>> gone;
      for (auto it = sessions_.begin(); it != sessions_.end();) {
        Session& s = *it->second;
        // Close does not take the session out of the map. That needs it to have ended with no
        // connection attached, which may only be seen on a later pass.
        if (!s.Attached() && now - s.DetachedSince() > std::chrono::seconds(config_.reconnectSeconds)) s.Close();
        if (now - s.LastInput() > std::chrono::minutes(config_.idleMinutes)) s.Close();
        if (s.Ended() && !s.Attached()) {
          gone.push_back(it->second);
          it = sessions_.erase(it);
        } else {
          ++it;
        }
      }
      // The references in gone may be the last ones. Dropping them without the mutex keeps
      // SessionFor and Full from waiting while a session's thread finishes.
      lock.unlock();
      gone.clear();
      lock.lock();
    }
  }

  const Options& options_;
  ServerConfig config_;
  SharedDrives drives_;
  const Font& font_;
  Program program_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  // Guards sessions_ and stopping_, which the network threads, the reaper and Run share.
  std::mutex mutex_;
  std::condition_variable reapWake_;
  bool stopping_ = false;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
};

// One HTTP connection: the page and its script for a visitor with the
// token, the WebSocket upgrade for the page, nothing else.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  // Must be made with make_shared: the pending handlers hold the only references, so the object
  // goes when none is left.
  HttpConnection(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {}

  void Read() {
    // A parser takes a single message, so each request on a kept-alive connection needs a new one.
    // buffer_ stays, since it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(8192);
    parser_->body_limit(0);
    // The deadline covers reading the request and writing its answer; the next Read sets it anew.
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->Handle(ec); });
  }

 private:
  void Handle(beast::error_code ec) {
    if (ec) {
      stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      return;
    }
    http::request<http::empty_body> request = parser_->release();
    const std::string target(request.target());
    const size_t q = target.find('?');
    // Without a '?' q is npos, and substr then gives the whole target. "/?token=x" gives the path
    // "/" and the query "token=x".
    const std::string path = target.substr(0, q);
    const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
    const std::string queryToken = Field(query, "token", '&');
    const std::string cookieToken = Field(std::string(request[http::field::cookie]), kCookieName, ';');
    // Either the query or the cookie will do. The WebSocket request passes this same test.
    const bool allowed = (!queryToken.empty() && SameSecret(queryToken, server_.Token())) ||
                         (!cookieToken.empty() && SameSecret(cookieToken, server_.Token()));

    if (websocket::is_upgrade(request)) {
      if (path != "/ws" || !allowed) return Reply(request, http::status::forbidden, kForbiddenPage);
      // Browsers do not hold WebSockets to the same-origin rule, so the Origin header has to show
      // that the page came from this host. A request without that header is refused as well.
      if (!OriginMatchesHost(std::string(request[http::field::origin]), std::string(request[http::field::host])))
        return Reply(request, http::status::forbidden, kForbiddenPage);
      std::string id = Field(query, "session", '&');
      // A malformed id does not refuse the visitor; it only means a new session.
      if (!SessionIdForm(id)) id.clear();
      // The socket moves to the Connection, and this object starts no further operation on it.
      std::make_shared<Connection>(stream_.release_socket(), server_)->Start(std::move(request), std::move(id));
      return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head)
      return Reply(request, http::status::method_not_allowed, kNotFoundPage);
    if (path != "/" && path != "/app.js") return Reply(request, http::status::not_found, kNotFoundPage);
    if (!allowed) return Reply(request, http::status::forbidden, kForbiddenPage);
    // The redirect goes to the same path without its query, and the browser comes back with the
    // cookie, which then passes the check above.
    if (!queryToken.empty()) {
      // The token goes into a cookie and out of the address bar.
      http::response<http::string_body> r{http::status::see_other, request.version()};
      std::string cookie = std::string(kCookieName) + "=" + server_.Token() + "; Path=/; HttpOnly; SameSite=Strict";
      // The header comes from a proxy that speaks HTTPS to the browser. Over plain HTTP, browsers
      // in general do not send a Secure cookie back, so it is not always set.
      if (request["X-Forwarded-Proto"] == "https") cookie += "; Secure";
      r.set(http::field::set_cookie, cookie);
      r.set(http::field::location, path);
      return Send(std::move(r), request.keep_alive());
    }
    if (path == "/app.js") return Reply(request, http::status::ok, kAppScript, "text/javascript; charset=utf-8");
    // Tested for the page only; the script is served even when all places are taken.
    if (server_.Full()) return Reply(request, http::status::service_unavailable, FullPage(server_.MaxSessions()));
    Reply(request, http::status::ok, kPage);
  }

  void Reply(const http::request<http::empty_body>& request, http::status status, std::string_view body,
             const char* type = "text/html; charset=utf-8") {
    http::response<http::string_body> r{status, request.version()};
    r.set(http::field::content_type, type);
    if (request.method() != http::verb::head) r.body() = std::string(body);
    Send(std::move(r), request.keep_alive());
  }

  void Send(http::response<http::string_body> r, bool keepAlive) {
    r.set(http::field::server, "picbrowse");
    r.set(http::field::cache_control, "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    r.set("X-Frame-Options", "DENY");
    r.set("Referrer-Policy", "no-referrer");
    // The notices carry a style attribute, which needs 'unsafe-inline'; the page's WebSocket needs
    // connect-src.
    r.set("Content-Security-Policy",
          "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; connect-src 'self'; img-src 'self'");
    r.keep_alive(keepAlive);
    // Sets the length header from the body, so it must come after the body is filled in.
    r.prepare_payload();
    // The write refers to the message until it completes; the handler's copy of the pointer keeps
    // it alive that long.
    auto response = std::make_shared<http::response<http::string_body>>(std::move(r));
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, size_t) {
      if (ec || !response->keep_alive()) {
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        return;
      }
      self->Read();
    });
  }

  beast::tcp_stream stream_;
  Server& server_;
  beast::flat_buffer buffer_{8192};
  std::optional<http::request_parser<http::empty_body>> parser_;
};

void Server::Serve(tcp::socket socket) { std::make_shared<HttpConnection>(std::move(socket), *this)->Read(); }

// Covers a connection that goes away without Fail. After Fail or a normal close this is a second
// Detach for the same connection, so Detach must bear being repeated.
Connection::~Connection() {
  if (session_) session_->Detach(this);
}

void Connection::Start(http::request<http::empty_body> request, std::string sessionId) {
  wantedSession_ = std::move(sessionId);
  // With Beast's suggested server settings a silent peer is pinged and then timed out, so a
  // vanished tab ends in a failed read.
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.set_option(
      websocket::stream_base::decorator([](websocket::response_type& r) { r.set(http::field::server, "picbrowse"); }));
  ws_.read_message_max(kLargestClientMessage);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    self->Accepted();
  });
}

// The text with the session's id is queued before Attach, so it goes out ahead of any frame.
// Reading starts last, because Received uses session_. When all places are taken there is no
// session and no read, just the notice and the close.
void Connection::Accepted() {
  session_ = server_.SessionFor(wantedSession_);
  if (!session_) {
    SendText("{\"full\":" + std::to_string(server_.MaxSessions()) + "}", true);
    return;
  }
  SendText("{\"session\":\"" + session_->Id() + "\"}");
  session_->Attach(shared_from_this());
  Read();
}

void Connection::Read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t bytes) {
    // An oversized message ends the session, as a malformed one does. After other errors the
    // session is only detached and can be resumed until the reaper's limit.
    if (ec == websocket::error::message_too_big && self->session_) self->session_->Close();
    if (ec) return self->Fail();
    self->Received(bytes);
  });
}

void Connection::Received(size_t) {
  // A token bucket: a burst is fine, a flood is not.
  const auto now = std::chrono::steady_clock::now();
  // Adds what the time since the last message earned, up to the full burst: 0.1 seconds bring 25
  // messages. Each message then costs one.
  allowance_ = std::min(kMessageBurst,
                        allowance_ + std::chrono::duration<double>(now - lastMessage_).count() * kMessagesPerSecond);
  lastMessage_ = now;
  allowance_ -= 1;
  const std::string text = beast::buffers_to_string(buffer_.data());
  // Without this the next message would be appended to the one just read.
  buffer_.consume(buffer_.size());
  // Binary messages are refused whatever they hold, and so is a message that takes the allowance
  // below zero.
  const auto event = ws_.got_text() && allowance_ >= 0 ? ParseClientMessage(text) : std::nullopt;
  if (!event) {
    // A client that breaks the rules loses its session too.
    if (session_) session_->Close();
    ws_.async_close(websocket::close_code::policy_error, [self = shared_from_this()](beast::error_code) {});
    return Fail();
  }
  session_->Input(*event);
  Read();
}

// May be reached from both a failed read and a failed write.
void Connection::Fail() {
  closed_ = true;
  if (session_) session_->Detach(this);
}

// Posted, since the caller may be on another thread, and frame_ and the write flags belong to the
// strand. A frame still waiting is replaced, so a slow link skips frames and does not queue them.
void Connection::SendFrame(std::shared_ptr<const std::string> frame) {
  asio::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
    self->frame_ = std::move(frame);
    self->WriteNext();
  });
}

void Connection::SendEnd() {
  asio::post(ws_.get_executor(), [self = shared_from_this()] { self->SendText("{\"ended\":true}", true); });
}

// Must run on the strand, as it touches the queue directly.
void Connection::SendText(std::string text, bool thenClose) {
  texts_.push_back(std::move(text));
  if (thenClose) closeAfterTexts_ = true;
  WriteNext();
}

// Called after each thing queued and after each completed write. Returning while busy loses
// nothing, since the completion calls it again. Texts go first, then a requested close, then the
// frame; a frame still waiting at the close is not sent.
void Connection::WriteNext() {
  if (busy_ || closed_) return;
  auto done = [self = shared_from_this()](beast::error_code ec, size_t) {
    self->busy_ = false;
    if (ec) return self->Fail();
    if (self->frameWritten_) {
      self->frameWritten_ = false;
      self->writing_.reset();
      if (self->session_) self->session_->Delivered(self.get());
    }
    self->WriteNext();
  };
  if (!texts_.empty()) {
    busy_ = true;
    // Moved into a member because the write refers to the bytes until it completes.
    writingText_ = std::move(texts_.front());
    texts_.pop_front();
    ws_.text(true);
    ws_.async_write(asio::buffer(writingText_), done);
    return;
  }
  if (closeAfterTexts_) {
    closed_ = true;
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    if (session_) session_->Detach(this);
    return;
  }
  if (frame_) {
    busy_ = true;
    frameWritten_ = true;
    writing_ = std::move(frame_);
    ws_.binary(true);
    ws_.async_write(asio::buffer(*writing_), done);
  }
}

}  // namespace

bool ParseListenAddress(const std::string& text, std::string& host, uint16_t& port) {
  const size_t colon = text.rfind(':');
  std::string h = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
  const std::string p = colon == std::string::npos ? text : text.substr(colon + 1);
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
  if (p.empty() || ec != std::errc() || end != p.data() + p.size() || value > 65535 || h.empty()) return false;
  host = h;
  port = uint16_t(value);
  return true;
}

bool ReadTokenFile(const std::string& path, std::string& token, std::string& error) {
  std::ifstream in(path);
  std::stringstream text;
  // Inserting an empty file's buffer sets the fail bit, so an empty file also ends here.
  if (!in || !(text << in.rdbuf())) {
    error = "--token-file: cannot read " + path;
    return false;
  }
  std::string t = text.str();
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(t.begin());
  // Blanks and line ends around the token are gone by now. The characters allowed need no escaping
  // in a URL or a cookie.
  const bool ok = t.size() >= 16 && t.size() <= 256 && std::all_of(t.begin(), t.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                  });
  if (!ok) {
    error = "--token-file: " + path + " must hold one token of 16 to 256 letters, digits, '-' or '_'";
    return false;
  }
  token = t;
  return true;
}

// Goes through the longer length without stopping at the first difference, so the time taken does
// not tell how much of the start matches. Unequal lengths set diff from the outset.
bool SameSecret(const std::string& a, const std::string& b) {
  const size_t n = std::max(a.size(), b.size());
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

bool OriginMatchesHost(const std::string& origin, const std::string& host) {
  for (const std::string_view scheme : {"http://", "https://"})
    if (origin.size() > scheme.size() && origin.compare(0, scheme.size(), scheme) == 0)
      return !host.empty() && origin.substr(scheme.size()) == host;
  return false;
}

int RunServer(const Options& options, const ServerConfig& given, Program program, std::ostream& out,
              std::ostream& err) {
  std::string error;
  auto font = LoadFont(error);
  if (!font) {
    err << "picbrowse: " << error << "\n";
    return 2;
  }
  ServerConfig config = given;
  // No token was given, so this run gets one of its own, 32 hex digits long.
  if (config.token.empty()) config.token = RandomHex(16);
  // The server refers to options and the font; the font is declared earlier and so outlives it.
  Server server(options, config, std::move(program), *font);
  uint16_t port = 0;
  if (!server.Listen(error, port)) {
    err << "picbrowse: " << error << "\n";
    return 2;
  }
  // An IPv6 address needs brackets in a URL, to part its colons from the port's.
  const bool v6 = config.host.find(':') != std::string::npos;
  // Prints the port really bound, which matters when 0 was asked for, and flushes because Run
  // blocks from here on.
  out << "picbrowse: serving on http://" << (v6 ? "[" + config.host + "]" : config.host) << ":" << port
      << "/?token=" << config.token << std::endl;
  server.Run();
  return 0;
}

}  // namespace frontend::web
