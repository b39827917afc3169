// The translator's T5 forward pass against an independent numpy one
// (tests/fixtures/t5_reference.py) on random models: the encoder's output and the decoder's
// scores at each of several steps fed one by one through the caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "auto/translate/t5_model.hpp"
#include "auto/translate/translator.hpp"
#include "core/files.hpp"
#include "native/translator_files.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Each case writes one random model twice: in the case's tensor types for the translator, and as
// F32 read-back values for the Python script. The script leaves its encoder output and per-step
// scores in out.json, against which relative_error measures the translator. t5_encode has to run
// before the decoder steps because it makes the room they use. The steps then go in the order of
// `fed`, as each one builds on the caches of those before it.
Json base_config() {
  // The row lengths suit ggml's Q4_K, which packs values in blocks of 256: d_model is 256, d_ff is
  // 512 and the heads together give 4 * 64 = 256. A width that is no multiple of 256 would keep
  // its matrices F32, and the q4_K case would test less.
  return Json{{"vocab_size", 300}, {"d_model", 256}, {"d_kv", 64}, {"d_ff", 512}, {"num_layers", 2},
              {"num_heads", 4}, {"relative_attention_num_buckets", 32}, {"relative_attention_max_distance", 20},
              {"dropout_rate", 0.1}, {"layer_norm_epsilon", 1e-6}, {"initializer_factor", 1.0},
              {"is_encoder_decoder", true}, {"pad_token_id", 0}, {"eos_token_id", 1},
              {"model_type", "t5"}, {"architectures", Json::array({"T5ForConditionalGeneration"})}};
}

// Three decoder layers against two encoder layers show up a loader that uses one count for both
// stacks. tie_word_embeddings is left out, so this case also rests on a missing key meaning tied.
Json gated_tied() {
  Json config = base_config();
  config["feed_forward_proj"] = "gated-gelu";
  config["num_decoder_layers"] = 3;
  return config;
}

Json plain_untied() {
  Json config = base_config();
  config["feed_forward_proj"] = "relu";
  config["tie_word_embeddings"] = false;
  config["decoder_start_token_id"] = 0;
  return config;
}

// The largest difference over the largest reference value.
double relative_error(const std::vector<float>& ours, const Json& reference) {
  double worst = 0, scale = 0;
  // A function that returns a value can't use ASSERT_EQ, so a size mismatch is recorded here and
  // the loop stops at the shorter length.
  EXPECT_EQ(ours.size(), reference.size());
  for (std::size_t i = 0; i < std::min(ours.size(), reference.size()); ++i) {
    const double want = reference[i].get<double>();
    worst = std::max(worst, std::abs(ours[i] - want));
    scale = std::max(scale, std::abs(want));
  }
  // A worst difference of 0.002 against a largest reference value of 4 gives 0.0005, which passes
  // a tolerance of 1e-3.
  return worst / scale;
}

struct Case {
  const char* name;
  Json config;
  ggml_type matrices, small;
  double tolerance;
};

TEST(T5Reference, EncoderAndDecoderStepsMatchTheNumpyModel) {
  // The ids stay below vocab_size 300 and finish with the end token 1. The adjacent 42s differ
  // only by position.
  const std::vector<std::uint32_t> ids = {3, 17, 250, 42, 42, 99, 7, 120, 5, 288, 64, 1};
  // Token 12 comes at steps 1 and 3, where only the cached history can tell its scores apart.
  const std::vector<std::uint32_t> fed = {0, 12, 230, 12, 77};
  // Quantised matrices meet activations quantised to 8 bits in the tensor library's
  // products, which the reference does not do: those cases allow more.
  const std::vector<Case> cases = {
      {"f32, gated GELU, tied", gated_tied(), GGML_TYPE_F32, GGML_TYPE_F32, 1e-3},
      {"f16, ReLU, untied", plain_untied(), GGML_TYPE_F16, GGML_TYPE_F16, 2e-3},
      {"q4_K, gated GELU, tied", gated_tied(), GGML_TYPE_Q4_K, GGML_TYPE_F32, 3e-2},
      {"q8_0, ReLU, untied", plain_untied(), GGML_TYPE_Q8_0, GGML_TYPE_F32, 3e-2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TranslatorFiles files;
    const testing::FixtureModel model = testing::random_t5(c.config, 11, c.matrices, c.small);
    files.write(model, c.config, testing::crafted_tokenizer());
    // The reference reads the values the file holds, as F32.
    const fs::path stored = files.folder / "stored.gguf";
    testing::write_gguf(stored, testing::as_stored(model));
    files.folder.write(files.folder / "ids.json", Json(ids).dump());
    files.folder.write(files.folder / "fed.json", Json(fed).dump());
    const fs::path script = fs::path(DUBDESK_FIXTURES_DIR) / "t5_reference.py";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + stored.string() + "' '" +
                                files.config.string() + "' '" + (files.folder / "ids.json").string() + "' '" +
                                (files.folder / "fed.json").string() + "' '" + (files.folder / "out.json").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Json reference = parse(read_existing_file(files.folder / "out.json").value_or("null"));

    auto translator = load_translator(files.weights, files.tokenizer, files.config);
    ASSERT_TRUE(translator) << translator.error().params.dump();
    auto encoded = t5_encode(*translator->model, ids, fed.size());
    ASSERT_TRUE(encoded) << encoded.error().params.dump();
    EXPECT_LT(relative_error(*encoded, reference["encoder"]), c.tolerance);
    for (std::size_t step = 0; step < fed.size(); ++step) {
      auto scores = t5_decode_step(*translator->model, fed[step]);
      ASSERT_TRUE(scores) << scores.error().params.dump();
      EXPECT_LT(relative_error(*scores, reference["logits"][step]), c.tolerance) << "step " << step;
    }
    EXPECT_FALSE(t5_decode_step(*translator->model, 0)) << "a step beyond the room the encoder made";
  }
}

}  // namespace
}  // namespace dubdesk
