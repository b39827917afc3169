// SRT, WebVTT and ASS files into rows, and the markup rules they share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/subtitle_markup.hpp"
#include "script/subtitle_readers.hpp"

namespace dubdesk {
namespace {

// One table row for both reader tests: `text` goes in, and `rows` and `cleaned` must come out. The
// first row expected is the header, so a case with three rows holds two cues. A text that yields
// nothing expects {{}}, a single row without cells. `what` names the case in a failure message.
struct ReaderCase {
  const char* what;
  std::string text;
  ScriptRows rows;
  CleanedCounts cleaned;
};

// The checks are non-fatal, so a wrong tag count does not hide a wrong drawing or comment count.
// `what` is needed because a failure is reported at these lines, not at the caller's case.
void expect_counts(const CleanedCounts& got, const CleanedCounts& want, const char* what) {
  EXPECT_EQ(got.tags, want.tags) << what;
  EXPECT_EQ(got.drawings, want.drawings) << what;
  EXPECT_EQ(got.comments, want.comments) << what;
}

// The header depends on the content: Role is there only when some cue has a speaker, and the other
// cues then get an empty cell. A prefix such as "Bob:" counts as a speaker when it occurs twice,
// or once in capitals like "ANNA:"; "Note:" occurs once and stays text. In the voiced cue "Anna:
// one" the prefix does not count, which leaves one "Anna:" and so no role for it.
TEST(SrtVttReader, CuesBecomeRows) {
  // Expected counts are in the order tags, drawings, comments. The markup case gives 4 tags: the
  // opening and closing i, {\an8} and {\pos(10,10)}; its entities are decoded but not counted. A
  // dropped drawing counts once as a drawing, and its {\p1} and {\p0} add no tags. The voice case
  // holds six tags but expects 2, so the count is not simply the number of tags in the text.
  const std::vector<ReaderCase> cases = {
      {"SRT with counters, no speakers",
       "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,500\nWorld\n"
       "second line\n\n",
       {{"Start", "End", "Text"},
        {"00:00:01,000", "00:00:02,000", "Hello"},
        {"00:00:03,000", "00:00:04,500", "World second line"}},
       {}},
      {"cues without a blank line between them",
       "1\n00:00:01,000 --> 00:00:02,000\nHello\n2\n00:00:03,000 --> 00:00:04,000\nWorld",
       {{"Start", "End", "Text"},
        {"00:00:01,000", "00:00:02,000", "Hello"},
        {"00:00:03,000", "00:00:04,000", "World"}},
       {}},
      {"a line with a space is no identifier",
       "00:00:01,000 --> 00:00:02,000\nHello\nHello there\n00:00:03,000 --> 00:00:04,000\nWorld",
       {{"Start", "End", "Text"},
        {"00:00:01,000", "00:00:02,000", "Hello Hello there"},
        {"00:00:03,000", "00:00:04,000", "World"}},
       {}},
      {"WebVTT header, NOTE block and cue settings",
       "WEBVTT\n\nNOTE a comment\nmore\n\nintro-3\n00:01.000 --> 00:02.000 align:start "
       "position:10%\nHi\n",
       {{"Start", "End", "Text"}, {"00:01.000", "00:02.000", "Hi"}},
       {}},
      {"voice tags",
       "00:01.000 --> 00:02.000\n<v Anna>Hi</v>\n\n00:03.000 --> 00:04.000\n<v.loud Anna Lee>Hey"
       "\n\n00:05.000 --> 00:06.000\n<v>Plain\n\n00:07.000 --> 00:08.000\n<v Bob>One\n"
       "<v Carl>two\n",
       {{"Start", "End", "Role", "Text"},
        {"00:01.000", "00:02.000", "Anna", "Hi"},
        {"00:03.000", "00:04.000", "Anna Lee", "Hey"},
        {"00:05.000", "00:06.000", "", "Plain"},
        {"00:07.000", "00:08.000", "Bob", "One two"}},
       {2, 0, 0}},
      {"markup and entities",
       "00:01.000 --> 00:02.000\n<i>Hello</i> &amp; &lt;bye&gt;\n\n"
       "00:03.000 --> 00:04.000\n{\\an8}Top\n\n00:05.000 --> 00:06.000\n{\\pos(10,10)}Hello\n",
       {{"Start", "End", "Text"},
        {"00:01.000", "00:02.000", "Hello & <bye>"},
        {"00:03.000", "00:04.000", "Top"},
        {"00:05.000", "00:06.000", "Hello"}},
       {4, 0, 0}},
      {"drawings are dropped",
       "00:01.000 --> 00:02.000\n{\\p1}m 0 0 l 10 0 10 10{\\p0}\n\n"
       "00:03.000 --> 00:04.000\nm 0 0 l 10 0 10 10\n\n00:05.000 --> 00:06.000\nKept\n",
       {{"Start", "End", "Text"}, {"00:05.000", "00:06.000", "Kept"}},
       {0, 2, 0}},
      {"a timing line alone gives a cue without text",
       "00:01.000 --> 00:02.000\n00:03.000 --> 00:04.000\nText\n",
       {{"Start", "End", "Text"}, {"00:01.000", "00:02.000", ""},
        {"00:03.000", "00:04.000", "Text"}},
       {}},
      {"confirmed speakers become roles",
       "1\n00:01.000 --> 00:02.000\nANNA: Hi\n\n2\n00:03.000 --> 00:04.000\nBob: Yes\n\n"
       "3\n00:05.000 --> 00:06.000\nBob: No\n\n4\n00:07.000 --> 00:08.000\nNote: later\n",
       {{"Start", "End", "Role", "Text"},
        {"00:01.000", "00:02.000", "ANNA", "Hi"},
        {"00:03.000", "00:04.000", "Bob", "Yes"},
        {"00:05.000", "00:06.000", "Bob", "No"},
        {"00:07.000", "00:08.000", "", "Note: later"}},
       {}},
      {"a voiced cue's prefix is not counted",
       "00:01.000 --> 00:02.000\n<v X>Anna: one\n\n00:03.000 --> 00:04.000\nAnna: two\n",
       {{"Start", "End", "Role", "Text"},
        {"00:01.000", "00:02.000", "X", "Anna: one"},
        {"00:03.000", "00:04.000", "", "Anna: two"}},
       {}},
      {"no cues", "WEBVTT\n\njust text\n", {{}}, {}},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that the counts of one case cannot reach the next.
    CleanedCounts cleaned;
    // The Srt syntax is used for all these texts, even those with a WEBVTT header, NOTE block or
    // voice tags. The packed case with the counter "2" depends on it: read as WebVTT, that line
    // would join the text of the first cue.
    EXPECT_EQ(read_srt_vtt(c.text, SubtitleSyntax::Srt, cleaned), c.rows) << c.what;
    expect_counts(cleaned, c.cleaned, c.what);
  }
}

// Cues packed without blank lines, by the rules of each syntax: every timing line starts a
// cue; an SRT counter before it is left out, while WebVTT takes an identifier only from a
// block's first line. NUL characters never reach a cell.
TEST(SrtVttReader, TimingLinesStartCuesInEachSyntax) {
  // Unlike ReaderCase this one has a file name, since these cases go through import_script and the
  // extension tells the two syntaxes apart.
  struct Case {
    const char* what;
    std::string name;
    std::string text;
    ScriptRows rows;
  };
  // Each text is a single line without a space, directly above the next timing line. That is the
  // shape of an identifier, so a reader that dropped every such line would lose "Wait..." and
  // "No!".
  const std::string packed =
      "00:00:01,000 --> 00:00:02,000\nWait...\n00:00:03,000 --> 00:00:04,000\nNo!\n"
      "00:00:05,000 --> 00:00:06,000\nYes\n";
  // Shared by the first two cases, because both syntaxes must give the same rows for this body.
  const ScriptRows packed_rows = {{"Start", "End", "Text"},
                                  {"00:00:01,000", "00:00:02,000", "Wait..."},
                                  {"00:00:03,000", "00:00:04,000", "No!"},
                                  {"00:00:05,000", "00:00:06,000", "Yes"}};
  // "intro" is the first line of its block and directly above the timing line, so it is dropped as
  // an identifier. "scene-2" stands later in its block and is joined to "Hello". With "stray" and
  // "lines" above the timing line, neither reaches a row. The last case appends '\0' as single
  // characters, because a plain literal converted to std::string would end at the first NUL.
  const std::vector<Case> cases = {
      {"SRT: single-line texts without counters", "a.srt", packed, packed_rows},
      {"WebVTT: single-line texts", "a.vtt", "WEBVTT\n\n" + packed, packed_rows},
      {"SRT: counters before timing lines are left out", "a.srt",
       "1\n00:00:01,000 --> 00:00:02,000\nHello\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n",
       {{"Start", "End", "Text"},
        {"00:00:01,000", "00:00:02,000", "Hello"},
        {"00:00:03,000", "00:00:04,000", "World"}}},
      {"WebVTT: a line before a later timing line is text", "a.vtt",
       "WEBVTT\n\nintro\n00:01.000 --> 00:02.000\nHello\nscene-2\n00:03.000 --> 00:04.000\n"
       "World\n",
       {{"Start", "End", "Text"},
        {"00:01.000", "00:02.000", "Hello scene-2"},
        {"00:03.000", "00:04.000", "World"}}},
      {"WebVTT: lines before a timing line further down are no cue", "a.vtt",
       "WEBVTT\n\nstray\nlines\n00:01.000 --> 00:02.000\nHi\n",
       {{"Start", "End", "Text"}, {"00:01.000", "00:02.000", "Hi"}}},
      {"NUL characters are stripped", "a.vtt",
       std::string("WEBVTT\n\n00:01.000 --> 00:02.000\nHe") + '\0' + "llo" + '\0' + "\n",
       {{"Start", "End", "Text"}, {"00:01.000", "00:02.000", "Hello"}}},
  };
  for (const auto& c : cases) {
    // The encoding is forced so that detection plays no part. The NUL case has 40 bytes with zeros
    // at offsets 34 and 38, both even: 5 % of the input, which by the thresholds in
    // text_decoding_test.cpp would point to UTF-16BE.
    const auto preview = import_script(c.name, c.text, EncodingChoice::Utf8);
    // Fatal, because the next line dereferences the preview; the cases after a failed import are
    // then not run.
    ASSERT_TRUE(preview) << c.what << ": " << error_text(preview.error());
    EXPECT_EQ(preview->rows, c.rows) << c.what;
  }
}

// Rows come only from Dialogue lines that stand inside the events section and after its Format
// line. The section name matches in any case and with a trailing space, but [Events2] ends the
// section. Role and Style are columns only when some row fills them: the actor case declares
// Style, leaves it empty and gets no such column.
TEST(AssReader, DialogueLinesOfTheEventsSectionBecomeRows) {
  // Ten fields, so a Dialogue line is split at its first nine commas and the rest is the text.
  // That is how "Hi, there" keeps its comma. A line with fewer values, such as the one ending at
  // "Default", is skipped.
  const std::string format =
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  // The counts {1, 2, 2} of the long case add up as follows. The one tag is {\b1}, whose line has
  // no text left and gives no row. The drawings are one marked by {\p1} and one recognised by its
  // bare commands. The comments are those before and after the Format line; the one above [Events]
  // is not counted, and neither is the short Dialogue line.
  const std::vector<ReaderCase> cases = {
      {"sections, styles and script info",
       "[Script Info]\nTitle: x\nDialogue: 0,0:00:00.00,0:00:01.00,Default,Early,0,0,0,,No\n"
       "[V4+ Styles]\nStyle: Default,Arial\n[Events]\n" + format +
           "Dialogue: 0,0:00:01.00,0:00:03.50,Default,Anna,0,0,0,,Hi, there\\Nfriend\n",
       {{"Start", "End", "Role", "Text", "Style"},
        {"00:00:01,000", "00:00:03,500", "Anna", "Hi, there friend", "Default"}},
       {}},
      {"actor field when the name is empty",
       "[Events]\nFormat: Start, End, Style, Name, Actor, Text\n"
       "Dialogue: 0:00:01.00,0:00:02.00,,,Bob,Line\n",
       {{"Start", "End", "Role", "Text"}, {"00:00:01,000", "00:00:02,000", "Bob", "Line"}},
       {}},
      {"no role and no style columns",
       "[events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,{\\i1}Hi\\hyou\n",
       {{"Start", "End", "Text"}, {"00:00:01,000", "00:00:02,000", "Hi you"}},
       {1, 0, 0}},
      {"short lines skipped, comments counted only inside the section",
       "Comment: outside\n[Events] \nComment: before format\n" + format +
           "Dialogue: 0,0:00:01.00,0:00:02.00,Default\nComment: 0,x\n"
           "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\p1}m 0 0 l 100 0 100 100{\\p0}\n"
           "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,m 0 0 l 100 0 100 100\n"
           "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\b1}\n"
           "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Kept\n"
           "[Events2]\nDialogue: 0,0:00:07.00,0:00:08.00,Default,,0,0,0,,Outside\n",
       {{"Start", "End", "Text", "Style"}, {"00:00:05,000", "00:00:06,000", "Kept", "Default"}},
       {1, 2, 2}},
      {"dialogue before any format line", "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,x\n",
       {{}}, {}},
  };
  for (const auto& c : cases) {
    CleanedCounts cleaned;
    EXPECT_EQ(read_ass(c.text, cleaned), c.rows) << c.what;
    expect_counts(cleaned, c.cleaned, c.what);
  }
}

TEST(AssReader, TimesFieldsAndFormat) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Hours are padded to two digits but not cut, so 100 stays 100. The fraction becomes exactly
  // three digits: ".5" is filled up to ",500" and ".12345" is cut to ",123", while a missing one
  // gives ",000". Text that is not hours, minutes and seconds, such as "1:02.5", comes back
  // unchanged.
  const std::vector<Case> times = {
      {"0:00:05.5", "00:00:05,500"},   {"1:02:03.04", "01:02:03,040"},
      {"0:00:01", "00:00:01,000"},     {"1:02.5", "1:02.5"},
      {"", ""},                        {"a:b:c:d", "a:b:c:d"},
      {"100:00:00.00", "100:00:00,000"}, {"0:00:01.12345", "00:00:01,123"},
  };
  for (const auto& c : times) EXPECT_EQ(ass_time_text(c.in), c.out) << c.in;

  // Names are trimmed and lower-cased so that lookups need only one spelling. The empty name
  // between two commas is kept, since dropping it would shift every later field against the values
  // of a Dialogue line.
  EXPECT_EQ(ass_format_fields(" Start ,END,,Text"),
            (std::vector<std::string>{"start", "end", "", "text"}));
  // Empty input is one empty name, not an empty list.
  EXPECT_EQ(ass_format_fields(""), (std::vector<std::string>{""}));
  // "name" is listed twice on purpose: the lookup must return the value at its first position.
  const std::vector<std::string> fields = {"start", "name", "name"};
  EXPECT_EQ(ass_field(fields, {"1", "first", "second"}, "name"), "first");
  // A line with fewer values than fields gives an empty string instead of an index past the end;
  // an unknown field name gives the same.
  EXPECT_EQ(ass_field(fields, {"1"}, "name"), "");
  EXPECT_EQ(ass_field(fields, {"1", "x"}, "style"), "");
}

TEST(SubtitleMarkup, SpansEntitiesAndDrawings) {
  struct StripCase {
    std::string in;
    std::string out;
    std::uint64_t tags;
  };
  // An unclosed "<" stays as text, while an unclosed "{" removes everything to the end and counts
  // as one tag. A digit after "<" starts a tag only in a timestamp, so "x<5 and y>3" survives
  // although a ">" follows. In "a <<i>b" the first "<" is kept and only the inner tag goes.
  // Entities are decoded once, which turns "&amp;lt;" into "&lt;" and no further.
  const std::vector<StripCase> strips = {
      {"<i>Hello</i> &amp; &lt;bye&gt;", "Hello & <bye>", 2},
      {"a <b unclosed", "a <b unclosed", 0},
      {"I <3 you so much.", "I <3 you so much.", 0},
      {"If x < 5 then run.", "If x < 5 then run.", 0},
      {"x<5 and y>3", "x<5 and y>3", 0},
      {"a <<i>b", "a <b", 1},
      {"<font color=\"red\">Red</font> <c.loud>up</c>", "Red up", 4},
      {"<00:00:01.500>Now <00:02.000>then", "Now then", 2},
      {"{open", "", 1},
      {"{x<y}z>w", "z>w", 1},         // nothing nests
      {"lone > and }", "lone > and }", 0},
      {"&amp;lt;", "&lt;", 0},        // no rescan of what was inserted
      {"a&nbsp;b &unknown;", "a b &unknown;", 0},
  };
  for (const auto& c : strips) {
    std::uint64_t tags = 0;
    EXPECT_EQ(strip_markup(c.in, tags), c.out) << c.in;
    EXPECT_EQ(tags, c.tags) << c.in;
  }

  // Shared by the two predicates below, which each take a text and answer yes or no.
  struct FlagCase {
    std::string text;
    bool expected;
  };
  // A drawing is switched on by \p with a digit other than 0, with or without braces. "\pos" has
  // no digit there, and "end\p" stops right after the letter. The last case needs the search to go
  // on past \p0 to find \p2.
  const std::vector<FlagCase> tags = {
      {"{\\p1}", true}, {"x\\p9", true}, {"{\\p0}", false}, {"{\\pos(1,2)}", false},
      {"end\\p", false}, {"\\p0\\p2", true},
  };
  for (const auto& c : tags) EXPECT_EQ(has_drawing_tag(c.text), c.expected) << c.text;

  // The text must open with a lone "m" in either case and two numbers; after that, only command
  // letters and numbers may follow. Signs, exponents, inf and NaN are numbers, "." and "1e" are
  // not. How many numbers a later command has is not checked: "b" with three passes. "l 0 0 1"
  // fails even though it holds nothing but a command letter and numbers.
  const std::vector<FlagCase> drawings = {
      {"m 0 0 l 100 0 100 100 0 100", true},
      {"M -1.5 +2e3 b 3 inf NaN", true},
      {"m 1 2", true},
      {"m 1", false},
      {"Mom 1 2", false},
      {"m 1 2 x", false},
      {"m 1 . 2", false},
      {"m 1e 2", false},
      {"l 0 0 1", false},
  };
  for (const auto& c : drawings) EXPECT_EQ(is_drawing_commands(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace dubdesk
