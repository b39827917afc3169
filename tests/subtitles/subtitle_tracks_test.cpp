// Planning the subtitle outputs, copying the script files beside a film, and the index
// that lists what a run left behind.
#include "subtitles/subtitle_tracks.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Builds a listed stream without a title. The index counts all subtitle streams of the film,
// bitmap ones included, so it may have gaps.
ProbeSubtitle stream(std::size_t index, std::string codec, std::optional<std::string> language = {}) {
  return ProbeSubtitle{index, std::move(codec), std::move(language), std::nullopt};
}

// Each row plans jobs from a list of streams and compares the names and the ffmpeg maps of
// selected jobs, while the count covers the whole plan.
TEST(SubtitleTracks, PlansJobsFromTheListedStreams) {
  std::vector<ProbeSubtitle> forty;
  for (std::size_t i = 0; i < 40; ++i) forty.push_back(stream(i, "subrip"));
  struct Case {
    std::string name;
    std::vector<ProbeSubtitle> streams;
    std::optional<std::size_t> chosen;
    // A list shorter than the plan stands for its first jobs and its very last one; the maps
    // follow the same selection.
    std::vector<std::string> files;  // first few, and the last
    std::size_t count;
    std::vector<std::string> maps;   // of the same jobs
  };
  // A name carries the stream index plus one, then the language if known, then the extension:
  // index 3 in French ass gives track-4.fre.ass and map 0:s:3. The number follows the index and
  // not the place in the list, so a skipped stream leaves a gap. ssa is written as ass, and the
  // other text codecs here as srt. Only 32 streams are planned, but a chosen one beyond them is
  // added at the end: index 36 becomes job 33 and keeps its name track-37.srt.
  const std::vector<Case> cases = {
      {"named by number, language and kind",
       {stream(0, "subrip", "eng"), stream(2, "ssa"), stream(3, "ass", "fre"), stream(4, "webvtt"),
        stream(5, "mov_text"), stream(6, "text"), stream(7, "srt")},
       std::nullopt,
       {"track-1.eng.srt", "track-3.ass", "track-4.fre.ass", "track-5.srt", "track-6.srt",
        "track-7.srt", "track-8.srt"},
       7,
       {"0:s:0", "0:s:2", "0:s:3", "0:s:4", "0:s:5", "0:s:6", "0:s:7"}},
      {"after a bitmap stream", {stream(1, "subrip")}, std::nullopt, {"track-2.srt"}, 1, {"0:s:1"}},
      {"same language twice", {stream(0, "subrip", "eng"), stream(1, "subrip", "eng")}, std::nullopt,
       {"track-1.eng.srt", "track-2.eng.srt"}, 2, {"0:s:0", "0:s:1"}},
      {"the first 32 of 40", forty, std::nullopt, {"track-1.srt", "track-32.srt"}, 32,
       {"0:s:0", "0:s:31"}},
      {"a chosen 37th is planned as the 33rd", forty, 36, {"track-1.srt", "track-37.srt"}, 33,
       {"0:s:0", "0:s:36"}},
      {"a chosen stream within the first 32 adds nothing", forty, 3, {"track-1.srt", "track-32.srt"},
       32, {"0:s:0", "0:s:31"}},
  };
  const fs::path folder = "/x/subtitles";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jobs = plan_subtitle_jobs(c.streams, c.chosen, folder);
    ASSERT_EQ(jobs.size(), c.count);
    std::vector<std::string> files, maps;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      // Picks the jobs that the row lists. With two names and 32 jobs, i = 0 passes the first test
      // and i = 31 the second; with seven names and seven jobs, all pass.
      if (i + 1 < c.files.size() || i + 1 == jobs.size()) {
        files.push_back(jobs[i].track.name);
        maps.push_back(jobs[i].map);
        EXPECT_EQ(jobs[i].output, folder / jobs[i].track.name);
        // The extension is held without its dot, so the last three letters of the name must equal
        // it.
        EXPECT_EQ(jobs[i].extension, jobs[i].track.name.substr(jobs[i].track.name.size() - 3));
        // The flag is false for a track taken out of the film and true for one copied from a file
        // beside it.
        EXPECT_FALSE(jobs[i].track.file);
      }
    }
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(maps, c.maps);
  }
  // The label keeps the codec as it was listed, ssa, although the output is converted to ass. The
  // title passes through to the track.
  const auto jobs = plan_subtitle_jobs({ProbeSubtitle{2, "ssa", "rus", "Signs"}}, std::nullopt, folder);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].track, (Track{"track-3.rus.ass", "ssa", "rus", "Signs", false}));
  // The offset is an output option for ffmpeg, so it must stand before the output path that it
  // applies to.
  EXPECT_EQ(subtitle_output_args(jobs, "-0.500000"),
            (Args{"-map", "0:s:2", "-c:s", "ass", "-output_ts_offset", "-0.500000",
                  "/x/subtitles/track-3.rus.ass"}));
}

// The offset is the container's start minus the picture's start, as text with six decimals: 1.4 -
// 1.0 gives 0.400000.
TEST(SubtitleTracks, OffsetTimesTracksFromThePicture) {
  struct Case {
    double start, video_start;
    std::string text;
  };
  // The text is compared exactly, so the sign of zero counts. Equal starts must give -0.000000,
  // whereas a plain 0.0 - 0.0 would print without the minus. A difference of 0.0000004 is lost in
  // rounding and leaves the same text.
  for (const Case& c : std::vector<Case>{{0.0, 0.0, "-0.000000"}, {0.0, 0.5, "-0.500000"},
                                         {1.4, 1.0, "0.400000"}, {0.0, 0.0000004, "-0.000000"}}) {
    Probe probe;
    probe.start = c.start;
    probe.video_start = c.video_start;
    EXPECT_EQ(subtitle_offset_text(probe), c.text);
  }
}

// Runs every kind of script through one call, because the names given to earlier copies decide
// those of later ones.
TEST(SubtitleTracks, CopiesScriptsBesideTheFilmUnderFreeNames) {
  const TempFolder temp;
  const fs::path target = temp / "subtitles";
  fs::create_directories(target);
  // Differs only in case from the planned track name passed to the copy below, so it has to take
  // another name although no such file exists in the target yet.
  temp.write(temp / "beside" / "TRACK-1.ENG.SRT", "one");
  temp.write(temp / "beside" / "Film.srt", "two");
  temp.write(temp / "beside" / "film.SRT", "three");  // clashes with the copy before it
  fs::create_directories(temp / "beside" / "folder.srt");
  {
    // Each temporary stream creates an empty file and closes it at once; resize_file needs the
    // file to exist.
    std::ofstream(temp / "beside" / "big.srt");
    std::ofstream(temp / "beside" / "limit.srt");
  }
  // The limit is 16 MiB inclusive: 16777216 bytes are copied, and one byte more is skipped.
  fs::resize_file(temp / "beside" / "big.srt", 16u * 1024 * 1024 + 1);
  fs::resize_file(temp / "beside" / "limit.srt", 16u * 1024 * 1024);
  const std::vector<fs::path> scripts = {
      temp / "beside" / "TRACK-1.ENG.SRT", temp / "beside" / "Film.srt", temp / "beside" / "film.SRT",
      temp / "beside" / "folder.srt",      temp / "beside" / "big.srt",  temp / "beside" / "limit.srt",
      temp / "beside" / "missing.srt"};
  // The third argument holds the names already taken by the film's own tracks. Scripts that can't
  // be copied are left out of the result and don't stop the others.
  const auto copied = copy_sidecar_scripts(scripts, target, {"track-1.eng.srt"});
  // The label keeps the original name while the stored name gains a prefix on a clash. Both
  // clashing files get file-1-, so the number starts afresh for each name instead of counting
  // through the run.
  const std::vector<Track> expected = {
      {"file-1-TRACK-1.ENG.SRT", "TRACK-1.ENG.SRT", std::nullopt, std::nullopt, true},
      {"Film.srt", "Film.srt", std::nullopt, std::nullopt, true},
      {"file-1-film.SRT", "film.SRT", std::nullopt, std::nullopt, true},
      {"limit.srt", "limit.srt", std::nullopt, std::nullopt, true},
  };
  EXPECT_EQ(copied, expected);
  // The content shows that the third script went into its own file and did not overwrite Film.srt.
  std::ifstream in(target / "file-1-film.SRT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "three");
  EXPECT_FALSE(fs::exists(target / "big.srt"));
  EXPECT_FALSE(fs::exists(target / "folder.srt"));
}

// Three jobs are planned, but the run leaves text for the first, an empty file for the second and
// nothing for the third. Only the first may reach the index, followed by the copied script.
TEST(SubtitleTracks, WritesTheIndexOfWhatTheRunLeft) {
  const TempFolder temp;
  const fs::path project = temp / "p";
  const fs::path folder = project / "subtitles";
  auto jobs = plan_subtitle_jobs({stream(0, "subrip", "eng"), stream(1, "ass"), stream(2, "subrip")},
                                 std::nullopt, folder);
  temp.write(jobs[0].output, "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
  temp.write(jobs[1].output, "");  // written empty: gone and unlisted
  const std::vector<Track> copied = {{"Film.srt", "Film.srt", std::nullopt, std::nullopt, true}};
  const auto written = write_subtitle_index(folder, jobs, copied);
  ASSERT_TRUE(written) << error_text(written.error());
  const std::vector<Track> expected = {jobs[0].track, copied[0]};
  EXPECT_EQ(*written, expected);
  EXPECT_FALSE(fs::exists(jobs[1].output));
  std::ifstream in(folder / "index.json");
  // The file is compared byte for byte: two-space indents, null for an absent language or title,
  // and a newline at the end.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "{\n  \"tracks\": [\n    {\n      \"name\": \"track-1.eng.srt\",\n      \"label\": "
            "\"subrip\",\n      \"language\": \"eng\",\n      \"title\": null,\n      \"file\": "
            "false\n    },\n    {\n      \"name\": \"Film.srt\",\n      \"label\": \"Film.srt\",\n"
            "      \"language\": null,\n      \"title\": null,\n      \"file\": true\n    }\n  ]\n}\n");
  // Reading takes the project folder, while writing took the subtitles folder inside it. The
  // result has two layers, so the check asks first for success and then for an index being
  // present.
  const auto read = read_subtitle_index(project);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, expected);
}

// Three outcomes are kept apart: no index at all, a list that may be empty, and a corrupt file
// reported as an error.
TEST(SubtitleTracks, ReadsIndexesAndRefusesDamagedOnes) {
  const TempFolder temp;
  const Track good{"a.srt", "subrip", "eng", std::nullopt, false};
  const Track other{"b.ass", "B.ass", std::nullopt, std::nullopt, true};
  struct Case {
    std::string name;
    std::optional<std::string> text;  // none: no index.json
    // None means that there is no index, which differs from an empty vector, the answer for an
    // index listing no tracks.
    std::optional<std::vector<Track>> tracks;
    bool corrupt = false;
  };
  // An entry whose name could lead out of the folder, or that names the index itself, is dropped
  // and its neighbours stay. Unknown keys are ignored, and a missing language or title reads as
  // none. Arrays may replace objects if all five values stand in field order. A missing file flag,
  // a repeated key, a wrong type or text after the end makes the whole index corrupt.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, std::nullopt},
      {"empty list", R"({"tracks": []})", std::vector<Track>{}},
      {"unsafe names dropped",
       R"({"tracks": [{"name": "../x.srt", "label": "l", "file": false},
           {"name": "a.srt", "label": "subrip", "language": "eng", "file": false, "extra": 1},
           {"name": "a\\b.srt", "label": "l", "file": false},
           {"name": ".", "label": "l", "file": false},
           {"name": "index.json", "label": "l", "file": true},
           {"name": "b.ass", "label": "B.ass", "title": null, "file": true}], "v": 2})",
       std::vector<Track>{good, other}},
      {"array forms", R"([[["a.srt", "subrip", "eng", null, false]]])", std::vector<Track>{good}},
      {"no file key", R"({"tracks": [{"name": "a.srt", "label": "subrip"}]})", std::nullopt, true},
      {"a repeated key", R"({"tracks": [{"name": "a.srt", "name": "b.srt", "label": "l", "file": true}]})",
       std::nullopt, true},
      {"a second tracks", R"({"tracks": [], "tracks": []})", std::nullopt, true},
      {"file as text", R"({"tracks": [{"name": "a.srt", "label": "l", "file": "yes"}]})",
       std::nullopt, true},
      {"four elements", R"([[["a.srt", "subrip", null, false]]])", std::nullopt, true},
      {"trailing text", R"({"tracks": []} x)", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path project = temp / "p";
    // Every row starts from a fresh project, so an index left by the row before can't answer for
    // this one.
    fs::remove_all(project);
    fs::create_directories(project / "subtitles");
    if (c.text) temp.write(project / "subtitles" / "index.json", *c.text);
    const auto read = read_subtitle_index(project);
    if (c.corrupt) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().code, ErrorCode::FileCorrupt);
      // The error names the bare file, without its folder, and carries the parser's account under
      // detail, whose wording is left open.
      EXPECT_EQ(read.error().params["file"], "index.json");
      EXPECT_TRUE(read.error().params.contains("detail"));
      continue;
    }
    ASSERT_TRUE(read) << error_text(read.error());
    EXPECT_EQ(*read, c.tracks);
  }
}

}  // namespace
}  // namespace dubdesk
