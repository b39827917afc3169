// The dubdesk executable itself on a private display: its window, a screenshot of it, the
// second start that brings the first copy back, a close that saves the window state, and
// no remote inspector outside automation.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/private_display.hpp"
#include "display/x11_probe.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "Halvorne Dubdesk";

// A child process that ends with the test, however the test ends.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool running() {
    if (status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return !status_;
  }
  // The exit status once it ended within the patience.
  std::optional<int> wait_exit(std::chrono::milliseconds patience) {
    wait_until([&] { return !running(); }, patience);
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A loopback port that nothing listens on now.
int free_port() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe);
  return ntohs(address.sin_port);
}

bool listening(int port) {
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(client);
  return connected;
}

class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    std::filesystem::create_directories(home_ / "run");
    display_ = std::make_unique<PrivateDisplay>();
    ASSERT_TRUE(display_->ready()) << display_->failure();
    probe_ = std::make_unique<X11Probe>();
    ASSERT_TRUE(probe_->connected());
  }

  std::vector<std::string> dubdesk() const { return {std::string(DUBDESK_BIN_DIR) + "/dubdesk"}; }

  TempFolder home_;
  std::unique_ptr<PrivateDisplay> display_;
  std::unique_ptr<X11Probe> probe_;
};

TEST_F(AppWindowTest, TheStudioWindowOpensComesBackOnASecondStartAndSavesItsState) {
  Child first(dubdesk());
  const auto window = probe_->wait_for_window(kTitle, 30s);
  ASSERT_TRUE(window) << "no window titled " << kTitle;

  // The configured size, centred on the 1600 × 1000 screen, without a frame.
  ASSERT_TRUE(wait_until([&] { return probe_->geometry(*window).width == 1600; }, 10s));
  auto geometry = probe_->geometry(*window);
  EXPECT_EQ(geometry.height, 960);
  EXPECT_EQ(geometry.x, 0);
  EXPECT_EQ(geometry.y, 20);

  // The page has had time to paint; the screenshot is kept with the build.
  std::this_thread::sleep_for(3s);
  const std::filesystem::path shots = DUBDESK_SCREENSHOT_DIR;
  std::filesystem::create_directories(shots);
  const std::string shot = (shots / "main-window.png").string();
  const std::string command = "import -display " + display_->name() + " -window root " + shot;
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);

  // It cannot be made smaller than its minimum size.
  probe_->request_resize(*window, 800, 500);
  std::this_thread::sleep_for(500ms);
  geometry = probe_->geometry(*window);
  EXPECT_GE(geometry.width, 1200);
  EXPECT_GE(geometry.height, 720);

  // A second start while minimised: the running copy comes back with the focus, the second
  // copy ends, one window stays.
  probe_->minimize(*window);
  ASSERT_TRUE(wait_until([&] { return probe_->minimized(*window); }, 10s));
  Child second(dubdesk());
  EXPECT_EQ(second.wait_exit(20s), 0);
  EXPECT_TRUE(wait_until([&] { return !probe_->minimized(*window); }, 10s));
  EXPECT_TRUE(wait_until([&] { return probe_->active_window() == *window; }, 10s));
  EXPECT_EQ(probe_->windows_titled(kTitle).size(), 1u);
  EXPECT_TRUE(first.running());

  // Closing the window ends the program and keeps the window's state for the next start.
  geometry = probe_->geometry(*window);
  probe_->request_close(*window);
  EXPECT_EQ(first.wait_exit(20s), 0);
  const std::string state =
      read_text(home_ / "data" / "com.halvorne.dubdesk" / ".window-state.json");
  EXPECT_NE(state.find("\"width\": " + std::to_string(geometry.width)), std::string::npos) << state;
  EXPECT_NE(state.find("\"maximized\": false"), std::string::npos) << state;
}

// WebKit opens a remote inspector on the address in these variables, through which any local
// program could run script in the page. A normal start never listens there; a start by the
// WebDriver (--automation) keeps them, as the driver needs.
TEST_F(AppWindowTest, ARemoteInspectorListensOnlyUnderAutomation) {
  const int inspector = free_port();
  const int http_inspector = free_port();
  ::setenv("WEBKIT_INSPECTOR_SERVER", ("127.0.0.1:" + std::to_string(inspector)).c_str(), 1);
  ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER", ("127.0.0.1:" + std::to_string(http_inspector)).c_str(), 1);
  {
    Child normal(dubdesk());
    ASSERT_TRUE(probe_->wait_for_window(kTitle, 30s));
    std::this_thread::sleep_for(2s);  // the page has loaded
    EXPECT_FALSE(listening(inspector));
    EXPECT_FALSE(listening(http_inspector));
    EXPECT_TRUE(normal.running());
  }
  {
    std::vector<std::string> args = dubdesk();
    args.push_back("--automation");
    Child automated(args);
    // The HTTP inspector is the one WebKit opens at once, so it shows the variables kept.
    EXPECT_TRUE(wait_until([&] { return listening(http_inspector); }, 30s));
  }
  ::unsetenv("WEBKIT_INSPECTOR_SERVER");
  ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

}  // namespace
}  // namespace dubdesk::testing
