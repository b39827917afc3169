/*
 * Builds small T5 models and a matching tokenizer in memory, and writes the models as GGUF.
 * random_t5 derives tensors from a config, with seeded values and a storage type for each;
 * successor_t5 overwrites some of them so that a token leads to a set next one. write_gguf and
 * as_stored both go through encode, so the floats as_stored returns carry the same rounding as the
 * file. successor_config takes its vocabulary size from crafted_tokenizer, which keeps the two in
 * step.
 */
#include "native/t5_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

namespace dubdesk::testing {
namespace {

// The row length ne0 must be a whole number of the type's blocks, and values must hold ne0 * ne1
// floats. The null argument means no importance matrix, so a type that requires one can't be used.
std::vector<std::uint8_t> encode(const FixtureTensor& tensor) {
  const std::size_t row = ggml_row_size(tensor.type, tensor.ne0);
  std::vector<std::uint8_t> bytes(row * tensor.ne1);
  ggml_quantize_chunk(tensor.type, tensor.values.data(), bytes.data(), 0, tensor.ne1, tensor.ne0, nullptr);
  return bytes;
}

}  // namespace

// GGUF v3 written here rather than by the library's writer, which cuts names at 63 bytes:
// the position bias tables' T5 names are longer.
void write_gguf(const std::filesystem::path& path, const FixtureModel& model) {
  constexpr std::uint64_t kAlign = 32;
  std::string header("GGUF", 4);
  // Appends the raw bytes of the value, so the argument's type sets the field's width in the file;
  // hence the exact-width types at the calls.
  auto put = [&header](const auto& value) { header.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(std::uint32_t{3});
  put(std::uint64_t{model.size()});
  // No metadata pairs, so no alignment key either: readers fall back on GGUF's default of 32,
  // which kAlign must equal.
  put(std::uint64_t{0});
  std::string data;
  for (const FixtureTensor& tensor : model) {
    put(std::uint64_t{tensor.name.size()});
    header += tensor.name;
    const bool matrix = tensor.ne1 != 1;
    put(std::uint32_t{matrix ? 2u : 1u});
    put(std::int64_t{tensor.ne0});
    if (matrix) put(std::int64_t{tensor.ne1});
    put(std::uint32_t{static_cast<std::uint32_t>(tensor.type)});
    // The offset counts from the start of the data section, so it is taken before this tensor's
    // bytes are appended.
    put(std::uint64_t{data.size()});
    const std::vector<std::uint8_t> bytes = encode(tensor);
    data.append(bytes.begin(), bytes.end());
    // Rounds up to the next multiple of 32, 100 bytes to 128, so the next tensor's offset is
    // aligned.
    data.resize((data.size() + kAlign - 1) / kAlign * kAlign);
  }
  // The data section starts at an aligned position, so this padding has to follow the last tensor
  // entry.
  header.resize((header.size() + kAlign - 1) / kAlign * kAlign);
  std::ofstream out(path, std::ios::binary);
  out << header << data;
  ASSERT_TRUE(out.good()) << path;
}

FixtureModel as_stored(const FixtureModel& model) {
  FixtureModel stored = model;
  for (FixtureTensor& tensor : stored) {
    const std::vector<std::uint8_t> bytes = encode(tensor);
    // F32 loses nothing in encoding, so only other types are decoded back over the values. The
    // type becomes F32 after that, since the decoding still needs the old one.
    if (tensor.type != GGML_TYPE_F32) {
      ggml_get_type_traits(tensor.type)->to_float(bytes.data(), tensor.values.data(), tensor.ne0 * tensor.ne1);
    }
    tensor.type = GGML_TYPE_F32;
  }
  return stored;
}

FixtureModel random_t5(const Json& config, std::uint32_t seed, ggml_type matrices, ggml_type small) {
  // One generator feeds the tensors in turn: adding, dropping or reordering an add call changes
  // the values of those after it.
  std::mt19937 random(seed);
  const std::int64_t d_model = config["d_model"], d_ff = config["d_ff"];
  const std::int64_t inner = config["num_heads"].get<std::int64_t>() * config["d_kv"].get<std::int64_t>();
  const std::int64_t vocab = config["vocab_size"];
  const bool gated = config.value("feed_forward_proj", "").starts_with("gated-");
  FixtureModel model;
  auto add = [&](std::string name, std::int64_t ne0, std::int64_t ne1, float scale, float mean = 0) {
    std::normal_distribution<float> normal(mean, scale);
    FixtureTensor t{std::move(name), ne0, ne1, std::vector<float>(ne0 * ne1), GGML_TYPE_F32};
    for (float& v : t.values) v = normal(random);
    const bool matrix = ne1 > 1 && t.name.find("relative_attention_bias") == std::string::npos;
    // A matrix whose rows don't divide into blocks stays F32: with blocks of 32, a row of 64 is
    // quantized and one of 48 is not. Vectors and bias tables take `small` unchecked, so it must
    // suit their row lengths.
    t.type = matrix ? (ne0 % ggml_blck_size(matrices) == 0 ? matrices : GGML_TYPE_F32) : small;
    model.push_back(std::move(t));
  };
  add("shared.weight", d_model, vocab, 1.0f);
  if (!config.value("tie_word_embeddings", true)) add("lm_head.weight", d_model, vocab, 1.0f / std::sqrt(float(d_model)));
  const std::int64_t heads = config["num_heads"], buckets = config["relative_attention_num_buckets"];
  const std::int64_t encoder_layers = config["num_layers"];
  // Without its own count the decoder is as deep as the encoder.
  const std::int64_t decoder_layers = config.value("num_decoder_layers", Json(encoder_layers)).get<std::int64_t>();
  const float in_model = 1.0f / std::sqrt(float(d_model));
  for (const char* stack : {"encoder", "decoder"}) {
    const bool decoder = std::string(stack) == "decoder";
    for (std::int64_t i = 0; i < (decoder ? decoder_layers : encoder_layers); ++i) {
      const std::string base = std::string(stack) + ".block." + std::to_string(i) + ".layer.";
      std::vector<std::string> attentions = {base + "0.SelfAttention."};
      if (decoder) attentions.push_back(base + "1.EncDecAttention.");
      for (std::size_t a = 0; a < attentions.size(); ++a) {
        add(base + std::to_string(a) + ".layer_norm.weight", d_model, 1, 0.1f, 1.0f);
        // Scores of about unit spread: the attention has no 1/sqrt(d) scaling of its own.
        const float query_key = in_model / std::sqrt(std::sqrt(config["d_kv"].get<float>()));
        // With d_model 64 and d_kv 16 the scale is 0.125 / 2 = 0.0625: unit inputs give queries
        // and keys a spread of 0.5, and 16 products of 0.25 sum to a spread of 1.
        add(attentions[a] + "q.weight", d_model, inner, query_key);
        add(attentions[a] + "k.weight", d_model, inner, query_key);
        add(attentions[a] + "v.weight", d_model, inner, in_model);
        add(attentions[a] + "o.weight", inner, d_model, 1.0f / std::sqrt(float(inner)));
      }
      // T5 keeps one position bias table per stack, in its first block, and the later blocks share
      // it.
      if (i == 0) add(base + "0.SelfAttention.relative_attention_bias.weight", heads, buckets, 0.5f);
      const std::string ff = base + (decoder ? "2." : "1.");
      add(ff + "layer_norm.weight", d_model, 1, 0.1f, 1.0f);
      for (const char* w : gated ? std::vector<const char*>{"wi_0", "wi_1"} : std::vector<const char*>{"wi"}) {
        add(ff + "DenseReluDense." + w + ".weight", d_model, d_ff, in_model);
      }
      add(ff + "DenseReluDense.wo.weight", d_ff, d_model, 1.0f / std::sqrt(float(d_ff)));
    }
    add(std::string(stack) + ".final_layer_norm.weight", d_model, 1, 0.1f, 1.0f);
  }
  return model;
}

// Needs an untied config, as `next` is written only into lm_head.weight, and a vocabulary no
// larger than d_model.
FixtureModel successor_t5(const Json& config, const std::map<std::uint32_t, std::uint32_t>& next) {
  FixtureModel model = random_t5(config, 7, GGML_TYPE_F32, GGML_TYPE_F32);
  const std::int64_t d_model = config["d_model"];
  for (FixtureTensor& t : model) {
    const bool output = t.name.ends_with(".o.weight") || t.name.ends_with(".wo.weight");
    // With zero output projections each block adds nothing to its residual, so a token's embedding
    // reaches the final norm unchanged, whatever the random weights left elsewhere.
    if (output) std::fill(t.values.begin(), t.values.end(), 0.0f);
    if (t.name.ends_with("layer_norm.weight")) std::fill(t.values.begin(), t.values.end(), 1.0f);
    if (t.name == "shared.weight") {
      std::fill(t.values.begin(), t.values.end(), 0.0f);
      // Token id becomes the unit vector along axis id: with d_model 64, id 3 sets index 195.
      for (std::int64_t id = 0; id < t.ne1; ++id) t.values[id * d_model + id] = 1.0f;
    }
    if (t.name == "lm_head.weight") {
      std::fill(t.values.begin(), t.values.end(), 0.0f);
      // Row `to` reads axis `from`, so after token `from` only its successor scores above zero. A
      // token missing from `next` scores zero everywhere.
      for (const auto& [from, to] : next) t.values[std::int64_t{to} * d_model + from] = 1.0f;
    }
  }
  return model;
}

// A piece's id is its position in the list, so new pieces belong at the end. The first four must
// stay put: the added tokens, unk_id 2 and the closing </s> with id 1 rely on them.
Json crafted_tokenizer() {
  std::vector<std::string> pieces = {"<pad>", "</s>", "<unk>", "<2uk>", "\u2581"};
  for (const char* piece : {"\u2581п", "р", "и", "в", "і", "т", "\u2581о", "б", "ъ", "е", "к", "x", "y"}) {
    pieces.push_back(piece);
  }
  for (char c = 'a'; c <= 'z'; ++c) pieces.push_back(std::string(1, c));
  for (const char* piece : {".", ",", "0", "1", "2", "3"}) pieces.push_back(piece);
  Json vocab = Json::array();
  for (const std::string& piece : pieces) vocab.push_back(Json::array({piece, -2.0}));
  Json added = Json::array();
  for (std::uint32_t id : {0u, 1u, 2u, 3u}) {
    added.push_back({{"id", id}, {"content", pieces[id]}, {"single_word", false}, {"lstrip", false},
                     {"rstrip", false}, {"normalized", false}, {"special", id != 3}});
  }
  return Json{
      {"version", "1.0"},
      {"truncation", nullptr},
      {"padding", nullptr},
      {"added_tokens", added},
      {"normalizer", nullptr},
      {"pre_tokenizer", {{"type", "Metaspace"}, {"replacement", "\u2581"}, {"prepend_scheme", "always"}, {"split", true}}},
      {"post_processor",
       {{"type", "TemplateProcessing"},
        {"single", Json::array({{{"Sequence", {{"id", "A"}, {"type_id", 0}}}},
                                {{"SpecialToken", {{"id", "</s>"}, {"type_id", 0}}}}})},
        {"pair", Json::array()},
        {"special_tokens", {{"</s>", {{"id", "</s>"}, {"ids", Json::array({1})}, {"tokens", Json::array({"</s>"})}}}}}}},
      {"decoder", {{"type", "Metaspace"}, {"replacement", "\u2581"}, {"prepend_scheme", "always"}, {"split", true}}},
      {"model", {{"type", "Unigram"}, {"unk_id", 2}, {"vocab", vocab}, {"byte_fallback", false}}},
  };
}

// Gives the first match: "x" is listed twice and yields 16, not 41. An unknown piece fails the
// test but still returns 0, the id of <pad>.
std::uint32_t piece_id(const Json& tokenizer, const std::string& piece) {
  const Json& vocab = tokenizer["model"]["vocab"];
  for (std::size_t i = 0; i < vocab.size(); ++i) {
    if (vocab[i][0] == piece) return static_cast<std::uint32_t>(i);
  }
  ADD_FAILURE() << "no piece " << piece;
  return 0;
}

// The 50 pieces fit the 64 axes of d_model, as successor_t5 requires; past 64 pieces d_model must
// grow too.
Json successor_config() {
  const std::size_t vocab = crafted_tokenizer()["model"]["vocab"].size();
  return Json{{"vocab_size", vocab}, {"d_model", 64}, {"d_kv", 16}, {"d_ff", 64}, {"num_layers", 1},
              {"num_heads", 2}, {"relative_attention_num_buckets", 8}, {"dropout_rate", 0.1},
              {"layer_norm_epsilon", 1e-6}, {"initializer_factor", 1.0}, {"feed_forward_proj", "gated-gelu"},
              {"tie_word_embeddings", false}, {"is_encoder_decoder", true}, {"pad_token_id", 0},
              {"eos_token_id", 1}, {"decoder_start_token_id", 0}};
}

}  // namespace dubdesk::testing
