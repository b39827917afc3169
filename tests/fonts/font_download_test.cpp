// Catalogue downloads against a loopback HTTPS server that serves fonts the tests make:
// progress, failures that leave nothing behind, partial folders, redirects and two calls
// for one family at once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fonts/font_download.hpp"
#include "support/host_doubles.hpp"
#include "support/loopback_https.hpp"
#include "support/temp_folder.hpp"
#include "support/test_fonts.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using ::dubdesk::testing::LoopbackHttps;
using ::dubdesk::testing::named_test_font;
using ::dubdesk::testing::RecordingEmitter;
using ::dubdesk::testing::ScriptedAnswer;
using ::dubdesk::testing::SeenRequest;
using ::dubdesk::testing::TempFolder;
using ::dubdesk::testing::test_font_bytes;

// Follows server.base_url() in the store's address and also begins each expected target, so the
// targets compared below are paths without scheme or host.
const std::string kPath = "/fontsource/fonts/";

// The cap height of 690 is what the first test reads back as 690 / 1000 = 0.69.
std::string served_font() {
  auto font = named_test_font("Served");
  font.os2->cap_height = 690;
  return test_font_bytes(font);
}

// Member order matters. The server's handler uses `refuse` and `answered`, and members are
// destroyed in reverse, so both outlive the server. The store comes last because its initialiser
// reads `temp` and `server`.
class FontDownload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ::dubdesk::testing::trust_test_authority(); }

  // Every request is answered with a font, except those `refuse` picks out (by the request
  // and its number, from 1).
  std::function<std::optional<ScriptedAnswer>(const SeenRequest&, std::size_t)> refuse;
  // Atomic because the overlap test polls it while a download runs in another thread.
  std::atomic<std::size_t> answered{0};
  TempFolder temp;
  RecordingEmitter emitter;
  LoopbackHttps server{[this](const SeenRequest& seen) { return answer(seen); }};
  Store store{temp / "fonts", server.base_url() + kPath};

  // The count goes up before `refuse` is asked, so refused requests are numbered too and the first
  // request is 1. An empty `refuse`, or one that gives nullopt, leads to the font.
  ScriptedAnswer answer(const SeenRequest& seen) {
    const std::size_t n = ++answered;
    if (refuse) {
      if (auto refused = refuse(seen, n)) return *refused;
    }
    return ScriptedAnswer{200, {{"content-type", "font/ttf"}}, served_font()};
  }
  std::vector<std::string> targets() {
    std::vector<std::string> seen;
    for (const SeenRequest& request : server.seen()) seen.push_back(request.target);
    return seen;
  }
  // Payloads are compared as JSON text, so the tests also fix the key order and the form of the
  // numbers (1.0, not 1).
  std::vector<std::string> progress() {
    std::vector<std::string> shown;
    for (const auto& event : emitter.events()) {
      EXPECT_EQ(event.name, "font-download");
      shown.push_back(event.payload.dump());
    }
    return shown;
  }
};

// The family has four files, two weights in two subsets, so each finished file adds 1/4 to `done`.
TEST_F(FontDownload, FetchesEachFileInOrderWithProgress) {
  auto family = download_font(store, emitter, "inter");
  ASSERT_TRUE(family.has_value()) << error_text(family.error());
  EXPECT_DOUBLE_EQ(family->cap, 0.69);
  ASSERT_EQ(family->faces.size(), 4u);
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           kPath + "inter@latest/latin-400-normal.ttf",
                           kPath + "inter@latest/cyrillic-400-normal.ttf",
                           kPath + "inter@latest/latin-600-normal.ttf",
                           kPath + "inter@latest/cyrillic-600-normal.ttf"}));
  EXPECT_EQ(progress(), (std::vector<std::string>{R"({"id":"inter","done":0.25})",
                                                  R"({"id":"inter","done":0.5})",
                                                  R"({"id":"inter","done":0.75})",
                                                  R"({"id":"inter","done":1.0})"}));
  // A working folder left beside the finished one would show up as a second name here.
  EXPECT_EQ(::dubdesk::testing::folder_names(temp / "fonts" / "catalogue"),
            std::set<std::string>{"inter"});

  // Only the emitter is cleared. The server keeps its list, so a count still at 4 means the
  // repeated call sent no request.
  emitter.clear();
  auto again = download_font(store, emitter, "inter");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(server.seen().size(), 4u);  // nothing fetched
  EXPECT_TRUE(emitter.events().empty());

  // Two files, so progress goes in halves. The repeated call emitted nothing, so the emitter needs
  // no second clearing.
  auto single = download_font(store, emitter, "pt-mono");
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(progress(), (std::vector<std::string>{R"({"id":"pt-mono","done":0.5})",
                                                  R"({"id":"pt-mono","done":1.0})"}));
}

// The first two files arrive and are reported, the third gets a 503. Three requests in all show
// that the failure is neither retried nor followed by the fourth file.
TEST_F(FontDownload, AFailedThirdRequestLeavesNoWorkingFolderAndTheFamilyNotDownloaded) {
  refuse = [](const SeenRequest&, std::size_t n) -> std::optional<ScriptedAnswer> {
    if (n == 3) return ScriptedAnswer{503, {}, "busy"};
    return std::nullopt;
  };
  auto failed = download_font(store, emitter, "inter");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, ErrorCode::FontDownload);
  EXPECT_TRUE(failed.error().params.contains("detail"));
  EXPECT_EQ(server.seen().size(), 3u);
  EXPECT_EQ(progress().size(), 2u);
  EXPECT_TRUE(::dubdesk::testing::folder_names(temp / "fonts" / "catalogue").empty());
  EXPECT_FALSE(downloaded_family(store, **catalogue_family("inter")).has_value());
}

// Two of the four files are in place beforehand. Four requests show that those two are not reused,
// and the exact list of names at the end shows that stale.txt went with the old folder.
TEST_F(FontDownload, APartialFolderCountsAsNotDownloadedAndIsFetchedAgain) {
  // File names on disk leave out the style: latin-400-normal.ttf on the server is latin-400.ttf
  // here.
  temp.write(catalogue_folder(store, "inter") / "latin-400.ttf", served_font());
  temp.write(catalogue_folder(store, "inter") / "latin-600.ttf", served_font());
  temp.write(catalogue_folder(store, "inter") / "stale.txt", "left from before");
  ASSERT_FALSE(downloaded_family(store, **catalogue_family("inter")).has_value());
  auto family = download_font(store, emitter, "inter");
  ASSERT_TRUE(family.has_value()) << error_text(family.error());
  EXPECT_EQ(server.seen().size(), 4u);
  EXPECT_EQ(::dubdesk::testing::folder_names(catalogue_folder(store, "inter")),
            (std::set<std::string>{"cyrillic-400.ttf", "cyrillic-600.ttf", "latin-400.ttf",
                                   "latin-600.ttf"}));
}

// Request numbers run on across the calls: the first download gets the redirect as request 1, the
// second gets the HTML as request 2, and the third must send none.
TEST_F(FontDownload, RefusesRedirectsBodiesThatAreNoFontsAndUnknownFamilies) {
  refuse = [this](const SeenRequest&, std::size_t n) -> std::optional<ScriptedAnswer> {
    if (n == 1) {
      return ScriptedAnswer{302, {{"location", server.base_url() + kPath + "x@latest/latin-400-normal.ttf"}}, ""};
    }
    // The status is 200, so only a look at the body itself can refuse it.
    return ScriptedAnswer{200, {}, "<html>not a font</html>"};
  };
  auto redirected = download_font(store, emitter, "pt-mono");
  ASSERT_FALSE(redirected.has_value());
  EXPECT_EQ(redirected.error().code, ErrorCode::FontDownload);
  EXPECT_EQ(server.seen().size(), 1u);  // the redirect was not followed

  auto not_font = download_font(store, emitter, "pt-mono");
  ASSERT_FALSE(not_font.has_value());
  EXPECT_EQ(error_text(not_font.error()), R"(font.invalid {"file":"latin-400.ttf"})");
  EXPECT_TRUE(::dubdesk::testing::folder_names(temp / "fonts" / "catalogue").empty());

  // As a path this id would lead out of the catalogue folder. It is refused as an unknown family,
  // with the request count still at 2.
  auto unknown = download_font(store, emitter, "../pt-mono");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().params["detail"], "not a family of the font library");
  EXPECT_EQ(server.seen().size(), 2u);
}

TEST_F(FontDownload, ASecondCallForTheSameFamilyWaitsAndAnswersTheFirstOnesFamily) {
  std::atomic<bool> second_started{false};
  refuse = [&](const SeenRequest&, std::size_t n) -> std::optional<ScriptedAnswer> {
    // The first answer is held until the second call has begun, so the two overlap.
    if (n == 1) {
      // Bounded at 200 x 5 ms, about a second, so the server answers even if the second call never
      // begins.
      for (int i = 0; i < 200 && !second_started; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // The flag is set just before the second call, so this pause gives that call time to get
      // into download_font.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  };
  // The async policy is needed: a deferred call would not run until first.get(), and the wait
  // below would see no request.
  auto first = std::async(std::launch::async, [&] { return download_font(store, emitter, "pt-mono"); });
  // `answered` rises before `refuse` holds the answer, so this loop ends while the first download
  // is still under way. It gives up after 30000 waits of 1 ms, at least 30 seconds.
  for (int i = 0; i < 30000 && answered == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  second_started = true;
  auto second = download_font(store, emitter, "pt-mono");
  auto first_family = first.get();
  ASSERT_TRUE(first_family.has_value()) << error_text(first_family.error());
  ASSERT_TRUE(second.has_value()) << error_text(second.error());
  // The family has two files, so two calls that both fetched would have made four requests.
  EXPECT_EQ(server.seen().size(), 2u);  // the second found the family downloaded
  EXPECT_EQ(second->faces.size(), 2u);
  EXPECT_FALSE(fs::exists(working_folder(store, "pt-mono")));
}

}  // namespace
}  // namespace dubdesk
