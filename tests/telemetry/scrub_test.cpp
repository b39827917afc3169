/*
 * Pins down which parts of a text scrub replaces with placeholders such as <dir> and <email>, and
 * which it leaves alone, by comparing whole strings. home_paths_from comes first in that path: it
 * turns the raw home settings into the spellings that scrub folds to "~". The helpers scrub_lines
 * and cut_chars are checked for their limits. The last test looks at running time instead of at
 * the redacted text.
 */
#include "telemetry/scrub.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dubdesk {
namespace {

struct ScrubCase {
  const char* text;
  // The complete expected output, so words that must survive are checked as strictly as those that
  // must go.
  const char* scrubbed;
};

class ScrubExamples : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubExamples, GivesTheRedactedText) {
  // Every row runs with the same Linux and Windows homes. Matching ignores case and separator
  // style: the first row's "c:/users/editor" folds although the setting reads "C:\Users\Editor".
  const auto homes = home_paths_from("/home/editor", "C:\\Users\\Editor");
  EXPECT_EQ(scrub(homes, GetParam().text), GetParam().scrubbed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScrubExamples,
    ::testing::Values(
        // The home folder folds to "~"; the file name reaches over its blank-separated words.
        ScrubCase{"Error in c:/users/editor/Documents/My Film/take 3.wav",
                  "Error in ~/<dir>/<dir>/<dir> <audio>.wav"},
        ScrubCase{"see /home/guest/x.mp4", "see ~/<video>.mp4"},
        ScrubCase{"mail ann.lee+x@mail.example.org now", "mail <email> now"},
        ScrubCase{"from https://cdn.example.com/a/b.json", "from https://cdn.example.com/<dir>/<file>.json"},
        ScrubCase{"C:\\Program Files\\Thing\\thing.exe", "C:\\Program Files\\<dir>\\<file>.exe"},
        ScrubCase{"D:\\Films\\Case 12\\takes\\1-3.wav", "D:\\<dir>\\<project>\\takes\\<audio>.wav"},
        ScrubCase{"at /work/src/telemetry/scrub.cpp:12:5", "at /work/src/telemetry/scrub.cpp:12:5"},
        ScrubCase{"at /work/src/telemetry/take.wav:12:5", "at /<dir>/src/<dir>/<audio>.wav:12:5"},
        ScrubCase{"/data/notes.txt.", "/<dir>/<file>.txt."},
        ScrubCase{"/x/file.tar.gz", "/<dir>/<file>.gz"},
        ScrubCase{"/x/.hidden", "/<dir>/<dir>"},
        ScrubCase{"/x/archive.backup1", "/<dir>/<dir>"},
        ScrubCase{"see src/x/y.wav", "see src/x/<audio>.wav"},
        ScrubCase{"log <file>.txt:12", "log <file>.txt:12"},
        // A file name of several words keeps none of them.
        ScrubCase{"open /home/editor/Documents/Client Acme Contract.docx",
                  "open ~/<dir>/<dir> <dir> <file>.docx"},
        ScrubCase{"open C:\\Users\\Editor\\Documents\\Client Acme Contract.docx failed",
                  "open ~\\<dir>\\<dir> <dir> <file>.docx failed"},
        // Linux: another user's home, the project tree, and the media server's address with
        // its per-run secret.
        ScrubCase{"/home/maria/Films/Case 12/takes/1-3.wav", "~/<dir>/<project>/takes/<audio>.wav"},
        ScrubCase{"GET http://127.0.0.1:41234/9f86d081884c7d659a2feaa0c55ad015/p1/picture.mp4 404",
                  "GET http://127.0.0.1:41234/<dir>/<dir>/<video>.mp4 404"},
        ScrubCase{"\"/tmp/x y/z.flac\"", "\"/tmp/<dir>/<audio>.flac\""},
        ScrubCase{"nothing to hide", "nothing to hide"}));

TEST(HomePaths, KeepsEachSpellingOnceLongestFirst) {
  // Outer blanks and the trailing separator are dropped first, then each path is listed with both
  // separators. The 11-byte Windows spellings therefore precede the 8-byte Linux ones, although
  // the same order would also come from the arguments.
  EXPECT_EQ(home_paths_from(" C:\\Users\\Ed\\ ", "/home/ed/"),
            (std::vector<std::string>{"C:\\Users\\Ed", "C:/Users/Ed", "/home/ed", "\\home\\ed"}));
  // A home as short as "/ab" gives no spelling at all, and an absent second home is accepted.
  EXPECT_TRUE(home_paths_from("/ab", std::nullopt).empty());
}

TEST(ScrubLines, TakesTheFirstNonEmptyLinesTrimmed) {
  // The empty line does not use up the limit of one, so "a" is still found behind it.
  EXPECT_EQ(scrub_lines({"", "  a  ", "b"}, {}, 1), std::vector<std::string>{"a"});
  const auto long_line = std::string(600, 'x');
  EXPECT_EQ(scrub_lines({long_line}, {}, 5).front().size(), 500u);
}

TEST(CutChars, CountsCharactersNotBytes) {
  // In UTF-8 each of these letters takes two bytes, so a cut by bytes would return only the first
  // letter.
  EXPECT_EQ(cut_chars("äöü", 2), "äö");
  EXPECT_EQ(cut_chars("ab", 5), "ab");
}

// Inputs that make backtracking matchers or rescanning loops quadratic. A quadratic
// redaction takes hours on a megabyte; the suite's time-out bounds the whole binary.
TEST(Scrub, AdversarialTextsOfAMegabyteFinish) {
  const std::vector<std::string> units = {"/a ", "a@", "a@b.", "C:/users/", "x.wa", "/home/",
                                          "~/", "a.b.c.", "://"};
  for (const auto& unit : units) {
    std::string text;
    while (text.size() < (1u << 20)) text += unit;
    // Finishing is the real check here; the expectation below only rules out an empty result.
    const std::string scrubbed = scrub({"/home/editor"}, text);
    EXPECT_FALSE(scrubbed.empty()) << unit;
  }
}

}  // namespace
}  // namespace dubdesk
