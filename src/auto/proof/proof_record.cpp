/*
 * Converts a proof between its struct, its JSON form and its file. Writing goes from the struct
 * through proof_json to pretty text and an atomic file write. Reading parses strictly, then
 * read_four walks a key table and hands each value, with its position, to a member reader; the
 * words list comes back through the same template for its items. The key tables and the switches
 * in the member readers must therefore agree on order.
 */
#include "auto/proof/proof_record.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/files.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace dubdesk {
namespace {

// Scans left to right and resumes after each match, so inserted text is not searched again. `from`
// must not be empty, or `at` would never advance.
std::string replace_every(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(from, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    out.append(to);
    at = found + from.size();
  }
  out.append(text.substr(at));
  return out;
}

// The double whose shortest text is that of the 32-bit float, so 0.9F is written 0.9.
double float_as_written(float value) {
  char buffer[32];
  // Widening 0.9F directly would give 0.8999999761581421 in the file. The shortest text of a float
  // is far below 32 characters, which leaves room for the terminator that strtod needs.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  *end = '\0';
  return std::strtod(buffer, nullptr);
}

float held_probability(float p) {
  // Tested first because fmax ignores a NaN operand; the explicit case keeps the result for NaN
  // visible. Otherwise 1.2 becomes 1 and -0.1 becomes 0.
  if (std::isnan(p)) return 0.0F;
  return std::fmin(std::fmax(p, 0.0F), 1.0F);
}

// The position of a key here is the index switched on in read_proof_member, and likewise for
// kWordKeys and read_word_member. Reordering one without the other would put values into the wrong
// fields.
constexpr std::array<std::string_view, 4> kProofKeys = {"digest", "model", "language", "words"};
constexpr std::array<std::string_view, 4> kWordKeys = {"start", "end", "text", "p"};

Read<void> read_word_member(Word& word, std::size_t index, const Json& value) {
  switch (index) {
    case 0:
      return assign(word.start, read_f64(value));
    case 1:
      return assign(word.end, read_f64(value));
    case 2:
      return assign(word.text, read_text(value));
    default: {
      auto p = read_f64(value);
      if (!p) return tl::unexpected(std::move(p.error()));
      // Narrowing undoes float_as_written: the text 0.9 reads back as exactly 0.9F.
      word.p = static_cast<float>(*p);
      return {};
    }
  }
}

// Declared ahead because read_proof_member passes it to read_list, while its body needs read_four,
// which follows.
Read<Word> read_word(const Json& value);

Read<void> read_proof_member(Proof& proof, std::size_t index, const Json& value) {
  switch (index) {
    case 0:
      return assign(proof.digest, read_text(value));
    case 1:
      return assign(proof.model, read_text(value));
    case 2:
      return assign(proof.language, read_text(value));
    default:
      return assign(proof.words, read_list<Word>(value, read_word));
  }
}

// A record as an object of its four keys (others passed over) or an array of its values.
template <class R, class Member>
Read<R> read_four(const Json& value, std::string_view name,
                  const std::array<std::string_view, 4>& keys, Member read_member) {
  R record{};
  if (value.is_array()) {
    // The length is checked before any value is read: an array of three or five values is refused,
    // and value[i] below stays in range.
    if (value.size() != keys.size()) {
      return invalid_length(value.size(), std::string(name) + " with 4 elements");
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (auto read = read_member(record, i, value[i]); !read) return tl::unexpected(read.error());
    }
    return record;
  }
  if (!value.is_object()) return invalid_type(value, name);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Keys are looked up in table order, so when several are missing the first in the table is the
    // one reported.
    const auto member = value.find(std::string(keys[i]));
    if (member == value.end()) return missing_field(keys[i]);
    if (auto read = read_member(record, i, *member); !read) {
      // The key goes in front of the message, so the final detail tells which member failed.
      return read_failure(std::string(keys[i]) + ": " + read.error().message);
    }
  }
  return record;
}

Read<Word> read_word(const Json& value) {
  return read_four<Word>(value, "struct Word", kWordKeys, read_word_member);
}

}  // namespace

// The take "7.wav" gets "proof/7.json", and proof_take_name turns "7.json" back into "7.wav". This
// lets take_proofs_task find the take from a directory entry's name alone.
std::filesystem::path proof_json_path(const std::filesystem::path& project, std::string_view take) {
  return project / "proof" / replace_every(take, ".wav", ".json");
}

std::string proof_take_name(std::string_view proof_file) {
  return replace_every(proof_file, ".json", ".wav");
}

Json proof_json(const Proof& proof) {
  Json words = Json::array();
  for (const Word& word : proof.words) {
    Json item = Json::object();
    item["start"] = word.start;
    item["end"] = word.end;
    item["text"] = word.text;
    item["p"] = float_as_written(held_probability(word.p));
    words.push_back(std::move(item));
  }
  Json value = Json::object();
  value["digest"] = proof.digest;
  value["model"] = proof.model;
  value["language"] = proof.language;
  value["words"] = std::move(words);
  return value;
}

Status write_proof(const std::filesystem::path& path, const Proof& proof) {
  auto text = json_text(proof_json(proof), JsonLayout::Pretty);
  // An encoding failure returns here, before the file on disk is touched.
  if (!text) return Unexpected(error_internal(text.error().message));
  *text += '\n';
  return write_file_atomic(path, *text);
}

Result<std::optional<Proof>> read_proof(const std::filesystem::path& path) {
  auto value = read_json_file(path, JsonReadOptions::strict());
  if (!value) return Unexpected(std::move(value.error()));
  // A missing file is a success holding an empty optional, so a caller has to test both the result
  // and the optional inside it.
  if (!*value) return std::optional<Proof>();
  auto proof = read_four<Proof>(**value, "struct Proof", kProofKeys, read_proof_member);
  if (!proof) {
    return Unexpected(error_new(ErrorCode::FileCorrupt)
                          .with_string("file", file_name_text(path))
                          .with_detail(proof.error()));
  }
  return std::optional<Proof>(std::move(*proof));
}

}  // namespace dubdesk
