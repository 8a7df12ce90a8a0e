// Time-outs of the SSO client against a server that answers slowly; run in the sandbox without the
// stand-in so that the test's own server can listen on the origin's port.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shared_signin/net.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using shared_signin::NetErrorKind;

// The slow server for one call; stopped when the test ends.
class SlowServer {
 public:
  SlowServer(double headers_after, double body_after) {
    const char* dir = std::getenv("SANDBOX_DIR");
    const char* cert = std::getenv("SANDBOX_CERT");
    const char* key = std::getenv("SANDBOX_KEY");
    if (dir == nullptr || cert == nullptr || key == nullptr) return;
    m_ready = std::filesystem::path(dir) / ("slow-ready-" + std::to_string(::getpid()));
    std::filesystem::remove(m_ready);
    std::vector<std::string> args{"/usr/bin/python3",       SLOW_SERVER, cert, key, m_ready.string(),
                                  std::to_string(headers_after), std::to_string(body_after)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = 0;
    for (int i = 0; i < 200 && m_pid != 0 && !std::filesystem::exists(m_ready); ++i) std::this_thread::sleep_for(25ms);
  }
  ~SlowServer() {
    if (m_pid == 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  bool ready() const { return m_pid != 0 && std::filesystem::exists(m_ready); }

 private:
  pid_t m_pid = 0;
  std::filesystem::path m_ready;
};

TEST(SlowReply, BodyThatNeverArrivesIsABadResponseAfterTheBodyTimeout) {
  SlowServer server(0, -1);
  ASSERT_TRUE(server.ready()) << "needs the sandbox (SANDBOX_CERT, port 443 free)";
  const auto start = Clock::now();
  const auto result = shared_signin::refresh_session(shared_signin::signin_http_client(), "refresh");
  const auto took = Clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), NetErrorKind::BadResponse);
  EXPECT_GE(took, 7900ms);
  EXPECT_LT(took, 9s);
}

// Headers at 6 s and the body 5 s later: each stage within its own 8 s, 11 s in all.
TEST(SlowReply, BodyTimeoutCountsFromTheHeaders) {
  SlowServer server(6, 5);
  ASSERT_TRUE(server.ready()) << "needs the sandbox (SANDBOX_CERT, port 443 free)";
  const auto start = Clock::now();
  const auto result = shared_signin::refresh_session(shared_signin::signin_http_client(), "refresh");
  const auto took = Clock::now() - start;
  ASSERT_TRUE(result) << static_cast<int>(result.error());
  EXPECT_EQ(result->token, "access");
  EXPECT_GE(took, 10900ms);
}

}  // namespace
