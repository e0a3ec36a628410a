// The web server as a visitor and as an attacker meet it: the real program
// serving the demo drive, reached over the loopback with HTTP and WebSocket
// clients. Refused requests get nothing; a bad connection is closed alone,
// and the other sessions go on.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/web_client.h"

namespace {

namespace fs = std::filesystem;
using web_testing::Client;
using web_testing::Get;
using web_testing::ServerProcess;

// Every file below a folder with its size and time of change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Listing(const std::string& dir) {
  // The map is sorted by path, so two listings compare equal whatever order the folders are walked
  // in. A file added, removed, resized or rewritten makes them differ; folders themselves are not
  // recorded.
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().string()] = {e.file_size(), e.last_write_time()};
  return out;
}

// Gives each test a server of its own on the demo drive. SetUp lists the drive before the server
// starts and TearDown compares after it has stopped, so every test here also checks that browsing
// leaves the files as they were.
class WebServer : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = web_testing::ProgramBeside();
    // A skip here also keeps the test body from running, but TearDown still runs and has to cope
    // with a server that was never started.
    if (access(program_.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << program_;
    demo_ = program_.substr(0, program_.rfind('/')) + "/demo";
    if (!fs::is_directory(demo_)) GTEST_SKIP() << "no demo drive at " << demo_;
    before_ = Listing(demo_);
    ASSERT_TRUE(server_.Start(program_, {"--drive", "C=" + demo_}));
    // The port is known just after the start, and the origin must name it to match the host the
    // clients ask for.
    origin_ = "http://127.0.0.1:" + server_.port;
  }
  void TearDown() override {
    // An empty listing means SetUp gave up before the start, so there is nothing to stop or
    // compare.
    if (before_.empty()) return;
    EXPECT_EQ(server_.Stop(), 0);
    EXPECT_EQ(Listing(demo_), before_) << "a drive changed";
  }

  // A session that shows its first frame: the path prompt.
  bool OpenSession(Client& c, const std::string& extra = {}) {
    if (!c.Open(server_.port, "token=" + server_.token + extra, origin_)) return false;
    // Taking the first frame here matters: otherwise Answers would count it as the reply to a key.
    // The frame opens with its width, low byte first, so 720 is 0xD0 then 0x02.
    auto frame = c.NextFrame();
    return frame && frame->size() > 4 && uint8_t((*frame)[0]) == (720 & 0xFF) && uint8_t((*frame)[1]) == 720 >> 8;
  }
  // The session answers a key with a frame.
  static bool Answers(Client& c, const std::string& key) { return c.Send(key) && c.NextFrame().has_value(); }

  std::string program_, demo_, origin_;
  ServerProcess server_;
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> before_;
};

TEST_F(WebServer, ThePageNeedsTheTokenWhichThenLivesInACookie) {
  EXPECT_EQ(Get(server_.port, "/")->result_int(), 403);
  EXPECT_EQ(Get(server_.port, "/?token=0123456789abcdef0123456789abcdef")->result_int(), 403);
  EXPECT_EQ(Get(server_.port, "/app.js")->result_int(), 403);
  EXPECT_EQ(Get(server_.port, "/", "picbrowse_token=wrong")->result_int(), 403);
  auto first = Get(server_.port, "/?token=" + server_.token);
  ASSERT_TRUE(first);
  // The right token in the address earns a redirect that sets the cookie, not the page itself;
  // from then on the cookie alone opens the page and its script.
  EXPECT_EQ(first->result_int(), 303);
  const std::string cookie = std::string((*first)[web_testing::http::field::set_cookie]);
  // HttpOnly keeps scripts in the page from reading the token, and SameSite=Strict keeps the
  // browser from sending it with requests that other sites start.
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  auto page = Get(server_.port, "/", "picbrowse_token=" + server_.token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->result_int(), 200);
  EXPECT_NE(page->body().find("/app.js"), std::string::npos);
  EXPECT_EQ(Get(server_.port, "/app.js", "picbrowse_token=" + server_.token)->result_int(), 200);
  // The cookie is right here, so the 404 is about the path and not about the token.
  EXPECT_EQ(Get(server_.port, "/../etc/passwd", "picbrowse_token=" + server_.token)->result_int(), 404);
}

TEST_F(WebServer, AWebSocketNeedsTheTokenAndThePagesOrigin) {
  Client none, wrong, foreign, missing, good;
  // The first two clients have the right origin and fail on the token; the next two have the right
  // token and fail on the origin. Neither check can stand in for the other.
  EXPECT_FALSE(none.Open(server_.port, "", origin_));
  EXPECT_FALSE(wrong.Open(server_.port, "token=0123456789abcdef0123456789abcdef", origin_));
  EXPECT_FALSE(foreign.Open(server_.port, "token=" + server_.token, "http://evil.example"));
  EXPECT_FALSE(missing.Open(server_.port, "token=" + server_.token, ""));
  ASSERT_TRUE(OpenSession(good));
  EXPECT_EQ(good.SessionId().size(), 32u);
  EXPECT_TRUE(Answers(good, "k Enter 0"));  // the drive menu
}

TEST_F(WebServer, ABadClientIsClosedAloneAndTheOthersGoOn) {
  // Opened before the bad clients and asked again after them, so its session has to live through
  // all three closings.
  Client bystander;
  ASSERT_TRUE(OpenSession(bystander));
  {
    Client huge;
    ASSERT_TRUE(OpenSession(huge));
    // That is 16,777,216 bytes. The result of Send is ignored, since the server may close the
    // connection before all of it is written.
    huge.Send(std::string(16 << 20, 'k'));
    EXPECT_FALSE(huge.NextFrame()) << "a 16 MB message is refused";
    EXPECT_TRUE(huge.ClosedByServer()) << huge.lastError.message();
  }
  {
    Client flood;
    ASSERT_TRUE(OpenSession(flood));
    // 1,000 messages at once: far more than any hand sends, and twice the
    // burst a connection may make.
    for (int i = 0; i < 1000 && flood.Send("m " + std::to_string(i % 700) + " 10"); ++i) {
    }
    // Frames sent before the closing may still be waiting, so they are read off until reading
    // fails; just then can the reason for the end be checked.
    while (flood.Next()) {
    }
    EXPECT_TRUE(flood.ClosedByServer()) << flood.lastError.message();
  }
  {
    Client malformed;
    ASSERT_TRUE(OpenSession(malformed));
    // No message form starts with this word, so it must end the connection instead of being passed
    // over.
    malformed.Send("open C:\\AUTOEXEC.BAT");
    EXPECT_FALSE(malformed.NextFrame());
    EXPECT_TRUE(malformed.ClosedByServer()) << malformed.lastError.message();
  }
  EXPECT_TRUE(Answers(bystander, "k Enter 0"));
}

TEST_F(WebServer, Session17Of16IsRefusedClearly) {
  std::vector<Client> tabs(17);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(OpenSession(tabs[size_t(i)])) << i;
  // Open is used instead of OpenSession because the connection itself succeeds; what comes first
  // is a text notice with the limit, not a frame.
  ASSERT_TRUE(tabs[16].Open(server_.port, "token=" + server_.token, origin_));
  EXPECT_EQ(tabs[16].Next(), "{\"full\":16}");
  // The cookie is valid, so 503 tells a visitor that the server is full where 403 would blame the
  // token.
  EXPECT_EQ(Get(server_.port, "/", "picbrowse_token=" + server_.token)->result_int(), 503);
  EXPECT_TRUE(Answers(tabs[0], "k Enter 0"));
}

TEST_F(WebServer, ATabThatReconnectsGetsItsSessionBackWhole) {
  // Kept outside the block, since the first client is gone by the time the second asks for the
  // session by this id.
  std::string id;
  {
    Client first;
    ASSERT_TRUE(OpenSession(first));
    id = first.SessionId();
    ASSERT_TRUE(Answers(first, "k Enter 0"));  // the drive menu
  }
  Client again;
  ASSERT_TRUE(again.Open(server_.port, "token=" + server_.token + "&session=" + id, origin_));
  EXPECT_EQ(again.SessionId(), id);
  auto frame = again.NextFrame();
  ASSERT_TRUE(frame);
  // The whole screen comes first: one base rectangle of 720 x 400.
  ASSERT_GT(frame->size(), 13u);
  // Bytes 0 to 3 are the message's width and height. The section follows: layer at 4, rectangle
  // count at 5 and 6, x at 7, y at 9, and the rectangle's width at 11 and 12, low byte first.
  EXPECT_EQ(uint8_t((*frame)[4]), 0);  // base layer
  EXPECT_EQ(uint8_t((*frame)[5]), 1);  // one rectangle
  EXPECT_EQ(uint8_t((*frame)[11]) | uint8_t((*frame)[12]) << 8, 720);
}

TEST_F(WebServer, AClientThatVanishesMidPictureHarmsNoOther) {
  Client bystander;
  ASSERT_TRUE(OpenSession(bystander));
  {
    Client viewer;
    ASSERT_TRUE(OpenSession(viewer));
    // C:\FRACTALS, its first GIF, the first mode: a picture on its way.
    for (const char* m : {"c C", "c :", "c \\", "c F", "c R", "c A", "c C", "c T", "c A", "c L", "c S", "k Enter 0",
                          "k ArrowDown 0", "k ArrowDown 0", "k Enter 0", "k Enter 0"})
      ASSERT_TRUE(viewer.Send(m));
    // The test has read nothing since the first frame, so the client leaves with its keys sent and
    // their answers not taken.
    viewer.Vanish();
  }
  // Two keys in a row show that the other session keeps answering and did not just have one frame
  // left over.
  EXPECT_TRUE(Answers(bystander, "k Enter 0"));
  EXPECT_TRUE(Answers(bystander, "k ArrowDown 0"));
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty string, so this can also be used inside a failure
// message.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Changes the first match. The ASSERT needs a function that returns void and leaves just this
// function: when the text is not found, the failure is recorded, the text stays as it was and the
// calling test goes on. An example configuration that has drifted from these strings therefore
// shows up by name.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// A descriptor that becomes readable when the process ends (-1 if it is gone).
int ProcessHandle(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

// A port nothing listens on just now.
std::string FreePort() {
  // Port 0 lets the system choose. The acceptor closes when the function returns, which frees the
  // port for nginx to bind.
  web_testing::asio::io_context io;
  web_testing::tcp::acceptor a(io, {web_testing::asio::ip::make_address("127.0.0.1"), 0});
  return std::to_string(a.local_endpoint().port());
}

// Two instances behind nginx, configured by the example the README points
// to, browsed through it: the page, a session, its frames.
TEST(WebServerBehindNginx, TwoInstancesServeThroughTheExampleConfiguration) {
  // The second check is there because /usr/sbin is often missing from an ordinary user's PATH.
  if (std::system("command -v nginx >/dev/null 2>&1 || test -x /usr/sbin/nginx") != 0)
    GTEST_SKIP() << "nginx is not installed: test skipped";
  const std::string program = web_testing::ProgramBeside();
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << program;
  const std::string dir = ::testing::TempDir() + "nginx-" + std::to_string(getpid());
  fs::create_directories(dir);
  const std::string tokenFile = dir + "/token";
  // Both instances read the same token from this file. With a token of its own, each would refuse
  // the cookie of a visitor whom nginx had first sent to the other.
  std::ofstream(tokenFile) << "behind-nginx-token-0123456789\n";
  ServerProcess one, two;
  ASSERT_TRUE(one.Start(program, {"--token-file", tokenFile, "--drive", "C=" + dir}));
  ASSERT_TRUE(two.Start(program, {"--token-file", tokenFile, "--drive", "C=" + dir}));
  EXPECT_EQ(one.token, two.token);

  std::string site = ReadAll(std::string(PICBROWSE_SOURCE_DIR) + "/docs/nginx-picbrowse.conf");
  const std::string port = FreePort();
  // The example is fitted to the test: a free loopback port without TLS replaces 443, the
  // certificate lines go, and the two upstream addresses get the ports the instances really listen
  // on.
  Replace(site, "listen 443 ssl;", "listen 127.0.0.1:" + port + ";");
  for (const char* tls : {"    ssl_certificate     /etc/ssl/certs/pictures.example.org.pem;\n",
                          "    ssl_certificate_key /etc/ssl/private/pictures.example.org.key;\n"})
    Replace(site, tls, "");
  Replace(site, "server 127.0.0.1:8081;", "server 127.0.0.1:" + one.port + ";");
  Replace(site, "server 127.0.0.1:8082;", "server 127.0.0.1:" + two.port + ";");
  std::ofstream(dir + "/site.conf") << site;
  // The pid file, the logs and the temporary folders all lie below the test's own folder, so nginx
  // needs no rights to the system's paths and does not disturb another nginx on the machine.
  std::ofstream(dir + "/nginx.conf") << "worker_processes 1;\npid " << dir << "/nginx.pid;\nerror_log " << dir
                                     << "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
                                     << "  client_body_temp_path " << dir << "/body;\n  proxy_temp_path " << dir
                                     << "/proxy;\n  fastcgi_temp_path " << dir << "/fastcgi;\n  uwsgi_temp_path " << dir
                                     << "/uwsgi;\n  scgi_temp_path " << dir << "/scgi;\n  include " << dir
                                     << "/site.conf;\n}\n";
  const std::string nginx = "nginx -p " + dir + " -c " + dir + "/nginx.conf";
  ASSERT_EQ(std::system((nginx + " 2>" + dir + "/start.log").c_str()), 0) << ReadAll(dir + "/start.log");
  // nginx listens before its start returns (the port is bound before it
  // goes into the background).
  const auto page = Get(port, "/?token=" + one.token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->result_int(), 303);
  EXPECT_EQ(Get(port, "/", "picbrowse_token=" + one.token)->result_int(), 200);
  Client c;
  // The origin must name the port of nginx, which is what the browser would see, not the port of
  // an instance.
  ASSERT_TRUE(c.Open(port, "token=" + one.token, "https://127.0.0.1:" + port)) << c.refusal;
  EXPECT_TRUE(c.NextFrame());
  EXPECT_EQ(c.SessionId().size(), 32u);
  EXPECT_TRUE(c.Send("k Enter 0") && c.NextFrame());
  // nginx is gone once its master process has ended.
  const int master = ProcessHandle(std::stoi(ReadAll(dir + "/nginx.pid")));
  // The handle is taken while nginx still runs. After the stop, its pid file may be gone and the
  // number may belong to another process.
  ASSERT_GE(master, 0);
  EXPECT_EQ(std::system((nginx + " -s stop 2>/dev/null").c_str()), 0);
  pollfd ended{master, POLLIN, 0};
  // The stop command just signals the master and returns, so the test waits up to 10 seconds for
  // the process to end. poll gives 1 once the handle is readable and 0 when the time runs out.
  EXPECT_EQ(poll(&ended, 1, 10000), 1) << "nginx did not stop";
  close(master);
  std::error_code ec;
  // Done after nginx has ended, so it no longer writes here. With the error code, a failed removal
  // does not throw and fail the test.
  fs::remove_all(dir, ec);
}

}  // namespace
