// The metadata an imported package take carries into the studio, field by field.
#include <gtest/gtest.h>

#include <algorithm>

#include "exchange/import/imported_meta.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

// Checks which fields of a take's metadata survive an import and which ones the import drops or
// sets itself. actor_meta fills in a take as an actor's project might hold it, and keys gives the
// names that a TakeMeta is written out with. The first test passes the take through
// imported_take_meta, once as coming from the same project and once as coming from another. The
// second covers a take whose member is absent from its package.
TakeMeta actor_meta() {
  TakeMeta meta;
  meta.film_start = 1.5;
  meta.measured = std::optional<double>(1.25);
  meta.nudge = 0.1;
  meta.preroll = 2;
  meta.peak = -3;
  meta.rms = -20;
  meta.lufs = -18;
  meta.voice = std::array<double, 2>{0.1, 0.9};
  meta.variant = Variant::Short;
  meta.rate = 44100;
  meta.clock = Clock::Picture;
  meta.sync_warn = true;
  meta.in_latency_ms = 12;
  meta.beep_leak = -40;
  meta.guide_leak = -50;
  meta.rating = 4;
  meta.note = "warm";
  // Of the fields set from here on, kind, recipe, parts, source, edits, digest, breaths, tone and
  // qc are missing from the key list the test expects: the import drops them.
  meta.kind = TakeKind::Comp;
  meta.recipe = std::vector<Piece>{};
  meta.parts = std::vector<std::string>{"L1-t1.wav"};
  meta.source = "L1-t1.wav";
  meta.edits = std::vector<Edit>{};
  meta.created = "2025-03-01T14:22:33Z";
  meta.capture = "00000000-0000-4000-8000-000000000001";
  meta.digest = std::string(40, 'a');
  meta.breaths = Breaths{};
  meta.tone = Tone{};
  meta.qc = Qc{};
  meta.text_key = "0123456789abcdef";
  meta.rev = 3;
  meta.author = "me";
  meta.batch = "b1";
  meta.pass = "00000000-0000-4000-8000-000000000002";
  return meta;
}

std::vector<std::string> keys(const TakeMeta& meta) {
  std::vector<std::string> out;
  // The value needs a name, because items() refers to it and a temporary would be gone before the
  // loop runs. The names come out in the order they were written.
  const Json value = take_meta_to_value(meta);
  for (const auto& [key, member] : value.items()) out.push_back(key);
  return out;
}

TEST(ImportedTakeMeta, KeepsTheRecordingDropsTheStudiosOwnAndSetsTheImports) {
  const TakeMeta from = actor_meta();
  // The take's revision 3 equals the script's 3 passed here, so it stays. "Ivan" replaces the
  // take's own author "me".
  const TakeMeta same = imported_take_meta(from, true, "Ivan", "xabc", 3);
  EXPECT_EQ(keys(same), (std::vector<std::string>{"filmStart", "measured", "nudge", "preroll", "peak", "rms",
                                                  "lufs", "voice", "variant", "rate", "clock", "syncWarn",
                                                  "inLatencyMs", "beepLeak", "guideLeak", "rating", "note",
                                                  "created", "capture", "textKey", "rev", "author", "batch",
                                                  "pass"}));
  EXPECT_EQ(same.film_start, from.film_start);
  EXPECT_EQ(same.measured, from.measured);
  EXPECT_EQ(same.clock, from.clock);
  EXPECT_EQ(same.created, from.created);
  EXPECT_EQ(same.rev, 3u);
  EXPECT_EQ(same.author, "Ivan");
  EXPECT_EQ(same.batch, "xabc");
  EXPECT_EQ(same.pass, from.pass);

  // Another project's take has no film position; a revision the script has not reached and a
  // missing author go; a take without "created" gets the import's time.
  TakeMeta undated = from;
  undated.created.reset();
  // Revision 3 is now past the script's 2 and goes. With no author given, the take's own "me" is
  // removed too and does not serve as a fallback.
  const TakeMeta other = imported_take_meta(undated, false, std::nullopt, "xabc", 2);
  for (const char* gone : {"filmStart", "measured", "nudge", "clock", "rev", "author"}) {
    const auto present = keys(other);
    EXPECT_EQ(std::count(present.begin(), present.end(), gone), 0) << gone;
  }
  ASSERT_TRUE(other.created.has_value());
  // 20 characters is the length of a UTC time such as 2025-03-01T14:22:33Z.
  EXPECT_EQ(other.created->size(), 20u);
  EXPECT_NE(*other.created, *from.created);
}

TEST(TakeMemberBytes, AnAbsentMemberIsCorrupt) {
  ManifestTake take;
  take.file = "L1-t2.wav";
  auto missing = take_member_bytes(std::nullopt, take);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(serialize_app_error(missing.error()),
            parse(R"({"code": "exchange.corrupt", "params": {"detail": "no takes/L1-t2.wav"}})"));
  // Bytes that are present pass through unchanged, even these four that make no complete WAV; this
  // step does not look at the audio.
  EXPECT_EQ(take_member_bytes(std::string("RIFF"), take).value(), "RIFF");
}

}  // namespace
}  // namespace dubdesk
