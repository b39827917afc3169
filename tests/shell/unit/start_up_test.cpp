/*
 * Exercises the parts of the shell that run before a page does: building the application context
 * on a thread of a given stack size, picking channel ids out of a command's arguments, and
 * composing the script a page starts with. The context test hands its work to another thread and
 * reads the captured locals once the call returns. The remaining tests compare plain results for a
 * given input.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include "shell/big_stack.hpp"
#include "shell/channels.hpp"
#include "shell/context.hpp"
#include "shell/page_script.hpp"

namespace dubdesk {
namespace {

TEST(StartUp, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  // Two layers: an empty optional means the work did not run, an error inside it means the build
  // failed. The later assertion on context && *context rules out both.
  std::optional<Result<AppContext>> context;
  ASSERT_TRUE(run_on_thread_with_stack(kContextStackSize, [&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    context = build_context(product_assets());
  }));
  // At least 8 * 1024 * 1024 bytes; the system may give more than was asked for.
  EXPECT_GE(stack, std::size_t{8388608});
  ASSERT_TRUE(context && *context);
  EXPECT_EQ((*context)->identifier, "com.halvorne.dubdesk");
  EXPECT_EQ((*context)->main_window.label, "main");
  EXPECT_EQ((*context)->main_window.width, 1600);
  EXPECT_EQ((*context)->main_window.min_height, 720);
  EXPECT_FALSE((*context)->main_window.decorations);

  // A stack size the system refuses: the work never runs.
  bool ran = false;
  EXPECT_FALSE(run_on_thread_with_stack(1, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(StartUp, AContextWithoutAnIndexPageFails) {
  const AssetTable empty{};
  EXPECT_FALSE(build_context(empty));
}

TEST(Channels, ChannelArgumentsAreFoundAmongTheTopLevelArguments) {
  const Json args = Json::parse(R"({
    "device": "default", "blocks": {"__channel__": 3}, "other": {"__channel__": 4, "x": 1},
    "name": {"__channel__": "5"}, "list": [{"__channel__": 6}], "late": {"__channel__": 7}})");
  // Two of the six candidates count: 4 shares its object with another key, "5" is a string and 6
  // sits inside a list.
  EXPECT_EQ(channel_ids_in_args(args), (std::vector<std::uint64_t>{3, 7}));
  EXPECT_TRUE(channel_ids_in_args(Json::array()).empty());
}

TEST(PageScript, TheWindowsFactsAreJsonTexts) {
  const std::string script = page_script("booth", "linux", "http://127.0.0.1:4000/k\"ey/");
  EXPECT_NE(script.find("label: \"booth\","), std::string::npos);
  EXPECT_NE(script.find("platform: \"linux\","), std::string::npos);
  // The quote in the address must arrive escaped as \", or it would end the script's string early.
  EXPECT_NE(script.find("mediaBase: \"http://127.0.0.1:4000/k\\\"ey/\","), std::string::npos);
}

}  // namespace
}  // namespace dubdesk
