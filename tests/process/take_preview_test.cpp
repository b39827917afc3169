// The take preview with the real tool: cache hits and misses, the pruning of the cache,
// the generations that cancel older requests, and the decoding of the command's arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "core/files.hpp"
#include "process/preview_cache.hpp"
#include "process/process_fixture.hpp"
#include "process/take_preview.hpp"
#include "project/project_claim.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::test {
namespace {

namespace fs = std::filesystem;

// Every listed effect is off, so the breath amount is the one setting that differs between
// requests. The closing brace is missing on purpose: fx_with_breath appends the last key and the
// brace.
constexpr const char* kPreviewFx =
    R"({"v":3,"noise":{"mode":"off"},"gate":0,"mud":0,"presence":0,"air":0,"deess":0,"comp":0,)"
    R"("warmth":0,"tone":0,"click":0,"plosive":0)";

Json fx_with_breath(int breath) {
  // For 12 the text ends in "plosive":0,"breath":12} and is then parsed as a whole.
  return parse(std::string(kPreviewFx) + R"(,"breath":)" + std::to_string(breath) + "}");
}

// The two paths are built from the inherited scratch folder when the fixture is constructed, so
// they can be used inside SetUp. The base SetUp runs before the project record and the take are
// written.
struct TakePreview : RealProcess {
  void SetUp() override {
    RealProcess::SetUp();
    testing::write_project_record(scratch.path(), "film-1");
    write_take(folder / "takes" / "L1-t1.wav", burst(48000, 4800, 43200, 0.3));
  }
  // Without a generation the request takes no part in the cancelling, which suits the cache tests,
  // where calls follow one another.
  Result<Json> preview(const Json& fx, std::optional<std::uint64_t> generation = {}) {
    return render_preview_task(*studio, "film-1", "L1-t1.wav", fx, generation);
  }
  const fs::path folder = scratch / "library" / "film-1";
  const fs::path preview_folder = folder / "processed" / "preview";
};

TEST_F(TakePreview, RendersOnceAndAnswersFromTheCache) {
  const auto first = preview(fx_with_breath(0));
  ASSERT_TRUE(first) << error_text(first.error());
  EXPECT_EQ((*first)["cached"], false);
  EXPECT_EQ((*first)["raw"], "L1-t1.raw.wav");
  EXPECT_EQ((*first)["ref"], Json());
  EXPECT_EQ((*first)["removed"], Json());  // noise off, nothing cleaned up
  // The name is relative to the preview folder: the render with effects lies in its .cache
  // subfolder, while the raw render lies directly in the preview folder.
  const std::string fx = (*first)["fx"];
  EXPECT_TRUE(fx.starts_with(".cache/L1-t1."));
  EXPECT_TRUE(fs::exists(preview_folder / fx));
  EXPECT_TRUE(fs::exists(preview_folder / "L1-t1.raw.wav"));
  EXPECT_NE((*first)["log"].get<std::string>().find("preview L1-t1: take level "), std::string::npos);

  // Noted before the later calls, so that an unchanged time after the breath 12 render shows that
  // the raw file was not written again.
  const auto raw_time = fs::last_write_time(preview_folder / "L1-t1.raw.wav");
  const auto again = preview(fx_with_breath(0));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["cached"], true);
  EXPECT_EQ((*again)["fx"], fx);
  EXPECT_EQ((*again)["log"], "preview L1-t1: from the cache");

  // Another breath amount: a new render and an audition, the same raw render.
  const auto breathy = preview(fx_with_breath(12));
  ASSERT_TRUE(breathy) << error_text(breathy.error());
  EXPECT_EQ((*breathy)["cached"], false);
  EXPECT_NE((*breathy)["fx"], fx);
  EXPECT_EQ(fs::last_write_time(preview_folder / "L1-t1.raw.wav"), raw_time);
  EXPECT_EQ((*breathy)["fxKey"]["breath"], 12);
  // No breath was found, so the clean-up removes nothing and there is no audition.
  EXPECT_EQ((*breathy)["removed"], Json());
}

TEST_F(TakePreview, RefusesNamesThatAreNoTakesOfTheProject) {
  // The names fail in different ways: a path that leaves the folder, another extension, a
  // well-formed name with no file behind it, and a path with a subfolder. All get the same error,
  // which repeats the name as it was given.
  for (const std::string take : {"../L1-t1.wav", "L1-t1.mp3", "L1-t2.wav", "takes/L1-t1.wav"}) {
    const auto refused = render_preview_task(*studio, "film-1", take, Json(), std::nullopt);
    ASSERT_FALSE(refused) << take;
    EXPECT_EQ(serialize_app_error(refused.error()),
              (Json{{"code", "take.missing"}, {"params", {{"take", take}}}}))
        << take;
  }
}

TEST(PreviewCache, KeepsTheNewestRendersOnly) {
  testing::TempFolder temp;
  const auto now = fs::file_time_type::clock::now();
  // File i is dated 60 - i minutes back, so t-0 is the oldest at 60 minutes and t-25 the newest at
  // 35. Pruning 26 renders removes t-0 and t-1 and leaves 24.
  for (int i = 0; i < 26; ++i) {
    const fs::path file = temp / ("t-" + std::to_string(i) + ".wav");
    std::ofstream(file) << i;
    // The times are set explicitly because files written in a quick loop could end up with equal
    // or nearly equal times.
    fs::last_write_time(file, now - std::chrono::minutes(60 - i));
  }
  // At five hours these are older than every render, so they would be the first to go if pruning
  // counted them. Their survival shows that a dot name, a name with a space and another extension
  // are passed over.
  for (const char* other : {".hidden.wav", "we ird.wav", "notes.txt"}) {
    std::ofstream(temp / other) << "x";
    fs::last_write_time(temp / other, now - std::chrono::hours(5));
  }
  prune_preview_cache(temp.path());
  EXPECT_FALSE(fs::exists(temp / "t-0.wav"));
  EXPECT_FALSE(fs::exists(temp / "t-1.wav"));
  for (int i = 2; i < 26; ++i) EXPECT_TRUE(fs::exists(temp / ("t-" + std::to_string(i) + ".wav"))) << i;
  for (const char* other : {".hidden.wav", "we ird.wav", "notes.txt"}) {
    EXPECT_TRUE(fs::exists(temp / other)) << other;
  }
  // A touched render counts as new.
  touch_file(temp / "t-2.wav");
  // The temporary stream closes at the end of this statement, so the time set on the next line is
  // not changed by a late write.
  std::ofstream(temp / "t-26.wav") << 26;
  fs::last_write_time(temp / "t-26.wav", now);
  prune_preview_cache(temp.path());
  EXPECT_TRUE(fs::exists(temp / "t-2.wav"));
  EXPECT_FALSE(fs::exists(temp / "t-3.wav"));
}

// Runs a preview on its own thread while the test holds the project.
std::future<Result<Json>> preview_in_background(Studio& studio, std::uint64_t generation) {
  // The async policy is needed: a deferred task would not run before get(), and the wait for its
  // generation would time out. The studio is captured by reference and must outlive the task.
  return std::async(std::launch::async, [&studio, generation] {
    return render_preview_task(studio, "film-1", "L1-t1.wav", Json(), generation);
  });
}

// Waits until the cell holds the value (bounded far above what storing it takes).
bool cell_reaches(const std::atomic<std::uint64_t>& cell, std::uint64_t value) {
  // Up to 2000 sleeps of at least 1 ms, so a value that never comes fails the test instead of
  // hanging it. The final load decides the result.
  for (int i = 0; i < 2000 && cell.load() != value; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cell.load() == value;
}

TEST_F(TakePreview, ANewerGenerationCancelsAnOlderOneNeverTheReverse) {
  // With 5 then 6 the waiting request is overtaken by a newer one; with 16 then 15 the late
  // arrival is itself the older one. The second pair lies above the first because the studio's
  // cell still holds 6 from the first round.
  for (const auto& [earlier, later] : {std::pair<std::uint64_t, std::uint64_t>{5, 6},
                                       std::pair<std::uint64_t, std::uint64_t>{16, 15}}) {
    std::optional<Result<ProjectClaim>> claim = claim_project(*studio, "film-1");
    ASSERT_TRUE(*claim);
    auto first = preview_in_background(*studio, earlier);
    // The first request must have stored its generation before the second starts, or the order of
    // arrival would be left to the scheduler.
    ASSERT_TRUE(cell_reaches(*studio->preview_generation, earlier));
    auto second = preview_in_background(*studio, later);
    // The lower generation ends cancelled, the higher one waits for the project.
    auto& lower = earlier < later ? first : second;
    auto& higher = earlier < later ? second : first;
    // This returns while the test still holds the claim, so a cancelled request ends without
    // getting the project.
    const auto cancelled = lower.get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, ErrorCode::Cancelled);
    EXPECT_EQ(studio->preview_generation->load(), std::max(earlier, later));
    // Has to come before higher.get(), since that request cannot go on until the project is free.
    // The claim sits in an optional so that it can be released here, in the middle of the scope.
    claim.reset();  // releases the project
    const auto rendered = higher.get();
    EXPECT_TRUE(rendered) << error_text(rendered.error());
  }
}

TEST_F(TakePreview, TheGenerationArgumentIsAnUnsignedInteger) {
  testing::InvokeHarness harness;
  harness.state().manage(studio);
  // A negative number, a fraction and a string. The take does not exist, so an argument wrongly
  // accepted would give take.missing instead of the decoding error.
  for (const Json& generation : {Json(-1), Json(1.5), Json("7")}) {
    const Json reply = testing::reply_json(harness.invoke(
        "render_preview", Json{{"id", "film-1"}, {"take", "L9-t1.wav"}, {"generation", generation}}));
    ASSERT_TRUE(reply.contains("err")) << reply;
    EXPECT_NE(reply["err"].dump().find("invalid args `generation`"), std::string::npos) << reply;
  }
  // 0 is decoded: the body runs and finds no such take.
  const Json zero = testing::reply_json(harness.invoke(
      "render_preview", Json{{"id", "film-1"}, {"take", "L9-t1.wav"}, {"generation", 0}}));
  EXPECT_EQ(zero, parse(R"({"err":{"code":"take.missing","params":{"take":"L9-t1.wav"}}})"));
}

}  // namespace
}  // namespace dubdesk::test
