/*
 * Turns a tokenizer.json document into a working tokenizer and runs it from text to ids and back.
 * Parsing reads the model first, then the added tokens, the three configurable steps and the
 * template, and gives a tokenizer only when all of them succeed. Encoding cuts the text at added
 * tokens, sends the stretches between them through normalising, pre-tokenising and the model, and
 * wraps the ids in those of the template. Decoding maps ids to token texts and lets the decoder
 * step shape them before they are joined.
 */
#include "auto/translate/tokenizer.hpp"

#include <utility>

#include "core/json/reader.hpp"
#include "core/utf8.hpp"

namespace dubdesk {
namespace {

Result<Unigram> read_model(const Json& model) {
  const auto type = model.find("type");
  if (!model.is_object() || type == model.end() || *type != "Unigram") {
    return Unexpected(tokenizer_error("model " + (model.is_object() && type != model.end() ? type->dump() : model.dump()) +
                                      " is not supported"));
  }
  const auto vocab = model.find("vocab");
  if (vocab == model.end() || !vocab->is_array()) return Unexpected(tokenizer_error("Unigram without a vocab list"));
  std::vector<std::pair<std::string, double>> pieces;
  pieces.reserve(vocab->size());
  for (const Json& entry : *vocab) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number()) {
      return Unexpected(tokenizer_error("Unigram vocab entry " + entry.dump() + " is no [piece, score]"));
    }
    pieces.emplace_back(entry[0].get<std::string>(), entry[1].get<double>());
  }
  const auto unk = model.find("unk_id");
  // The unknown piece's id is an index into the list, so it must lie below its length: with three
  // pieces only 0, 1 and 2 pass.
  if (unk == model.end() || !unk->is_number_unsigned() || unk->get<std::uint64_t>() >= pieces.size()) {
    return Unexpected(tokenizer_error("Unigram unk_id is no piece"));
  }
  const auto fallback = model.find("byte_fallback");
  return Unigram(std::move(pieces), unk->get<std::uint32_t>(),
                 fallback != model.end() && fallback->is_boolean() && fallback->get<bool>());
}

Result<std::vector<AddedToken>> read_added(const Json& document) {
  std::vector<AddedToken> added;
  const auto list = document.find("added_tokens");
  if (list == document.end() || list->is_null()) return added;
  if (!list->is_array()) return Unexpected(tokenizer_error("added_tokens is no list"));
  for (const Json& token : *list) {
    // Empty content is refused because encode searches for it: an empty match would never move
    // past its place and the loop would not end.
    if (!token.is_object() || !token.contains("id") || !token["id"].is_number_unsigned() ||
        !token.contains("content") || !token["content"].is_string() ||
        token["content"].get_ref<const std::string&>().empty()) {
      return Unexpected(tokenizer_error("added token " + token.dump() + " has no id and content"));
    }
    added.push_back(AddedToken{token["id"].get<std::uint32_t>(), token["content"].get<std::string>(),
                               token.value("special", false)});
  }
  return added;
}

// The ids a TemplateProcessing puts before and after the single sequence.
Result<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> read_template(const Json& post) {
  std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> around;
  if (post.is_null()) return around;
  if (!post.is_object() || post.value("type", Json()) != "TemplateProcessing") {
    return Unexpected(tokenizer_error("post-processor " + (post.is_object() ? post.value("type", Json()).dump() : post.dump()) +
                                      " is not supported"));
  }
  const auto single = post.find("single");
  const auto specials = post.find("special_tokens");
  if (single == post.end() || !single->is_array()) return Unexpected(tokenizer_error("TemplateProcessing without single"));
  // Ids met before the Sequence item go in front of the text, later ones behind it: a Sequence
  // followed by a SpecialToken whose ids are [1] gives an empty front and a back of 1.
  bool seen_sequence = false;
  for (const Json& item : *single) {
    if (item.is_object() && item.contains("Sequence")) {
      seen_sequence = true;
      continue;
    }
    const Json* name = item.is_object() && item.contains("SpecialToken") ? &item["SpecialToken"] : nullptr;
    if (name == nullptr || !name->contains("id") || specials == post.end() ||
        !specials->contains((*name)["id"].get<std::string>())) {
      return Unexpected(tokenizer_error("TemplateProcessing item " + item.dump() + " names no special token"));
    }
    // A special token can stand for several ids, which are added in order; one without "ids" adds
    // none.
    const Json& ids = (*specials)[(*name)["id"].get<std::string>()].value("ids", Json::array());
    for (const Json& id : ids) {
      if (!id.is_number_unsigned()) return Unexpected(tokenizer_error("special token id " + id.dump()));
      (seen_sequence ? around.second : around.first).push_back(id.get<std::uint32_t>());
    }
  }
  return around;
}

// A missing key reads as null, which the step builders and read_template take as no component,
// while read_model refuses it. The null is static so that the returned reference stays valid.
const Json& part(const Json& document, const char* key) {
  static const Json none;
  const auto found = document.find(key);
  return found == document.end() ? none : *found;
}

}  // namespace

Result<Tokenizer> Tokenizer::parse(std::string_view text) {
  auto parsed = json_parse(text);
  if (!parsed) return Unexpected(tokenizer_error(json_error_text(parsed.error())));
  const Json& document = *parsed;
  if (!document.is_object()) return Unexpected(tokenizer_error("the document is no object"));
  auto model = read_model(part(document, "model"));
  if (!model) return Unexpected(std::move(model).error());
  Tokenizer tokenizer(std::move(*model));
  // The remaining parts are all read before any is checked, and the first failure in the order of
  // the list below is returned.
  auto added = read_added(document);
  auto normalize = normalizer_step(part(document, "normalizer"));
  auto pre = pre_tokenizer_step(part(document, "pre_tokenizer"));
  auto decode = decoder_step(part(document, "decoder"));
  auto around = read_template(part(document, "post_processor"));
  for (const AppError* failure : {added ? nullptr : &added.error(), normalize ? nullptr : &normalize.error(),
                                  pre ? nullptr : &pre.error(), decode ? nullptr : &decode.error(),
                                  around ? nullptr : &around.error()}) {
    if (failure != nullptr) return Unexpected(*failure);
  }
  tokenizer.added_ = std::move(*added);
  tokenizer.normalize_ = std::move(*normalize);
  tokenizer.pre_tokenize_ = std::move(*pre);
  tokenizer.decode_ = std::move(*decode);
  tokenizer.before_ = std::move(around->first);
  tokenizer.after_ = std::move(around->second);
  return tokenizer;
}

// Passes on whether the stretch opens the text, which a pre-tokeniser may use to mark only the
// first word. An empty stretch adds no ids, not even for a marker.
void Tokenizer::encode_part(std::string_view text, bool first, std::vector<std::uint32_t>& ids) const {
  if (text.empty()) return;
  for (const std::string& word : pre_tokenize_(normalize_(std::string(text)), first)) {
    for (const std::uint32_t id : model_.encode(word)) ids.push_back(id);
  }
}

Result<std::vector<std::uint32_t>> Tokenizer::encode(std::string_view text) const {
  // Lossy conversion alters only malformed text, so a difference shows that the input is
  // malformed.
  if (utf8_lossy(text) != text) return Unexpected(tokenizer_error("the text is not UTF-8"));
  std::vector<std::uint32_t> ids = before_;
  std::size_t done = 0;
  while (done < text.size()) {
    // The earliest added token, the longest where several begin at one place.
    std::size_t at = text.size();
    const AddedToken* found = nullptr;
    for (const AddedToken& token : added_) {
      const std::size_t place = text.find(token.content, done);
      // A token that is absent gives npos, which is never below at, so it cannot win.
      if (place < at || (place == at && found != nullptr && token.content.size() > found->content.size())) {
        at = place;
        found = &token;
      }
    }
    // With "<s>" as an added token, "x<s>y" encodes "x" as the first part, appends the id of
    // "<s>", moves done to 4 and encodes "y" as a later part.
    encode_part(text.substr(done, at - done), done == 0, ids);
    if (found == nullptr) break;
    ids.push_back(found->id);
    done = at + found->content.size();
  }
  ids.insert(ids.end(), after_.begin(), after_.end());
  return ids;
}

std::string Tokenizer::decode(std::span<const std::uint32_t> ids) const {
  std::vector<std::string> tokens;
  for (const std::uint32_t id : ids) {
    const AddedToken* added = nullptr;
    // The added tokens are searched before the model's pieces, so an id known to both takes its
    // text and its special flag from here; of two entries with one id the later wins.
    for (const AddedToken& token : added_) {
      if (token.id == id) added = &token;
    }
    if (added != nullptr) {
      if (!added->special) tokens.push_back(added->content);
    } else if (id < model_.size()) {
      tokens.push_back(model_.piece(id));
    }
  }
  std::string text;
  for (const std::string& token : decode_(std::move(tokens))) text += token;
  return utf8_lossy(text);
}

}  // namespace dubdesk
