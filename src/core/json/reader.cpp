#include "core/json/reader.hpp"

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace dubdesk {
namespace {

// How far the parser has read: the count of bytes handed out and whether it asked for a
// byte past the end. The parser reads strictly forward, one byte at a time.
struct ReadProgress {
  const char* begin = nullptr;
  std::size_t consumed = 0;
  bool end_reached = false;
};

class TrackedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedIterator(const char* at, ReadProgress* progress) : at_(at), progress_(progress) {}

  const char& operator*() const {
    progress_->consumed = static_cast<std::size_t>(at_ - progress_->begin) + 1;
    return *at_;
  }
  TrackedIterator& operator++() {
    ++at_;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator before = *this;
    ++at_;
    return before;
  }
  bool operator==(const TrackedIterator& other) const {
    const bool same = at_ == other.at_;
    if (same) progress_->end_reached = true;
    return same;
  }
  bool operator!=(const TrackedIterator& other) const { return !(*this == other); }

 private:
  const char* at_;
  ReadProgress* progress_;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

enum class Phase { Open, AfterKey, AfterValue };

// The members of an object as the vector they are stored in.
using Members = std::vector<Json::object_t::value_type>;

// Above this many members an object gets a hash index of its keys, so that reading a large
// object stays linear (the ordered map itself searches linearly).
constexpr std::size_t kIndexFrom = 16;

struct Frame {
  Json* container = nullptr;
  bool is_object = false;
  Phase phase = Phase::Open;
  bool refuse_duplicates = false;
  std::size_t elements = 0;
  std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
};

class DomBuilder {
 public:
  DomBuilder(std::string_view text, const JsonReadOptions& options, ReadProgress& progress)
      : text_(text), options_(options), progress_(progress) {}

  bool null() { return scalar(Json(nullptr), false); }
  bool boolean(bool value) { return scalar(Json(value), false); }
  bool number_integer(std::int64_t value) { return scalar(Json(value), true); }
  bool number_unsigned(std::uint64_t value) { return scalar(Json(value), true); }
  bool number_float(double value, const std::string&) { return scalar(Json(value), true); }
  bool string(std::string& value) { return scalar(Json(std::move(value)), false); }
  bool binary(Json::binary_t&) { return fail_here("binary data is not JSON"); }

  bool start_object(std::size_t) { return open(Json::object(), true); }
  bool start_array(std::size_t) { return open(Json::array(), false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    Frame& frame = frames_.back();
    Members& members = frame.container->get_ref<Json::object_t&>();
    if (const auto existing = find_member(frame, members, name)) {
      if (frame.refuse_duplicates) return fail_here("duplicate field `" + name + "`");
      slot_ = &members[*existing].second;
    } else {
      if (frame.index) frame.index->emplace(name, members.size());
      // The key is known to be new: append without the ordered map's linear search.
      members.emplace_back(name, nullptr);
      slot_ = &members.back().second;
      if (!frame.index && members.size() > kIndexFrom) build_index(frame, members);
    }
    if (options_.refuse_duplicates) key_ = name;
    frame.phase = Phase::AfterKey;
    value_end_ = progress_.consumed;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure);

  JsonResult<Json> result() && {
    if (error_) return tl::unexpected(std::move(*error_));
    return std::move(root_);
  }

 private:
  static std::optional<std::size_t> find_member(const Frame& frame, const Members& members,
                                                const std::string& name) {
    if (frame.index) {
      const auto found = frame.index->find(name);
      if (found == frame.index->end()) return std::nullopt;
      return found->second;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].first == name) return i;
    }
    return std::nullopt;
  }

  static void build_index(Frame& frame, const Members& members) {
    frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
    for (std::size_t i = 0; i < members.size(); ++i) frame.index->emplace(members[i].first, i);
  }

  // Where a new value goes: the root, the next array element or the member just keyed.
  Json* place(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    frame.phase = Phase::AfterValue;
    ++frame.elements;
    if (frame.is_object) {
      *slot_ = std::move(value);
      return slot_;
    }
    frame.container->get_ref<Json::array_t&>().push_back(std::move(value));
    return &frame.container->back();
  }

  bool scalar(Json value, bool is_number) {
    place(std::move(value));
    // A number is only known to end when the parser has read the byte after it.
    value_end_ = progress_.consumed - (is_number && !progress_.end_reached ? 1 : 0);
    if (frames_.empty()) root_done_ = true;
    return true;
  }

  bool open(Json empty, bool is_object) {
    if (frames_.size() >= options_.max_depth) return fail_here("recursion limit exceeded");
    if (options_.refuse_duplicates && !frames_.empty()) {
      const Frame& parent = frames_.back();
      path_.push_back(parent.is_object ? key_ : std::to_string(parent.elements));
    }
    Frame frame;
    frame.is_object = is_object;
    frame.container = place(std::move(empty));
    frame.refuse_duplicates =
        is_object && options_.refuse_duplicates && options_.refuse_duplicates(path_);
    frames_.push_back(std::move(frame));
    value_end_ = progress_.consumed;
    return true;
  }

  bool close() {
    frames_.pop_back();
    if (options_.refuse_duplicates && !frames_.empty()) path_.pop_back();
    value_end_ = progress_.consumed;
    if (frames_.empty()) root_done_ = true;
    return true;
  }

  // The failure at the byte with the given 1-based count (0: before the first byte).
  bool fail_at(std::string message, std::size_t count) {
    error_ = json_error_at(std::move(message), text_, count);
    return false;
  }

  bool fail_here(std::string message) { return fail_at(std::move(message), progress_.consumed); }

  std::size_t skip_blanks(std::size_t at) const {
    while (at < text_.size() && is_blank(text_[at])) ++at;
    return at;
  }

  std::string_view text_;
  const JsonReadOptions& options_;
  ReadProgress& progress_;
  Json root_;
  bool root_done_ = false;
  std::vector<Frame> frames_;
  Json* slot_ = nullptr;
  std::string key_;
  std::vector<std::string> path_;
  std::size_t value_end_ = 0;  // bytes up to the end of the last complete token
  std::optional<JsonError> error_;
};

// The fault of a byte sequence that the tokenizer refused where a value (or a key string)
// was expected, in the reader's words.
std::string token_fault(std::string_view what, bool at_end, char first) {
  const auto says = [&](std::string_view part) {
    return what.find(part) != std::string_view::npos;
  };
  if (says("invalid string: control character")) {
    return "control character (\\u0000-\\u001F) found while parsing a string";
  }
  if (says("invalid string: ill-formed UTF-8 byte")) return "invalid unicode code point";
  if (says("invalid string:")) {
    if (at_end) return "EOF while parsing a string";
    if (says("surrogate U+D800..U+DBFF")) return "lone leading surrogate in hex escape";
    if (says("surrogate U+DC00..U+DFFF")) return "invalid unicode code point";
    return "invalid escape";
  }
  if (at_end) return "EOF while parsing a value";
  if (says("invalid number")) return "invalid number";
  if (says("invalid literal") && (first == 't' || first == 'f' || first == 'n')) {
    return "expected ident";
  }
  return "expected value";
}

bool DomBuilder::parse_error(std::size_t, const std::string&,
                             const nlohmann::detail::exception& failure) {
  const std::string_view what = failure.what();
  const bool tokenizer_fault = what.find("; last read: '") != std::string_view::npos;
  if (failure.id == 406) {  // a number too large for a double
    return fail_at("number out of range", progress_.consumed - (progress_.end_reached ? 0 : 1));
  }

  // The offending token starts at the first byte after the last complete token, past the
  // separator that the parser accepted there.
  std::size_t at = skip_blanks(value_end_);
  const Frame* frame = frames_.empty() ? nullptr : &frames_.back();
  bool after_separator = false;
  if (frame && at < text_.size()) {
    const char separator = frame->phase == Phase::AfterValue ? ','
                           : frame->phase == Phase::AfterKey ? ':'
                                                             : 0;
    if (separator && text_[at] == separator) {
      after_separator = true;
      at = skip_blanks(at + 1);
    }
  }
  const bool at_end = at >= text_.size();
  const char first = at_end ? 0 : text_[at];
  const std::size_t token = at_end ? text_.size() : at + 1;
  const std::size_t stop = progress_.end_reached ? text_.size() : progress_.consumed;

  if (!frame) {
    if (root_done_) return fail_at("trailing characters", token);
    if (at_end) return fail_at("EOF while parsing a value", token);
    return fail_at(
        tokenizer_fault ? token_fault(what, progress_.end_reached, first) : "expected value",
        tokenizer_fault ? stop : token);
  }
  const char* eof_inside =
      frame->is_object ? "EOF while parsing an object" : "EOF while parsing a list";
  const char closer = frame->is_object ? '}' : ']';

  if (frame->phase == Phase::AfterValue && !after_separator) {
    if (at_end) return fail_at(eof_inside, token);
    return fail_at(frame->is_object ? "expected `,` or `}`" : "expected `,` or `]`", token);
  }
  if (frame->phase == Phase::AfterKey && !after_separator) {
    if (at_end) return fail_at(eof_inside, token);
    return fail_at("expected `:`", token);
  }
  // A key (in an object, unless a key was just read) or a value is expected here.
  if (at_end) return fail_at(after_separator ? "EOF while parsing a value" : eof_inside, token);
  if (after_separator && frame->phase == Phase::AfterValue && first == closer) {
    return fail_at("trailing comma", token);
  }
  const bool wants_key = frame->is_object && frame->phase != Phase::AfterKey;
  if (wants_key && first != '"') return fail_at("key must be a string", token);
  if (tokenizer_fault) return fail_at(token_fault(what, progress_.end_reached, first), stop);
  return fail_at("expected value", token);
}

}  // namespace

JsonReadOptions JsonReadOptions::strict() {
  JsonReadOptions options;
  options.refuse_duplicates = [](std::span<const std::string>) { return true; };
  return options;
}

JsonError json_error_at(std::string message, std::string_view text, std::size_t count) {
  JsonError error{std::move(message), 1, 0};
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] == '\n') {
      ++error.line;
      line_start = i + 1;
    }
  }
  error.column = count - line_start;
  return error;
}

JsonResult<Json> json_parse(std::string_view text, const JsonReadOptions& options) {
  ReadProgress progress{text.data()};
  DomBuilder builder(text, options, progress);
  // The parser would skip a byte-order mark silently; a document must not start with one.
  if (text.substr(0, 1) == "\xEF") {
    return tl::unexpected(JsonError{"expected value", 1, 1});
  }
  Json::sax_parse(TrackedIterator(text.data(), &progress),
                  TrackedIterator(text.data() + text.size(), &progress), &builder);
  return std::move(builder).result();
}

}  // namespace dubdesk
