// A picbrowse web server for tests, run as the real program, and a
// WebSocket client of it (Boost.Beast, blocking, every read with a time
// limit).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace web_testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The picbrowse binary beside the running test program.
inline std::string ProgramBeside() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = 0;
  const std::string dir = std::string(self).substr(0, std::string(self).rfind('/'));
  return dir + "/picbrowse";
}

// picbrowse --serve 127.0.0.1:0 with the arguments given; the address it
// printed, parsed.
class ServerProcess {
 public:
  bool Start(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::vector<std::string> all = {program, "--serve", "127.0.0.1:0"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    out_ = out[0];
    std::smatch m;
    static const std::regex kAddress("http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-zA-Z_-]+)");
    if (!std::regex_search(line, m, kAddress)) return false;
    port = m[1].str();
    token = m[2].str();
    return true;
  }
  // SIGTERM, then the exit status.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~ServerProcess() {
    Stop();
    if (out_ >= 0) close(out_);
  }
  pid_t Pid() const { return pid_; }

  std::string port, token;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

inline void LimitReads(tcp::socket& socket, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// One HTTP request; the response, or nullopt when the exchange failed.
inline std::optional<http::response<http::string_body>> Get(const std::string& port, const std::string& target,
                                                            const std::string& cookie = {}) {
  try {
    asio::io_context io;
    tcp::socket socket(io);
    asio::connect(socket, tcp::resolver(io).resolve("127.0.0.1", port));
    LimitReads(socket, 10);
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1:" + port);
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return res;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

class Client {
 public:
  // Opens /ws?QUERY; false when the handshake is refused (status kept).
  bool Open(const std::string& port, const std::string& query, const std::string& origin,
            const std::string& host = {}) {
    try {
      asio::connect(ws_.next_layer(), tcp::resolver(io_).resolve("127.0.0.1", port));
      LimitReads(ws_.next_layer(), 10);
      ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
        if (!origin.empty()) r.set(http::field::origin, origin);
      }));
      websocket::response_type response;
      ws_.handshake(response, host.empty() ? "127.0.0.1:" + port : host, "/ws" + (query.empty() ? "" : "?" + query));
      return true;
    } catch (const beast::system_error& e) {
      refusal = e.code().message();
      return false;
    }
  }

  // The next message: text, or binary when binary is set; nullopt when the
  // connection ended or nothing came in time.
  std::optional<std::string> Next(bool* binary = nullptr) {
    beast::flat_buffer buffer;
    ws_.read(buffer, lastError);
    if (lastError) return std::nullopt;
    if (binary) *binary = ws_.got_binary();
    return beast::buffers_to_string(buffer.data());
  }
  // Messages until a binary one (a frame); nullopt when none comes.
  std::optional<std::string> NextFrame() {
    for (;;) {
      bool binary = false;
      auto m = Next(&binary);
      if (!m || binary) return m;
      texts.push_back(*m);
    }
  }
  bool Send(const std::string& text) {
    try {
      ws_.text(true);
      ws_.write(asio::buffer(text));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // The session id the server gave, from the first text message.
  std::string SessionId() {
    auto m = texts.empty() ? Next() : std::optional<std::string>(texts.front());
    if (!m) return {};
    if (texts.empty()) texts.push_back(*m);
    std::smatch match;
    static const std::regex kId("\"session\":\"([0-9a-f]+)\"");
    return std::regex_search(*m, match, kId) ? match[1].str() : std::string();
  }
  // The server ended the connection (a close frame, or the connection cut
  // under a write), rather than a read running out of time.
  bool ClosedByServer() const {
    return lastError && lastError != asio::error::would_block && lastError != asio::error::try_again &&
           lastError != asio::error::timed_out;
  }
  // Drops the connection without a close handshake.
  void Vanish() {
    beast::error_code ec;
    ws_.next_layer().close(ec);
  }

  std::vector<std::string> texts;
  std::string refusal;
  beast::error_code lastError;

 private:
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_{io_};
};

}  // namespace web_testing
