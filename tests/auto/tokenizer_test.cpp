// The translation tokenizer against an independent Unigram tokenizer: a tiny model trained
// by Debian's sentencepiece, written as tokenizer.json by tests/fixtures/unigram_tokenizer.py,
// must give sentencepiece's ids over a table of texts.
#include "auto/translate/tokenizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Picked for the steps where tokenizers tend to differ: runs of blanks, accents, ligatures and
// full-width letters, characters outside the vocabulary, empty text and other white space. "<2uk>"
// is ordinary text here, as the trained model has no such token.
const std::vector<std::string> kTexts = {
    "Hello, world!",
    "  doubled   spaces  and trailing ",
    "Café crème, naïve résumé",
    "Привіт, як справи? Це дуже добре.",
    "ﬁne ＡＢＣ, full width",
    "unknown ☃ 漢字 chars",
    "",
    "   ",
    "tab\tand\nnewline",
    "<2uk> Hello",
    "x",
    "Numbers 12345",
};

// Entry i of both lists belongs to entry i of kTexts.
struct Reference {
  Json document;
  std::vector<std::vector<std::uint32_t>> ids;
  std::vector<std::string> texts;  // what sentencepiece decodes its ids to
};

// Runs the Python script, which trains the model and writes the tokenizer and the expected
// answers. All of it is read into memory before the scratch folder goes out of scope.
Reference reference(bool byte_fallback) {
  testing::TempFolder scratch;
  scratch.write(scratch / "texts.json", Json(kTexts).dump());
  // Found from this source file's own path, two folders up and into fixtures, so the source tree
  // must be present when the test runs.
  const fs::path script = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "unigram_tokenizer.py";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" +
                              (scratch / "tokenizer.json").string() + "' '" + (scratch / "texts.json").string() +
                              "' '" + (scratch / "ids.json").string() + "'" +
                              (byte_fallback ? " --byte-fallback" : "");
  Reference ref;
  // If the script fails, the fallbacks below give an empty reference in place of an exception, and
  // the caller's checks then fail.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  ref.document = parse(read_existing_file(scratch / "tokenizer.json").value_or("null"));
  for (const Json& answer : parse(read_existing_file(scratch / "ids.json").value_or("[]"))) {
    ref.ids.push_back(answer["ids"].get<std::vector<std::uint32_t>>());
    ref.texts.push_back(answer["text"].get<std::string>());
  }
  return ref;
}

TEST(Tokenizer, GivesSentencepiecesIdsAndText) {
  for (const bool byte_fallback : {false, true}) {
    SCOPED_TRACE(byte_fallback ? "byte fallback" : "unknown pieces");
    const Reference ref = reference(byte_fallback);
    // Must hold before the loop, which indexes the reference by text.
    ASSERT_EQ(ref.ids.size(), kTexts.size());
    auto tokenizer = Tokenizer::parse(ref.document.dump());
    ASSERT_TRUE(tokenizer) << error_text(tokenizer.error());
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
      SCOPED_TRACE(kTexts[i]);
      const auto ids = tokenizer->encode(kTexts[i]);
      ASSERT_TRUE(ids) << error_text(ids.error());
      EXPECT_EQ(*ids, ref.ids[i]);
      // Without byte fallback an unknown piece (id 2) has no text to give back.
      if (byte_fallback || std::find(ids->begin(), ids->end(), 2U) == ids->end()) {
        // Compared with sentencepiece's own decoding and not with the input, since normalising has
        // already changed blanks and letter forms.
        EXPECT_EQ(tokenizer->decode(*ids), ref.texts[i]);
      }
    }
  }
}

TEST(Tokenizer, AddedTokensAreSplitOutFirstAndSpecialOnesLeftOutOfText) {
  Json document = reference(false).document;
  // The next free id, read before the vocabulary grows. The token is then appended at that very
  // place, so its id and its position agree.
  const auto vocab = document["model"]["vocab"].size();
  document["added_tokens"].push_back(
      {{"id", vocab}, {"content", "<2uk>"}, {"special", false}, {"normalized", false}});
  document["model"]["vocab"].push_back(Json::array({"<2uk>", 0.0}));
  auto tokenizer = Tokenizer::parse(document.dump());
  ASSERT_TRUE(tokenizer) << error_text(tokenizer.error());
  const auto plain = tokenizer->encode("Hello");
  const auto tagged = tokenizer->encode("<2uk> Hello");
  ASSERT_TRUE(plain && tagged);
  // The tag must come out as one id, followed by exactly what "Hello" gives alone: the blank after
  // the tag adds no piece of its own.
  std::vector<std::uint32_t> expected{static_cast<std::uint32_t>(vocab)};
  expected.insert(expected.end(), plain->begin(), plain->end());
  EXPECT_EQ(*tagged, expected);
  // The end-of-sequence token (special) closes both and never reaches the text.
  EXPECT_EQ(tagged->back(), 1U);
  EXPECT_EQ(tokenizer->decode(*tagged), "<2uk> Hello");
  // Ids with no token are dropped.
  std::vector<std::uint32_t> with_strays = *plain;
  // Far beyond the vocabulary. It has to be skipped, neither failing nor leaving a blank in the
  // text.
  with_strays.insert(with_strays.begin(), 999999);
  EXPECT_EQ(tokenizer->decode(with_strays), "Hello");
}

TEST(Tokenizer, WithoutADecoderTokensAreJoinedWithBlanks) {
  Json document = reference(false).document;
  // Takes out the decoder and the normaliser, so the pieces reach the text as they are in the
  // vocabulary.
  document["decoder"] = nullptr;
  document["normalizer"] = nullptr;
  document["pre_tokenizer"] = {{"type", "Metaspace"}, {"replacement", "▁"}, {"add_prefix_space", true}};
  auto tokenizer = Tokenizer::parse(document.dump());
  ASSERT_TRUE(tokenizer) << error_text(tokenizer.error());
  const auto ids = tokenizer->encode("sea shells");
  ASSERT_TRUE(ids);
  std::string joined;
  const Json& vocab = document["model"]["vocab"];
  // Stops before the last id, the end-of-sequence token, which decoding leaves out. Writing i + 1
  // < size also keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < ids->size(); ++i) {
    // An entry of the vocabulary is a pair of piece and score, and its index is the id.
    joined += (i ? " " : "") + vocab[(*ids)[i]][0].get<std::string>();
  }
  EXPECT_EQ(tokenizer->decode(*ids), joined);
  // Makes sure the comparison means something: the blank marks are still in the text because no
  // decoder turned them into blanks.
  EXPECT_NE(joined.find("▁"), std::string::npos);
}

// Each case replaces one value in a document that is otherwise good, found by its JSON pointer.
// Parsing must refuse it with a detail that names the part, and not load a tokenizer that would
// give other ids without a word.
TEST(Tokenizer, ADocumentItCannotReadIsRefusedNamingWhy) {
  const Json base = reference(false).document;
  const struct {
    const char* name;
    const char* pointer;
    Json value;
    std::string detail;
  } cases[] = {
      {"an unknown normaliser", "/normalizer", {{"type", "Lowercase"}}, "normalizer \"Lowercase\""},
      {"an unknown part in a sequence", "/decoder/decoders/1", {{"type", "CTC"}}, "decoder \"CTC\""},
      {"an unknown pre-tokeniser", "/pre_tokenizer", {{"type", "ByteLevel"}}, "pre-tokenizer \"ByteLevel\""},
      {"another model", "/model/type", "BPE", "model \"BPE\""},
      {"no vocab", "/model/vocab", nullptr, "vocab"},
      {"an unknown piece as unk", "/model/unk_id", 100000, "unk_id"},
      {"a charsmap that is no base64", "/normalizer/normalizers/0/precompiled_charsmap", "!!",
       "base64"},
      {"a charsmap too short for its trie", "/normalizer/normalizers/0/precompiled_charsmap",
       "AAEAAA==", "precompiled charsmap"},
      {"a bad prepend scheme", "/pre_tokenizer/prepend_scheme", "sometimes", "prepend_scheme"},
      {"a template naming no special token", "/post_processor/single/1/SpecialToken/id", "<x>",
       "names no special token"},
      {"an unknown post-processor", "/post_processor/type", "BertProcessing", "post-processor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json document = base;
    // For the vocabulary this sets null and does not remove the key; that counts as having none.
    document[Json::json_pointer(c.pointer)] = c.value;
    const auto tokenizer = Tokenizer::parse(document.dump());
    ASSERT_FALSE(tokenizer);
    EXPECT_EQ(tokenizer.error().code, ErrorCode::AutoTranslate);
    const std::string detail = tokenizer.error().params.value("detail", "");
    EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
  }
  const auto not_json = Tokenizer::parse("{\"model\": ");
  ASSERT_FALSE(not_json);
  EXPECT_EQ(not_json.error().code, ErrorCode::AutoTranslate);
  // The unchanged document parses, so the refusals above come from the changed values.
  const auto tokenizer = Tokenizer::parse(base.dump());
  ASSERT_TRUE(tokenizer);
  // The byte 0xFF does not occur in valid UTF-8, so encoding gives an error and not ids for a
  // replacement character.
  const auto bad = tokenizer->encode("\xff");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, ErrorCode::AutoTranslate);
}

}  // namespace
}  // namespace dubdesk
