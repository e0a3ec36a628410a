// A picbrowse web server for tests, run as the real program, and a
// WebSocket client of it (Boost.Beast; each call waits, every read within a
// time limit).
#pragma once

#include <fcntl.h>
#include <signal.h>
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
using asio::ip::tcp;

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

// One HTTP request; the response, or nullopt when the exchange failed or
// took more than 10 seconds.
inline std::optional<http::response<http::string_body>> Get(const std::string& port, const std::string& target,
                                                            const std::string& cookie = {}) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, "127.0.0.1:" + port);
  if (!cookie.empty()) req.set(http::field::cookie, cookie);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  bool ok = false;
  stream.expires_after(std::chrono::seconds(10));
  stream.async_connect(tcp::resolver(io).resolve("127.0.0.1", port), [&](beast::error_code connectError, auto) {
    if (connectError) return;
    http::async_write(stream, req, [&](beast::error_code writeError, size_t) {
      if (writeError) return;
      http::async_read(stream, buffer, res, [&](beast::error_code readError, size_t) { ok = !readError; });
    });
  });
  io.run();
  if (!ok) return std::nullopt;
  return res;
}

class Client {
 public:
  // Opens /ws?QUERY; false when the handshake is refused (status kept).
  bool Open(const std::string& port, const std::string& query, const std::string& origin,
            const std::string& host = {}) {
    try {
      asio::connect(ws_.next_layer(), tcp::resolver(io_).resolve("127.0.0.1", port));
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

  // The next message (binary set when it is one); nullopt when the
  // connection ended or nothing came within the limit. A read that ran out
  // of time stays under way: the next call goes on waiting for it.
  std::optional<std::string> Next(bool* binary = nullptr, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (!reading_) {
      reading_ = true;
      read_ = false;
      buffer_.clear();
      ws_.async_read(buffer_, [this](beast::error_code ec, size_t) {
        read_ = true;
        readError_ = ec;
      });
    }
    io_.restart();
    io_.run_for(limit);
    if (!read_) {
      lastError = asio::error::timed_out;
      return std::nullopt;
    }
    reading_ = false;
    lastError = readError_;
    if (lastError) return std::nullopt;
    if (binary) *binary = ws_.got_binary();
    return beast::buffers_to_string(buffer_.data());
  }
  // Messages until a binary one (a frame); nullopt when none comes.
  std::optional<std::string> NextFrame(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    for (;;) {
      bool binary = false;
      auto m = Next(&binary, limit);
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
  bool ClosedByServer() const { return lastError && lastError != asio::error::timed_out; }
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
  beast::flat_buffer buffer_;
  bool reading_ = false, read_ = false;
  beast::error_code readError_;
};

}  // namespace web_testing
