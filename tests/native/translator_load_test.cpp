// Loading the translator from its three files: the order configuration, weights, tokenizer,
// and every fault of the weights named before anything runs.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

#include "auto/translate/translate_line.hpp"
#include "auto/translate/translator.hpp"
#include "native/translator_files.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

using testing::FixtureModel;
using testing::TranslatorFiles;

// Counts the openings of a file while it lives.
class OpenWatch {
 public:
  // Non-blocking, so that opens() ends when no events are left instead of waiting for another.
  // Openings are counted from here on: build the watch after the fixture has written the file, or
  // the writing itself would count. The file must exist already, since a watch on an absent path
  // fails.
  explicit OpenWatch(const std::filesystem::path& file) : fd_(inotify_init1(IN_NONBLOCK)) {
    EXPECT_GE(inotify_add_watch(fd_, file.c_str(), IN_OPEN), 0) << file;
  }
  ~OpenWatch() { close(fd_); }
  // Reads the queued events away, so a second call counts the openings since the first one.
  int opens() const {
    // The events are read in place from this buffer, so it needs their alignment.
    alignas(inotify_event) char buffer[4096];
    int count = 0;
    // With the queue empty the read returns -1 and the loop ends; one read may bring several
    // events.
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      // A record is the fixed header plus len bytes of name, so the step to the next one has to
      // add both.
      for (char* at = buffer; at < buffer + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
        ++count;
      }
    }
    return count;
  }

 private:
  int fd_;
};

// An error without a detail gives empty text, so the tests fail on a comparison rather than on an
// exception.
std::string detail(const AppError& error) { return error.params.value("detail", ""); }

// Works on its own copy, so one base model serves several cases. A name that matches no tensor
// gives the model back whole, and a case built on it would have no missing tensor to report.
FixtureModel without(FixtureModel model, const std::string& name) {
  std::erase_if(model, [&](const testing::FixtureTensor& t) { return t.name == name; });
  return model;
}

TEST(TranslatorLoad, AMissingConfigurationIsReportedWithoutOpeningTheWeights) {
  TranslatorFiles files;
  // A complete, matching set is written first, so the removed configuration is its one fault.
  files.write(testing::successor_t5(testing::successor_config(), {}), testing::successor_config(),
              testing::crafted_tokenizer());
  std::filesystem::remove(files.config);
  OpenWatch watch(files.weights);
  auto loaded = load_translator(files.weights, files.tokenizer, files.config);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code, ErrorCode::AutoTranslate);
  EXPECT_EQ(detail(loaded.error()), std::strerror(ENOENT));
  EXPECT_EQ(watch.opens(), 0);
}

TEST(TranslatorLoad, ABrokenConfigurationOrAnEncoderOnlyOneNeverOpensTheWeights) {
  Json encoder_only = testing::successor_config();
  encoder_only["is_encoder_decoder"] = false;
  Json missing = testing::successor_config();
  missing.erase("vocab_size");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {encoder_only.dump(), "is_encoder_decoder"},
      {missing.dump(), "vocab_size"},
      {testing::successor_config().dump() + " x", "trailing characters"},
  };
  for (const auto& [text, named] : cases) {
    TranslatorFiles files;
    files.write(testing::successor_t5(testing::successor_config(), {}), testing::successor_config(),
                testing::crafted_tokenizer());
    // Written past TranslatorFiles::write, which takes parsed JSON and so could not produce the
    // trailing text.
    files.folder.write(files.config, text);
    OpenWatch watch(files.weights);
    auto loaded = load_translator(files.weights, files.tokenizer, files.config);
    ASSERT_FALSE(loaded) << named;
    EXPECT_EQ(loaded.error().code, ErrorCode::AutoTranslate);
    EXPECT_NE(detail(loaded.error()).find(named), std::string::npos) << detail(loaded.error());
    EXPECT_EQ(watch.opens(), 0) << named;
  }
}

TEST(TranslatorLoad, FaultsOfTheWeightsAndTokenizerAreNamedInTheDetail) {
  const Json config = testing::successor_config();
  const FixtureModel model = testing::successor_t5(config, {});
  FixtureModel quantised = model;
  // The names stay as they were, so this copy differs from the good model in one tensor's type.
  for (auto& t : quantised) {
    if (t.name == "encoder.block.0.layer.1.DenseReluDense.wo.weight") t.type = GGML_TYPE_Q5_0;
  }
  // The tensors were made for the narrower configuration; with d_ff at 128 the loader expects 64 x
  // 128 where the file has 64 x 64.
  Json wider = config;
  wider["d_ff"] = 128;
  Json bad_tokenizer = testing::crafted_tokenizer();
  bad_tokenizer["pre_tokenizer"] = {{"type", "Whirlwind"}};
  struct Case {
    const char* name;
    FixtureModel model;
    Json config;
    Json tokenizer;
    std::string named;
  };
  const std::vector<Case> cases = {
      {"missing tensor", without(model, "decoder.final_layer_norm.weight"), config, testing::crafted_tokenizer(),
       "tensor `decoder.final_layer_norm.weight` is missing"},
      {"untied without lm_head", without(model, "lm_head.weight"), config, testing::crafted_tokenizer(),
       "`lm_head.weight` is missing"},
      {"wrong shape", model, wider, testing::crafted_tokenizer(),
       "tensor `encoder.block.0.layer.1.DenseReluDense.wi_0.weight` has the shape 64 x 64, expected 64 x 128"},
      {"wrong type", quantised, config, testing::crafted_tokenizer(), "has the type q5_0"},
      {"unknown tokenizer part", model, config, bad_tokenizer, "Whirlwind"},
  };
  for (const Case& c : cases) {
    TranslatorFiles files;
    files.write(c.model, c.config, c.tokenizer);
    auto loaded = load_translator(files.weights, files.tokenizer, files.config);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().code, ErrorCode::AutoTranslate) << c.name;
    EXPECT_NE(detail(loaded.error()).find(c.named), std::string::npos) << c.name << ": " << detail(loaded.error());
  }
}

TEST(TranslatorLoad, AMissingTruncatedOrForeignWeightsFileFails) {
  const Json config = testing::successor_config();
  TranslatorFiles files;
  files.write(testing::successor_t5(config, {}), config, testing::crafted_tokenizer());
  const std::string whole = testing::read_bytes(files.weights);
  // The header's tensor count (at 8) or metadata count (at 16) set to 2^20, which a file of
  // this length cannot hold: refused before a table is made for them.
  const auto counted = [&whole](std::size_t at) {
    std::string bytes = whole;
    const std::uint64_t count = 1u << 20;
    bytes.replace(at, sizeof count, reinterpret_cast<const char*>(&count), sizeof count);
    return bytes;
  };
  // The 40-byte cut keeps the whole 24-byte header with its true counts, but the 16 bytes after it
  // are too few for them, so it fails on the count and not as cut short. The two longer cuts get
  // past the count check and are found short later.
  const std::vector<std::pair<std::string, std::string>> contents = {
      {counted(8), "more entries than the file holds"},
      {counted(16), "more entries than the file holds"},
      {whole.substr(0, whole.size() - 100), "cut short"},
      {whole.substr(0, whole.size() / 2), "cut short"},
      {whole.substr(0, 40), "more entries than the file holds"},
      {"{\"not\": \"gguf\"}", "not a GGUF file"},
  };
  for (const auto& [bytes, named] : contents) {
    files.folder.write(files.weights, bytes);
    auto loaded = load_translator(files.weights, files.tokenizer, files.config);
    ASSERT_FALSE(loaded) << bytes.size();
    EXPECT_EQ(loaded.error().code, ErrorCode::AutoTranslate);
    EXPECT_NE(detail(loaded.error()).find(named), std::string::npos) << detail(loaded.error());
  }
  std::filesystem::remove(files.weights);
  auto missing = load_translator(files.weights, files.tokenizer, files.config);
  ASSERT_FALSE(missing);
  EXPECT_NE(detail(missing.error()).find(std::strerror(ENOENT)), std::string::npos) << detail(missing.error());
}

TEST(TranslatorLoad, AMissingTokenizerIsReportedAfterTheWeights) {
  const Json config = testing::successor_config();
  TranslatorFiles files;
  files.write(testing::successor_t5(config, {}), config, testing::crafted_tokenizer());
  // With the other two files good, the load gets as far as the tokenizer, and the error is its
  // own.
  std::filesystem::remove(files.tokenizer);
  auto loaded = load_translator(files.weights, files.tokenizer, files.config);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(detail(loaded.error()), std::strerror(ENOENT));
}

TEST(TranslatorLoad, TheDecodersEmbeddingStandsInForAMissingSharedOne) {
  const Json tokenizer = testing::crafted_tokenizer();
  // The chain makes the model emit six pieces, which join to the expected word; U+2581,
  // SentencePiece's mark for the start of a word, is not part of the result.
  FixtureModel model =
      testing::successor_t5(testing::successor_config(), testing::successor_chain({"\u2581п", "р", "и", "в", "і", "т"}));
  // Renamed, not copied, so the file has no shared.weight at all and the loader must take the
  // decoder's table.
  for (auto& t : model) {
    if (t.name == "shared.weight") t.name = "decoder.embed_tokens.weight";
  }
  TranslatorFiles files;
  files.write(model, testing::successor_config(), tokenizer);
  auto translator = load_translator(files.weights, files.tokenizer, files.config);
  ASSERT_TRUE(translator) << translator.error().params.dump();
  JobCounter counter;
  EXPECT_EQ(translate_line(*translator, "good morning", counter.begin()).value_or("failed"), "привіт");
}

}  // namespace
}  // namespace dubdesk
