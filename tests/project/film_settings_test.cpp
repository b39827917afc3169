// Film settings from outside: the kept keys and the checks of clock and levels.
#include "project/film_settings.hpp"

#include <gtest/gtest.h>

#include "support/json_values.hpp"

namespace dubdesk {
namespace {

// A film that passes every check, so each case below fails or passes through its own change alone.
// 24000 / 1001 is 23.976023..., which shows that fps and rate have to agree only approximately.
Json base() {
  return parse(R"({"source": "source/film.mov", "fps": 23.976, "rate": {"num": 24000, "den": 1001},
    "timecode": null, "vfr": false, "frames": 100, "proxy": {"width": 640}, "voiceLufs": -16,
    "masterGainDb": 0, "bedLufs": null, "hasBed": true, "bedTrack": 1, "ai": [], "built": "x"})");
}

TEST(FilmSettings, KeepsOnlyThePackageKeysInTheirOrder) {
  // Source, rate of the proxy, timecode and the other members not listed here are dropped. The
  // text comparison also fixes the order of those that are kept.
  EXPECT_EQ(compact(outside_film_settings(base()).value()),
            R"({"fps":23.976,"rate":{"num":24000,"den":1001},"frames":100,"voiceLufs":-16,)"
            R"("masterGainDb":0,"hasBed":true,"ai":[],"built":"x"})");
}

TEST(FilmSettings, ClockAndLevelChecks) {
  struct Case {
    std::string name;
    // An empty text stands for a film that is no object at all: the loop then passes an empty
    // array.
    std::string change;  // members replacing those of base()
    // No value means that the settings are accepted.
    std::optional<FilmFault> fault;
  };
  // Frames must be a whole number in the JSON itself, so 1000.0 is refused while 0 is fine. The
  // limits are inclusive: fps 240 passes and 240.5 does not, and voiceLufs may go from -30 to -8.
  // A rate of 2 / 5 matches fps 0.4 but is still refused, because it rounds to a nominal rate of
  // 0. A value of the wrong type counts as absent for fps and voiceLufs, but as bad for
  // masterGainDb and bedLufs.
  const std::vector<Case> cases = {
      {"not an object", "", FilmFault::NoFpsOrFrames},
      {"fps as text", R"({"fps": "25"})", FilmFault::NoFpsOrFrames},
      {"frames 1000.0", R"({"frames": 1000.0})", FilmFault::NoFpsOrFrames},
      {"frames negative", R"({"frames": -1})", FilmFault::NoFpsOrFrames},
      {"frames 0", R"({"frames": 0})", std::nullopt},
      {"fps 0", R"({"fps": 0, "rate": null})", FilmFault::NoVoiceLufs},
      {"fps 240", R"({"fps": 240, "rate": null})", std::nullopt},
      {"fps 240.5", R"({"fps": 240.5, "rate": null})", FilmFault::BadClockOrVoice},
      {"integer fps 24 without rate", R"({"fps": 24, "rate": null})", std::nullopt},
      {"rate of another fps", R"({"rate": {"num": 25, "den": 1}})", FilmFault::BadClockOrVoice},
      {"rate den 0", R"({"fps": 25, "rate": {"num": 25, "den": 0}})", FilmFault::BadClockOrVoice},
      {"rate nominal 0", R"({"fps": 0.4, "rate": {"num": 2, "den": 5}})", FilmFault::BadClockOrVoice},
      {"rate not an object", R"({"rate": 25})", FilmFault::BadClockOrVoice},
      {"rate above 240", R"({"fps": 250, "rate": {"num": 250, "den": 1}})", FilmFault::BadClockOrVoice},
      {"no voiceLufs", R"({"voiceLufs": null})", FilmFault::NoVoiceLufs},
      {"voiceLufs -30", R"({"voiceLufs": -30})", std::nullopt},
      {"voiceLufs -8", R"({"voiceLufs": -8})", std::nullopt},
      {"voiceLufs -7.9", R"({"voiceLufs": -7.9})", FilmFault::BadClockOrVoice},
      {"voiceLufs as text", R"({"voiceLufs": "-16"})", FilmFault::NoVoiceLufs},
      {"master gain as text", R"({"masterGainDb": "0"})", FilmFault::BadClockOrVoice},
      {"bed loudness as text", R"({"bedLufs": "loud"})", FilmFault::BadClockOrVoice},
      {"bed loudness finite", R"({"bedLufs": -23.5})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json film = c.change.empty() ? Json::array() : base();
    if (!c.change.empty()) {
      const Json change = parse(c.change);
      // A null in the change is stored as a null member and does not remove the key.
      for (const auto& [key, value] : change.items()) film[key] = value;
    }
    const auto kept = outside_film_settings(film);
    if (c.fault) {
      // This has to stop the case, since error() may only be read on a failed result.
      ASSERT_FALSE(kept);
      EXPECT_EQ(kept.error(), *c.fault);
    } else {
      EXPECT_TRUE(kept);
    }
  }
}

}  // namespace
}  // namespace dubdesk
