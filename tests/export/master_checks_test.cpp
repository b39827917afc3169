// The checks of a master against its profile: rounding and bounds, the order per profile,
// the room-tone record, the RMS measurement of a real short file, and the refusals built
// from failed hard checks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "export/delivery_profile.hpp"
#include "export/master_checks.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/json_values.hpp"
#include "support/media_files.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The bounds are tested on the raw figure and rounding serves the display alone, so a record can
// show a value on its limit and still fail.
TEST(CheckRecord, JudgesTheUnroundedFigureAndShowsItRounded) {
  struct Case {
    std::optional<double> figure, min, max;
    std::string expected;  // "value","min","max","ok" of the record
  };
  // -12.96 shows as -13.0 yet fails a maximum of -13. Bounds are inclusive, and halves round away
  // from zero, -0.25 to -0.3. Figures and bounds that JSON cannot hold become null. NaN passes
  // only where there is no bound; minus infinity fails a minimum but passes a maximum. 1e308 is
  // finite but shows as null, as ten times it exceeds the range of a double. A figure that was
  // never obtained fails even without bounds, which sets it apart from NaN.
  const std::vector<Case> cases = {
      {-13.96, -15.0, -13.0, R"("value":-14.0,"min":-15.0,"max":-13.0,"ok":true)"},
      {-12.96, -15.0, -13.0, R"("value":-13.0,"min":-15.0,"max":-13.0,"ok":false)"},
      {-15.0, -15.0, -13.0, R"("value":-15.0,"min":-15.0,"max":-13.0,"ok":true)"},
      {-0.25, std::nullopt, 0.0, R"("value":-0.3,"min":null,"max":0.0,"ok":true)"},
      {0.25, std::nullopt, std::nullopt, R"("value":0.3,"min":null,"max":null,"ok":true)"},
      {kNaN, std::nullopt, std::nullopt, R"("value":null,"min":null,"max":null,"ok":true)"},
      {kNaN, -15.0, std::nullopt, R"("value":null,"min":-15.0,"max":null,"ok":false)"},
      {kNaN, std::nullopt, -1.0, R"("value":null,"min":null,"max":-1.0,"ok":false)"},
      {-kInf, -15.0, -13.0, R"("value":null,"min":-15.0,"max":-13.0,"ok":false)"},
      {-kInf, std::nullopt, -1.0, R"("value":null,"min":null,"max":-1.0,"ok":true)"},
      {1e308, std::nullopt, std::nullopt, R"("value":null,"min":null,"max":null,"ok":true)"},
      {std::nullopt, std::nullopt, std::nullopt, R"("value":null,"min":null,"max":null,"ok":false)"},
      {std::nullopt, std::nullopt, -60.0, R"("value":null,"min":null,"max":-60.0,"ok":false)"},
      {-10.0, kInf, std::nullopt, R"("value":-10.0,"min":null,"max":null,"ok":false)"},
  };
  for (const Case& c : cases) {
    // The last argument is passed through as "hard"; the cases spell out only the part between the
    // id and that flag.
    EXPECT_EQ(compact(check_record("lufs", c.figure, c.min, c.max, true)),
              R"({"id":"lufs",)" + c.expected + R"(,"hard":true})");
  }
  // A soft check is judged just as strictly: "ok" is false at 1.0 over a limit of 0.0, and only
  // "hard" tells that it need not stop anything.
  EXPECT_EQ(compact(check_record("truePeak", 1.0, std::nullopt, 0.0, false)),
            R"({"id":"truePeak","value":1.0,"min":null,"max":0.0,"ok":false,"hard":false})");
}

// Hands out the profile by reference, not as a copy. The id must be a known one, since the result
// is unwrapped without a test.
const DeliveryProfile& checked_profile(std::string_view id) { return delivery_profile(id).value().get(); }

TEST(MasterChecks, FollowTheProfilesOrder) {
  const fs::path tool = test::real_ffmpeg();
  const testing::TempFolder dir;
  const fs::path short_file = dir / "short.wav";
  testing::make_cue_wav(tool, short_file, 19200);  // 0.4 s of digital silence
  // Digital silence has no finite level in dB, and the record shows -144.0 for it, a number that
  // fails the minimum of -23 in the ordinary way.
  const std::string rms = R"({"id":"rms","value":-144.0,"min":-23.0,"max":-18.0,"ok":false,"hard":true})";
  // Null against a maximum alone fails. By the rules of check_record that is a figure missing or
  // NaN, since minus infinity would pass, so a file this short has no measured noise floor rather
  // than a perfectly quiet one.
  const std::string noise = R"({"id":"noise","value":null,"min":null,"max":-60.0,"ok":false,"hard":true})";
  // The room-tone record carries no figure and no bounds, only whether the tone is there, and it
  // is soft in both states.
  const auto room = [](bool ok) {
    return std::string(R"({"id":"roomTone","value":null,"min":null,"max":null,"ok":)") +
           (ok ? "true" : "false") + R"(,"hard":false})";
  };
  struct Case {
    const char* profile;
    // Measured beforehand and handed in; master_checks only judges them.
    double lufs, peak;
    RoomToneState room;
    std::string expected;
  };
  // For stream, -0.99 shows as -1.0 but fails the limit of -1. For ebu, -23.25 lies below the
  // minimum of -23.2. The edit profile has no loudness bounds, so even minus infinity passes, and
  // its peak check is soft. For acx the loudness of 99.0 is a value no record may show, because
  // that profile is judged by RMS and noise instead. Its room record stands before the peak, false
  // for Missing and true for Present, and is left out altogether for NotApplicable.
  const std::vector<Case> cases = {
      {"stream", -13.96, -1.0, RoomToneState::NotApplicable,
       R"([{"id":"lufs","value":-14.0,"min":-15.0,"max":-13.0,"ok":true,"hard":true},)"
       R"({"id":"truePeak","value":-1.0,"min":null,"max":-1.0,"ok":true,"hard":true}])"},
      {"stream", -12.96, -0.99, RoomToneState::NotApplicable,
       R"([{"id":"lufs","value":-13.0,"min":-15.0,"max":-13.0,"ok":false,"hard":true},)"
       R"({"id":"truePeak","value":-1.0,"min":null,"max":-1.0,"ok":false,"hard":true}])"},
      {"stream", -kInf, kNaN, RoomToneState::NotApplicable,
       R"([{"id":"lufs","value":null,"min":-15.0,"max":-13.0,"ok":false,"hard":true},)"
       R"({"id":"truePeak","value":null,"min":null,"max":-1.0,"ok":false,"hard":true}])"},
      {"ebu", -23.25, -1.5, RoomToneState::NotApplicable,
       R"([{"id":"lufs","value":-23.3,"min":-23.2,"max":-22.8,"ok":false,"hard":true},)"
       R"({"id":"truePeak","value":-1.5,"min":null,"max":-1.0,"ok":true,"hard":true}])"},
      {"edit", -kInf, 0.5, RoomToneState::NotApplicable,
       R"([{"id":"lufs","value":null,"min":null,"max":null,"ok":true,"hard":false},)"
       R"({"id":"truePeak","value":0.5,"min":null,"max":0.0,"ok":false,"hard":false}])"},
      {"acx", 99.0, -3.0, RoomToneState::Missing,
       "[" + rms + "," + noise + "," + room(false) +
           R"(,{"id":"truePeak","value":-3.0,"min":null,"max":-3.0,"ok":true,"hard":true}])"},
      {"acx", 99.0, -2.9, RoomToneState::Present,
       "[" + rms + "," + noise + "," + room(true) +
           R"(,{"id":"truePeak","value":-2.9,"min":null,"max":-3.0,"ok":false,"hard":true}])"},
      {"acx", 99.0, -6.0, RoomToneState::NotApplicable,
       "[" + rms + "," + noise + R"(,{"id":"truePeak","value":-6.0,"min":null,"max":-3.0,"ok":true,"hard":true}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.lufs));
    const auto checks = master_checks(tool, checked_profile(c.profile), short_file, c.lufs, c.peak, c.room);
    ASSERT_TRUE(checks) << error_text(checks.error());
    // Compared as text, so the order of the records and of the keys inside each one is fixed as
    // well as the values.
    EXPECT_EQ(compact(*checks), c.expected);
  }
  // For acx a 0.4 s file stops an export on its noise floor as on its level.
  const auto acx = master_checks(tool, checked_profile("acx"), short_file, 0, -6, RoomToneState::Present);
  // The peak of -6 passes and the room record is soft, so two records remain, cut down to id and
  // value.
  EXPECT_EQ(compact(failing_checks(*acx)), R"([{"id":"rms","value":-144.0},{"id":"noise","value":null}])");
}

// acx needs the RMS of the file itself, so a file that does not decode turns the whole call into
// an error instead of a failed record.
TEST(MasterChecks, AnswerTheRmsMeasurementsFailure) {
  const fs::path tool = test::real_ffmpeg();
  const testing::TempFolder dir;
  dir.write(dir / "broken.wav", "not a WAV at all");
  const auto checks = master_checks(tool, checked_profile("acx"), dir / "broken.wav", -20, -6,
                                    RoomToneState::NotApplicable);
  ASSERT_FALSE(checks);
  EXPECT_EQ(compact(serialize_app_error(checks.error())),
            R"({"code":"media.audioUnreadable","params":{"file":"broken.wav"}})");
  // The original error is folded into one detail string: its code, a space, then its params as
  // JSON, which is why the quotes are escaped.
  EXPECT_EQ(compact(serialize_app_error(error_unmeasured(checks.error()))),
            R"({"code":"mix.unmeasured","params":{"detail":"media.audioUnreadable {\"file\":\"broken.wav\"}"}})");
  // Without params the detail is the bare code, with no space or empty braces after it.
  EXPECT_EQ(compact(serialize_app_error(error_unmeasured(error_new(ErrorCode::MediaNoSound)))),
            R"({"code":"mix.unmeasured","params":{"detail":"media.noSound"}})");
  // Profiles measured by loudness never decode the file.
  EXPECT_TRUE(master_checks(tool, checked_profile("stream"), dir / "broken.wav", -14, -2, RoomToneState::NotApplicable));
}

// Only an object whose "ok" is the boolean false and whose "hard" is the boolean true counts as a
// failure.
TEST(FailingChecks, CopyTheFailedHardRecordsAndSkipMalformedOnes) {
  // Passed over are a soft failure, a passed check, a bare string, "hard" as text, "ok" as the
  // number 0 and a record without "ok". The last record has its keys in another order and is still
  // taken.
  const Json checks = parse(R"([
    {"id":"lufs","value":-12.0,"min":-15.0,"max":-13.0,"ok":false,"hard":true},
    {"id":"truePeak","value":0.5,"min":null,"max":0.0,"ok":false,"hard":false},
    {"id":"rms","value":-20.0,"min":-23.0,"max":-18.0,"ok":true,"hard":true},
    "lufs",
    {"id":"noise","value":-50.0,"ok":false,"hard":"true"},
    {"id":"noise","value":-50.0,"ok":0,"hard":true},
    {"id":"noise","value":-50.0,"hard":true},
    {"value":-1.0,"id":"truePeak","hard":true,"ok":false}
  ])");
  const Json failing = failing_checks(checks);
  // The two survivors keep their order from the input, and "id" comes before "value" even where
  // the source had them the other way round.
  EXPECT_EQ(compact(failing), R"([{"id":"lufs","value":-12.0},{"id":"truePeak","value":-1.0}])");
  // The refusal carries the reduced list unchanged under "checks".
  EXPECT_EQ(compact(serialize_app_error(error_failed_checks(failing))),
            R"({"code":"mix.failedChecks","params":{"checks":[{"id":"lufs","value":-12.0},)"
            R"({"id":"truePeak","value":-1.0}]}})");
  // Soft failures alone refuse nothing.
  EXPECT_EQ(compact(failing_checks(parse(R"([{"id":"lufs","value":null,"min":null,"max":null,"ok":false,"hard":false}])"))),
            "[]");
}

}  // namespace
}  // namespace dubdesk
