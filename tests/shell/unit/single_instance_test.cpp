#include "shell/single_instance.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

// Runs the default main context until the condition holds or a few seconds pass.
bool iterate_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    g_main_context_iteration(nullptr, FALSE);
  }
  return done();
}

TEST(SingleInstance, ALaterStartTellsTheFirstAndEnds) {
  testing::TempFolder folder;
  int second_starts = 0;
  auto first = SingleInstance::acquire(folder.path(), "app", [&] { ++second_starts; });
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->role(), SingleInstance::Role::Primary);

  for (int start = 1; start <= 2; ++start) {
    auto later = SingleInstance::acquire(folder.path(), "app", [] { ADD_FAILURE(); });
    ASSERT_TRUE(later);
    EXPECT_EQ((*later)->role(), SingleInstance::Role::Secondary);
    EXPECT_TRUE(iterate_until([&] { return second_starts == start; })) << start;
  }

  // Once the first copy ends, the next start is the running copy again.
  first->reset();
  auto next = SingleInstance::acquire(folder.path(), "app", [] {});
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)->role(), SingleInstance::Role::Primary);
}

TEST(SingleInstance, ASocketLeftByACopyThatDiedIsReplaced) {
  testing::TempFolder folder;
  // A bound socket file whose owner is gone, and no lock holder.
  const std::string path = (folder / "app.sock").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  bool told = false;
  auto first = SingleInstance::acquire(folder.path(), "app", [&] { told = true; });
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->role(), SingleInstance::Role::Primary);
  auto later = SingleInstance::acquire(folder.path(), "app", [] {});
  ASSERT_TRUE(later);
  EXPECT_EQ((*later)->role(), SingleInstance::Role::Secondary);
  EXPECT_TRUE(iterate_until([&] { return told; }));
}

}  // namespace
}  // namespace dubdesk
