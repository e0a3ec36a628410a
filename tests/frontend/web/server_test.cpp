// The web server as a visitor and as an attacker meet it: the real program
// serving the demo drive, reached over the loopback with HTTP and WebSocket
// clients. Refused requests get nothing; a bad connection is closed alone,
// and the other sessions go on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "web_client.h"

namespace {

namespace fs = std::filesystem;
using web_testing::Client;
using web_testing::Get;
using web_testing::ServerProcess;

// Every file below a folder with its size and time of change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Listing(const std::string& dir) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().string()] = {e.file_size(), e.last_write_time()};
  return out;
}

class WebServer : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = web_testing::ProgramBeside();
    if (access(program_.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << program_;
    demo_ = program_.substr(0, program_.rfind('/')) + "/demo";
    if (!fs::is_directory(demo_)) GTEST_SKIP() << "no demo drive at " << demo_;
    before_ = Listing(demo_);
    ASSERT_TRUE(server_.Start(program_, {"--drive", "C=" + demo_, "--max-sessions", "3"}));
    origin_ = "http://127.0.0.1:" + server_.port;
  }
  void TearDown() override {
    if (before_.empty()) return;
    EXPECT_EQ(server_.Stop(), 0);
    EXPECT_EQ(Listing(demo_), before_) << "a drive changed";
  }

  // A session that shows its first frame: the path prompt.
  bool OpenSession(Client& c, const std::string& extra = {}) {
    if (!c.Open(server_.port, "token=" + server_.token + extra, origin_)) return false;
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
  EXPECT_EQ(first->result_int(), 303);
  const std::string cookie = std::string((*first)[web_testing::http::field::set_cookie]);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  auto page = Get(server_.port, "/", "picbrowse_token=" + server_.token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->result_int(), 200);
  EXPECT_NE(page->body().find("/app.js"), std::string::npos);
  EXPECT_EQ(Get(server_.port, "/app.js", "picbrowse_token=" + server_.token)->result_int(), 200);
  EXPECT_EQ(Get(server_.port, "/../etc/passwd", "picbrowse_token=" + server_.token)->result_int(), 404);
}

TEST_F(WebServer, AWebSocketNeedsTheTokenAndThePagesOrigin) {
  Client none, wrong, foreign, missing, good;
  EXPECT_FALSE(none.Open(server_.port, "", origin_));
  EXPECT_FALSE(wrong.Open(server_.port, "token=0123456789abcdef0123456789abcdef", origin_));
  EXPECT_FALSE(foreign.Open(server_.port, "token=" + server_.token, "http://evil.example"));
  EXPECT_FALSE(missing.Open(server_.port, "token=" + server_.token, ""));
  ASSERT_TRUE(OpenSession(good));
  EXPECT_EQ(good.SessionId().size(), 32u);
  EXPECT_TRUE(Answers(good, "k Enter 0"));  // the drive menu
}

TEST_F(WebServer, ABadClientIsClosedAloneAndTheOthersGoOn) {
  Client bystander;
  ASSERT_TRUE(OpenSession(bystander));
  {
    Client huge;
    ASSERT_TRUE(OpenSession(huge));
    huge.Send(std::string(16 << 20, 'k'));
    EXPECT_FALSE(huge.NextFrame()) << "a 16 MB message is refused";
    EXPECT_TRUE(huge.ClosedByServer()) << huge.lastError.message();
  }
  {
    Client flood;
    ASSERT_TRUE(OpenSession(flood));
    // 1,000 messages within a second: far more than any hand sends.
    for (int i = 0; i < 1000 && flood.Send("m " + std::to_string(i % 700) + " 10"); ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(900));
    while (flood.Next()) {
    }
    EXPECT_TRUE(flood.ClosedByServer()) << flood.lastError.message();
  }
  {
    Client malformed;
    ASSERT_TRUE(OpenSession(malformed));
    malformed.Send("open C:\\AUTOEXEC.BAT");
    EXPECT_FALSE(malformed.NextFrame());
    EXPECT_TRUE(malformed.ClosedByServer()) << malformed.lastError.message();
  }
  EXPECT_TRUE(Answers(bystander, "k Enter 0"));
}

TEST_F(WebServer, TheSessionCapRefusesTheNextTabClearly) {
  Client a, b, c, d;
  ASSERT_TRUE(OpenSession(a));
  ASSERT_TRUE(OpenSession(b));
  ASSERT_TRUE(OpenSession(c));
  ASSERT_TRUE(d.Open(server_.port, "token=" + server_.token, origin_));
  EXPECT_EQ(d.Next(), "{\"full\":3}");
  EXPECT_EQ(Get(server_.port, "/", "picbrowse_token=" + server_.token)->result_int(), 503);
  EXPECT_TRUE(Answers(a, "k Enter 0"));
}

TEST_F(WebServer, ATabThatReconnectsGetsItsSessionBackWhole) {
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
  EXPECT_EQ(uint8_t((*frame)[4]), 0);   // base layer
  EXPECT_EQ(uint8_t((*frame)[5]), 1);   // one rectangle
  EXPECT_EQ(uint8_t((*frame)[11]) | uint8_t((*frame)[12]) << 8, 720);
}

TEST_F(WebServer, AClientThatVanishesMidPictureHarmsNoOther) {
  Client bystander;
  ASSERT_TRUE(OpenSession(bystander));
  {
    Client viewer;
    ASSERT_TRUE(OpenSession(viewer));
    // C:\FRACTALS, its first GIF, the first mode: a picture on its way.
    for (const char* m : {"c C", "c :", "c \\", "c F", "c R", "c A", "c C", "c T", "c A", "c L", "c S",
                          "k Enter 0", "k ArrowDown 0", "k ArrowDown 0", "k Enter 0", "k Enter 0"})
      ASSERT_TRUE(viewer.Send(m));
    viewer.Vanish();
  }
  EXPECT_TRUE(Answers(bystander, "k Enter 0"));
  EXPECT_TRUE(Answers(bystander, "k ArrowDown 0"));
}

}  // namespace
