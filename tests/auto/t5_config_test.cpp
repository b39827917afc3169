// The translation model's configuration document: its defaults, what it ignores, and the
// faults named in the detail.
#include "auto/translate/t5_config.hpp"

#include <gtest/gtest.h>

#include "core/json/json.hpp"

namespace dubdesk {
namespace {

// The keys a document must have, and no optional ones. Each test changes a copy in one respect, so
// a fault can be traced to that change.
Json required() {
  return Json{{"vocab_size", 256000}, {"d_model", 1024}, {"d_kv", 128}, {"d_ff", 8192}, {"num_layers", 32},
              {"num_heads", 16}, {"relative_attention_num_buckets", 32}, {"dropout_rate", 0.1},
              {"layer_norm_epsilon", 1e-6}, {"initializer_factor", 1.0}, {"is_encoder_decoder", true},
              {"pad_token_id", 1}, {"eos_token_id", 2}};
}

std::string detail(const Result<T5Config>& read) {
  // EXPECT lets the test go on, so a document that was wrongly accepted must return here, before
  // its error is read. The empty text then fails the caller's search, which prints the document.
  EXPECT_FALSE(read);
  if (read) return "";
  EXPECT_EQ(read.error().code, ErrorCode::AutoTranslate);
  return read.error().params.value("detail", "");
}

TEST(T5Config, AbsentOptionalKeysTakeTheirDefaults) {
  auto config = parse_t5_config(required().dump());
  ASSERT_TRUE(config) << config.error().params.dump();
  EXPECT_EQ(config->vocab_size, 256000u);
  EXPECT_EQ(config->relative_attention_max_distance, 128u);
  EXPECT_TRUE(config->tie_word_embeddings);
  EXPECT_FALSE(config->is_decoder);
  EXPECT_TRUE(config->use_cache);
  EXPECT_EQ(config->num_decoder_layers, std::nullopt);
  // Without a count of its own the decoder has as many layers as num_layers.
  EXPECT_EQ(config->decoder_layers(), 32u);
  EXPECT_EQ(config->decoder_start_token_id, std::nullopt);
  // The start token falls back to pad_token_id, which is 1 here; the end token is 2, so the two
  // cannot be confused.
  EXPECT_EQ(config->start_token(), 1u);
  EXPECT_FALSE(config->gated());
  // Without feed_forward_proj the activation is plain gelu and not gated.
  EXPECT_EQ(config->activation(), T5Activation::Gelu);
  // Null stands for absent where the table allows it.
  Json nulls = required();
  nulls["num_decoder_layers"] = nullptr;
  nulls["decoder_start_token_id"] = nullptr;
  auto with_nulls = parse_t5_config(nulls.dump());
  ASSERT_TRUE(with_nulls);
  EXPECT_EQ(with_nulls->decoder_layers(), 32u);
  EXPECT_EQ(with_nulls->start_token(), 1u);
}

TEST(T5Config, GivenKeysAreReadAndExtraKeysIgnored) {
  Json given = required();
  given.update(Json{{"num_decoder_layers", 6}, {"relative_attention_max_distance", 64}, {"feed_forward_proj", "gated-gelu"},
                    {"tie_word_embeddings", false}, {"is_decoder", true}, {"use_cache", false},
                    {"decoder_start_token_id", 0}, {"model_type", "t5"}, {"architectures", {"T5ForConditionalGeneration"}},
                    {"task_specific_params", {{"x", {1, 2}}}}});
  // Indentation and blanks after the document are accepted; other text after it is a fault, as
  // tested below.
  auto config = parse_t5_config(given.dump(2) + "\n\t ");
  ASSERT_TRUE(config) << config.error().params.dump();
  EXPECT_EQ(config->decoder_layers(), 6u);
  EXPECT_EQ(config->relative_attention_max_distance, 64u);
  EXPECT_TRUE(config->gated());
  // "gated-gelu" is a special case: it means the tanh form, while "gelu" alone means the exact
  // one. For the other names "gated-" just sets the gate, and the rest names the activation.
  EXPECT_EQ(config->activation(), T5Activation::GeluTanh);
  EXPECT_FALSE(config->tie_word_embeddings);
  EXPECT_TRUE(config->is_decoder);
  EXPECT_FALSE(config->use_cache);
  // A given 0 is a value and must not be taken for an absent key, which would give the pad token
  // 1.
  EXPECT_EQ(config->start_token(), 0u);
  EXPECT_DOUBLE_EQ(config->layer_norm_epsilon, 1e-6);

  const std::vector<std::pair<const char*, T5Activation>> activations = {
      {"relu", T5Activation::Relu}, {"gelu", T5Activation::Gelu}, {"gelu_new", T5Activation::GeluTanh},
      {"gated-silu", T5Activation::Silu}, {"gated-relu", T5Activation::Relu}};
  for (const auto& [name, activation] : activations) {
    Json c = required();
    c["feed_forward_proj"] = name;
    auto read = parse_t5_config(c.dump());
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(read->activation(), activation) << name;
  }
}

// Each fault must have the translation error code and a detail that names the cause: the missing
// key, the expected type, the unknown activation or the point where the text went wrong.
TEST(T5Config, FaultsAreNamedInTheDetail) {
  struct Case {
    std::string text;
    std::string named;
  };
  std::vector<Case> cases;
  for (const char* key : {"vocab_size", "d_model", "num_heads", "layer_norm_epsilon", "is_encoder_decoder",
                          "eos_token_id", "pad_token_id"}) {
    Json c = required();
    c.erase(key);
    cases.push_back({c.dump(), std::string("missing field `") + key + "`"});
  }
  Json negative = required();
  // Counts are unsigned 32-bit integers. Neither -1 nor 2.5 may be wrapped or cut to fit; both are
  // refused.
  negative["d_model"] = -1;
  Json fraction = required();
  fraction["num_layers"] = 2.5;
  Json text = required();
  text["tie_word_embeddings"] = "yes";
  Json activation = required();
  activation["feed_forward_proj"] = "gated-wobble";
  cases.push_back({negative.dump(), "expected u32"});
  cases.push_back({fraction.dump(), "expected u32"});
  cases.push_back({text.dump(), "expected a boolean"});
  cases.push_back({activation.dump(), "gated-wobble"});
  // A complete document followed by more is refused, whether the rest is a stray brace or a second
  // valid document.
  cases.push_back({required().dump() + "}", "trailing characters"});
  cases.push_back({required().dump() + " {}", "trailing characters"});
  // Text that breaks off is told apart from text that is wrong.
  cases.push_back({"{\"vocab_size\": ", "EOF"});
  // Valid JSON of the wrong kind: the detail names the structure that was expected.
  cases.push_back({"[1, 2]", "struct T5Config"});
  for (const Case& c : cases) {
    const std::string found = detail(parse_t5_config(c.text));
    // Just a part of the detail is compared, so the text around it, such as a position, may
    // differ.
    EXPECT_NE(found.find(c.named), std::string::npos) << c.text << " gave " << found;
  }
}

}  // namespace
}  // namespace dubdesk
