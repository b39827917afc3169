// The automation job's translation stage over draft lines, with crafted translators in a
// models folder: what is translated, what is refused, progress, and when nothing runs.
#include "auto/translate/translate_stage.hpp"

#include <gtest/gtest.h>

#include "native/translator_files.hpp"

namespace dubdesk {
namespace {

using testing::TranslatorFiles;

// Each test writes a crafted translator into a folder, passes draft lines to translate_draft_lines
// and compares them with what went in, since the stage edits them in place. This function turns a
// list of pieces into the successor map that makes the model say them: decoding begins at id 0,
// each piece leads to the next and the last leads to the end token 1. The result tells three
// outcomes apart: an error, false when there was nothing to do, and true when the stage ran, even
// if no line changed.
std::map<std::uint32_t, std::uint32_t> chain(const std::vector<std::string>& pieces) {
  const Json tokenizer = testing::crafted_tokenizer();
  std::map<std::uint32_t, std::uint32_t> next;
  std::uint32_t from = 0;
  for (const std::string& piece : pieces) {
    next[from] = testing::piece_id(tokenizer, piece);
    // Moves on to the id just stored. A piece used twice would have its first successor
    // overwritten, so the pieces must differ.
    from = next[from];
  }
  next[from] = 1;
  return next;
}

void write_translator(TranslatorFiles& files, const std::map<std::uint32_t, std::uint32_t>& next) {
  files.write(testing::successor_t5(testing::successor_config(), next), testing::successor_config(),
              testing::crafted_tokenizer());
}

DraftLine line(std::string text, std::vector<LineFlag> flags = {}) {
  DraftLine l;
  l.text = std::move(text);
  l.flags = std::move(flags);
  return l;
}

// Records each report in order. The sink keeps a pointer to this object, so the object must stay
// in place while the stage runs; the stage name is copied into a string because a view may not
// outlive the call.
struct Progress {
  std::vector<std::pair<std::string, double>> reports;
  ProgressSink sink() {
    return [this](std::string_view stage, double fraction) { reports.emplace_back(stage, fraction); };
  }
};

const std::vector<std::string> kWord = {"\u2581п", "р", "и", "в", "і", "т"};

TEST(TranslateStage, LinesNotInUkrainianAreTranslatedWithTheirSourceKept) {
  TranslatorFiles files;
  write_translator(files, chain(kWord));
  // One line for each kind of input: English, Ukrainian, digits only and empty. Only the second
  // passes as Ukrainian already; the last two have no letters to judge by and are translated.
  std::vector<DraftLine> lines = {line("Good morning."), line("Привіт, як справи?"), line("12, 13."), line("")};
  Progress progress;
  JobCounter counter;
  auto ran = translate_draft_lines(true, "en", lines, files.folder.path(), counter.begin(), progress.sink());
  ASSERT_TRUE(ran) << ran.error().params.dump();
  EXPECT_TRUE(*ran);
  EXPECT_EQ(lines[0].text, "привіт");
  EXPECT_EQ(lines[0].source, "Good morning.");
  EXPECT_EQ(lines[1].text, "Привіт, як справи?");
  EXPECT_EQ(lines[1].source, std::nullopt);
  EXPECT_EQ(lines[2].text, "привіт");
  EXPECT_EQ(lines[2].source, "12, 13.");
  EXPECT_EQ(lines[3].text, "привіт");
  // An empty source is still a source: it marks the line as translated, unlike the nullopt of the
  // skipped line.
  EXPECT_EQ(lines[3].source, "");
  // At the start and after every line, skipped ones too, up to the end of the run.
  ASSERT_EQ(progress.reports.size(), 5u);
  for (std::size_t i = 0; i < progress.reports.size(); ++i) {
    EXPECT_EQ(progress.reports[i].first, "translate");
    // The first report has no predecessor. From there each must be strictly larger, so a skipped
    // line moves the progress on too.
    if (i > 0) {
      EXPECT_GT(progress.reports[i].second, progress.reports[i - 1].second);
    }
  }
  EXPECT_DOUBLE_EQ(progress.reports.back().second, 1.0);
}

TEST(TranslateStage, ARussianOrEmptyTranslationIsRefusedWithLowOnce) {
  const std::vector<std::pair<const char*, std::map<std::uint32_t, std::uint32_t>>> models = {
      {"Russian", chain({"\u2581о", "б", "ъ", "е", "к", "т"})},
      {"empty", {{0, 1}}},
  };
  for (const auto& [name, next] : models) {
    TranslatorFiles files;
    write_translator(files, next);
    // This line already carries Low and a source from earlier. The refusal must neither add a
    // second Low nor touch that source, while the plain line beside it gains the flag.
    DraftLine sourced = line("Good night.", {LineFlag::Music, LineFlag::Low});
    sourced.source = "earlier";
    std::vector<DraftLine> lines = {line("Good morning."), sourced};
    const std::vector<DraftLine> before = lines;
    Progress progress;
    JobCounter counter;
    auto ran = translate_draft_lines(true, "spoken", lines, files.folder.path(), counter.begin(), progress.sink());
    ASSERT_TRUE(ran) << name;
    // A refused translation isn't a failure of the stage, which still reports that it ran.
    EXPECT_TRUE(*ran);
    EXPECT_EQ(lines[0].text, before[0].text) << name;
    EXPECT_EQ(lines[0].source, std::nullopt) << name;
    EXPECT_EQ(lines[0].flags, std::vector<LineFlag>{LineFlag::Low}) << name;
    EXPECT_EQ(lines[1].text, before[1].text) << name;
    EXPECT_EQ(lines[1].source, "earlier") << name;
    EXPECT_EQ(lines[1].flags, (std::vector<LineFlag>{LineFlag::Music, LineFlag::Low})) << name;
  }
}

TEST(TranslateStage, WithoutTheOptionInUkrainianOrWithoutLinesNothingLoads) {
  testing::TempFolder empty;  // no model files: a load would fail
  struct Case {
    bool translate;
    const char* language;
    std::vector<DraftLine> lines;
  };
  // Each case breaks just one condition and keeps the other two, so each is shown to be enough to
  // stop the stage.
  const std::vector<Case> cases = {
      {false, "en", {line("Good morning.")}},
      {true, "uk", {line("Good morning.")}},
      {true, "en", {}},
  };
  for (const Case& c : cases) {
    std::vector<DraftLine> lines = c.lines;
    Progress progress;
    JobCounter counter;
    auto ran = translate_draft_lines(c.translate, c.language, lines, empty.path(), counter.begin(), progress.sink());
    ASSERT_TRUE(ran) << c.language;
    // False rather than an error: the folder has no model files, so an attempt to load would have
    // failed the assertion above.
    EXPECT_FALSE(*ran);
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(progress.reports.empty());
  }
}

TEST(TranslateStage, AllUkrainianLinesStillLoadTheModelAndRun) {
  TranslatorFiles files;
  write_translator(files, chain(kWord));
  std::vector<DraftLine> lines = {line("Привіт, як справи?"), line("Дякую тобі.")};
  const std::vector<DraftLine> before = lines;
  Progress progress;
  JobCounter counter;
  auto ran = translate_draft_lines(true, "en", lines, files.folder.path(), counter.begin(), progress.sink());
  ASSERT_TRUE(ran);
  // True says that the stage ran, not that it changed a line.
  EXPECT_TRUE(*ran);
  EXPECT_EQ(lines, before);
  ASSERT_FALSE(progress.reports.empty());
  EXPECT_DOUBLE_EQ(progress.reports.back().second, 1.0);
  // The model is loaded even so: without it the stage fails.
  std::filesystem::remove(files.weights);
  EXPECT_FALSE(translate_draft_lines(true, "en", lines, files.folder.path(), counter.begin(), progress.sink()));
}

TEST(TranslateStage, ABrokenModelOrACancelFailsTheStageWithTheLinesAsTheyWere) {
  TranslatorFiles files;
  write_translator(files, chain(kWord));
  std::vector<DraftLine> lines = {line("Good morning."), line("Good night.")};
  const std::vector<DraftLine> before = lines;
  JobCounter counter;
  Progress progress;

  // Cancelled while the files are still good, so the error can only come from the ticket. The
  // configuration is broken after this check.
  const JobTicket stale = counter.begin();
  counter.cancel();
  auto cancelled = translate_draft_lines(true, "en", lines, files.folder.path(), stale, progress.sink());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), error_cancelled());
  EXPECT_EQ(lines, before);

  Json broken = testing::successor_config();
  broken.erase("eos_token_id");
  files.folder.write(files.config, broken.dump());
  // A new ticket rules out cancellation as the cause, and the weights and tokenizer are unchanged,
  // which leaves the missing key.
  auto failed = translate_draft_lines(true, "en", lines, files.folder.path(), counter.begin(), progress.sink());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::AutoTranslate);
  // A missing detail reads as empty text, where the search finds nothing and the check fails.
  EXPECT_NE(failed.error().params.value("detail", "").find("eos_token_id"), std::string::npos);
  EXPECT_EQ(lines, before);
}

}  // namespace
}  // namespace dubdesk
