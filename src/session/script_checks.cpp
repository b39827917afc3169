/*
 * Checks a script document in stages: its overall shape and size, then the roles, then the
 * revision log, and last the lines one by one. Roles and log go first because lines refer to them:
 * the role ids and the last revision number travel to the line checks in a shared context. That
 * context also gathers the line ids and "ext" values met so far, so one context must serve the
 * whole script for duplicates to be found. The first failure is returned at once.
 */
#include "session/script_checks.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/ascii_case.hpp"
#include "core/error_ints.hpp"
#include "core/json/compact_size.hpp"
#include "core/text_checks.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {

namespace {

// Limits that errors report as "max" are signed, like the parameter.
constexpr std::int32_t kMaxLines = 4000;
// Compared with the compact size of the parsed document, not with the length of any text it was
// read from.
constexpr std::uint64_t kMaxBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxRoles = 64;
constexpr std::size_t kMaxRevisions = 200;
// Higher than the number of entries allowed, since revision numbers may skip: a short log can
// still end at 1000.
constexpr std::uint64_t kMaxRev = 1000;
constexpr std::uint64_t kMaxChangeCount = 10000;
// In bytes, for role ids and line ids alike.
constexpr std::size_t kMaxIdLength = 16;
constexpr std::size_t kMaxRoleText = 60;
constexpr std::size_t kMaxAt = 40;
constexpr std::size_t kMaxFrom = 200;
// Shared by a line's text, its previous text and its optional text fields.
constexpr std::int32_t kMaxText = 2000;
constexpr std::int32_t kMaxExt = 64;
constexpr std::int32_t kMaxPron = 500;

using IdSet = std::unordered_set<std::string>;

// Wraps the error so that one return statement fits functions giving a Status as well as those
// giving a Result.
Unexpected fail(AppError error) { return Unexpected(std::move(error)); }

// Faults in the log and in a line's "rev", "cut" or "was" share this code; only the detail tells
// them apart.
Unexpected revision_invalid(std::string detail) {
  return fail(error_new(ErrorCode::RevisionInvalid).with_detail(detail));
}

// The member's value, or nullptr when it is missing or null (both count as absent).
const Json* member(const Json& object, const char* key) {
  // The pointer leads into the document itself, so it holds only while that document lives and
  // stays unchanged.
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Callers must have tested is_string first, because get_ref throws on a value of another type.
const std::string& text_of(const Json& value) { return value.get_ref<const std::string&>(); }

// A JSON number written without fraction or exponent and not negative.
std::optional<std::uint64_t> as_unsigned(const Json& value) {
  // Goes first because is_number_integer is also true for unsigned numbers, and a value above the
  // signed maximum would turn negative in the branch below.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// A JSON number without fraction or exponent that fits a signed 64-bit frame number.
std::optional<std::int64_t> as_signed(const Json& value) {
  // Large unsigned values are refused before the cast: 2^63 would otherwise come out as a negative
  // frame.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Tests the type before the text is touched; a text of exactly `max` characters passes.
bool is_text_within(const Json& value, std::size_t max) {
  return value.is_string() && char_count(text_of(value)) <= max;
}

bool is_optional_text_within(const Json& object, const char* key, std::size_t max) {
  const Json* value = member(object, key);
  return value == nullptr || is_text_within(*value, max);
}

// Not blank; the limit counts the characters before trimming.
bool is_named_text(const Json& value, std::size_t max) {
  return is_text_within(value, max) && !is_blank(text_of(value));
}

// One to 16 ASCII letters or digits, so the byte length is also the number of characters.
bool is_role_id(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& id = text_of(value);
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (const char ch : id) {
    if (!is_ascii_alnum(ch)) return false;
  }
  return true;
}

// Has the length limits of a role id but leaves the choice of characters to is_key_text.
bool is_line_id(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& id = text_of(value);
  if (id.empty() || id.size() > kMaxIdLength) return false;
  return is_key_text(id);
}

// Looks at keys only, so an unknown member is refused even when its value is null, although
// member() would treat it as absent.
template <std::size_t N>
bool has_only_members(const Json& object, const std::array<std::string_view, N>& names) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const std::string_view name : names) known = known || key == name;
    if (!known) return false;
  }
  return true;
}

struct Window {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// Judges the shape alone, so that check_line can report a malformed window and a misplaced one
// differently: [5, 3] is read here and fails in is_ordered, while [5] or [5.0, 9] gives nothing.
std::optional<Window> read_window(const Json& value) {
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  const auto start = as_signed(value[0]);
  const auto end = as_signed(value[1]);
  if (!start || !end) return std::nullopt;
  return Window{*start, *end};
}

// An empty window such as [10, 10] fails. Passing means that both ends are non-negative, which the
// later casts to unsigned rely on.
bool is_ordered(const Window& window) { return window.start >= 0 && window.start < window.end; }

// Fills `role_ids` for the line checks. Without "roles" the set stays empty, and a line that names
// a role then fails.
Status check_roles(const Json& script, IdSet& role_ids) {
  const Json* roles = member(script, "roles");
  if (roles == nullptr) return {};
  if (!roles->is_array() || roles->size() > kMaxRoles) {
    return fail(error_new(ErrorCode::CastTooMany));
  }
  static constexpr std::array<std::string_view, 3> kRoleMembers = {"id", "name", "actor"};
  for (const Json& role : *roles) {
    if (!role.is_object()) {
      return fail(error_new(ErrorCode::CastInvalid).with_detail("a role is an object"));
    }
    const Json* id = member(role, "id");
    if (id == nullptr || !is_role_id(*id)) {
      return fail(error_new(ErrorCode::CastInvalid).with_detail("bad role id"));
    }
    const Json* name = member(role, "name");
    const Json* actor = member(role, "actor");
    // The name is required and the actor is optional, but an actor that is given must not be
    // blank. The id has already passed, so the error can quote it.
    if (!has_only_members(role, kRoleMembers) || name == nullptr ||
        !is_named_text(*name, kMaxRoleText) ||
        (actor != nullptr && !is_named_text(*actor, kMaxRoleText))) {
      return fail(error_new(ErrorCode::CastInvalid)
                      .with_detail("role " + text_of(*id) + ": bad fields"));
    }
    // Role ids are compared exactly: "A" and "a" are two roles.
    if (!role_ids.insert(text_of(*id)).second) {
      return fail(error_new(ErrorCode::CastDuplicate).with_string("role", text_of(*id)));
    }
  }
  return {};
}

// The count is required: a missing or null one fails, while 0 passes.
bool is_change_count(const Json& entry, const char* key) {
  const Json* value = member(entry, key);
  const auto count = value != nullptr ? as_unsigned(*value) : std::nullopt;
  return count && *count <= kMaxChangeCount;
}

// "rev" is listed only to be accepted as a known key; check_revision_log tests its value before
// calling this.
bool has_entry_fields(const Json& entry) {
  static constexpr std::array<std::string_view, 7> kEntryMembers = {
      "rev", "at", "kind", "from", "added", "changed", "removed"};
  if (!has_only_members(entry, kEntryMembers)) return false;
  if (!is_change_count(entry, "added") || !is_change_count(entry, "changed") ||
      !is_change_count(entry, "removed")) {
    return false;
  }
  const Json* at = member(entry, "at");
  const Json* from = member(entry, "from");
  const Json* kind = member(entry, "kind");
  // Comparing "kind" with a text is false for a value of another type, so it needs no string test
  // of its own.
  return at != nullptr && is_text_within(*at, kMaxAt) && from != nullptr &&
         is_text_within(*from, kMaxFrom) && kind != nullptr &&
         (*kind == "conform" || *kind == "script");
}

// The last revision of the log: the "rev" of its last entry, 0 without entries.
Result<std::uint64_t> check_revision_log(const Json& script) {
  const Json* log = member(script, "revisions");
  if (log == nullptr) return 0;
  if (!log->is_array() || log->size() > kMaxRevisions) {
    // The limit is spelled out in this text and has to change together with kMaxRevisions.
    return revision_invalid("the log is a list of up to 200 entries");
  }
  std::uint64_t previous = 0;
  for (const Json& entry : *log) {
    if (!entry.is_object()) return revision_invalid("an entry is an object");
    const Json* value = member(entry, "rev");
    const auto rev = value != nullptr ? as_unsigned(*value) : std::nullopt;
    // Starting from 0 makes the first number at least 1. Gaps are allowed: 1, 4, 9 passes, while
    // 1, 4, 4 stops at the third entry. As the numbers rise, the last one is also the highest.
    if (!rev || *rev <= previous || *rev > kMaxRev) {
      return revision_invalid("revision numbers rise");
    }
    if (!has_entry_fields(entry)) {
      return revision_invalid("revision " + std::to_string(*rev) + ": bad fields");
    }
    previous = *rev;
  }
  return previous;
}

// Tests a range rather than looking up an entry: with entries 1 and 4, the value 3 passes. With no
// entries `last` is 0, so "rev" may only be 0 and a "cut" is refused whatever its value.
bool is_in_log(const Json& line, const char* key, std::uint64_t lowest, std::uint64_t last) {
  const Json* value = member(line, key);
  if (value == nullptr) return true;
  const auto rev = as_unsigned(*value);
  return rev && *rev >= lowest && *rev <= last;
}

// The line's previous text and window; its window is not bounded by the film.
bool is_previous_version(const Json& was) {
  static constexpr std::array<std::string_view, 2> kWasMembers = {"text", "window"};
  // An empty object is refused, yet either member may be missing, so a change of only the text or
  // only the window can be recorded.
  if (!was.is_object() || was.empty() || !has_only_members(was, kWasMembers)) return false;
  if (!is_optional_text_within(was, "text", kMaxText)) return false;
  const Json* window = member(was, "window");
  if (window == nullptr) return true;
  const auto read = read_window(*window);
  return read && is_ordered(*read);
}

// Works on the untrimmed text, so surrounding white space counts towards the limit.
bool is_ext(const Json& value) {
  return is_named_text(value, kMaxExt) && !has_control_char(text_of(value));
}

// `end` belongs to an ordered window, so it is positive.
bool is_deadline_after(const Json& value, std::int64_t end) {
  // Beyond the signed range a deadline is still an integer, and past every window.
  if (value.is_number_unsigned()) {
    // A deadline may equal the window's end: for [10, 50], 50 passes and 49 fails.
    return value.get<std::uint64_t>() >= static_cast<std::uint64_t>(end);
  }
  // Negative deadlines end up here and fail against the positive `end`; a fraction such as 50.0
  // fails because it is no integer.
  return value.is_number_integer() && value.get<std::int64_t>() >= end;
}

// Holds a reference to the caller's role ids, which must outlive it; the two sets at the end grow
// with each line checked.
struct LineContext {
  const IdSet& role_ids;
  std::uint64_t last_rev;
  bool bounded;
  std::uint64_t frames;
  IdSet ids;   // line ids with ASCII capitals made small
  IdSet exts;  // trimmed "ext" values
};

// The id is settled first because the later errors name the line by it. Until then only `number`,
// the line's position counted from 1, can point to the line.
Status check_line(const Json& line, std::uint64_t number, LineContext& context) {
  const Json* id_value = line.is_object() ? member(line, "id") : nullptr;
  if (id_value == nullptr || !is_line_id(*id_value)) {
    return fail(error_new(ErrorCode::ScriptLineId).with_number("n", number));
  }
  const std::string& id = text_of(*id_value);
  auto line_error = [&id](ErrorCode code) { return error_new(code).with_string("line", id); };

  // One insert both tests and records the id, so "L1" after "l1" is a duplicate. The error quotes
  // the id as written.
  if (!context.ids.insert(ascii_lower(id)).second) {
    return fail(line_error(ErrorCode::ScriptLineDuplicate));
  }
  const Json* ext = member(line, "ext");
  if (ext != nullptr && !is_ext(*ext)) {
    return fail(with_int(line_error(ErrorCode::ScriptExtLength), "max", kMaxExt));
  }
  if (!is_optional_text_within(line, "pron", kMaxPron)) {
    return fail(with_int(line_error(ErrorCode::ScriptPronLength), "max", kMaxPron));
  }
  if (!is_in_log(line, "rev", 0, context.last_rev)) {
    return revision_invalid(id + ": rev is not in the revision log");
  }
  if (!is_in_log(line, "cut", 1, context.last_rev)) {
    return revision_invalid(id + ": cut is not in the revision log");
  }
  const Json* was = member(line, "was");
  // A previous version needs a "rev" beside it. The range of "rev" was tested above, so only its
  // presence matters here.
  if (was != nullptr && (member(line, "rev") == nullptr || !is_previous_version(*was))) {
    return revision_invalid(id + ": bad previous version");
  }
  // Trimming makes " 12" and "12" the same value; the text was checked above, so it is known to be
  // a string here.
  if (ext != nullptr &&
      !context.exts.insert(std::string(trim_white_space(text_of(*ext)))).second) {
    return fail(line_error(ErrorCode::ScriptExtDuplicate).with_string("ext", text_of(*ext)));
  }

  const Json* text = member(line, "text");
  // An empty string passes, since only a missing, null or non-string text is refused.
  if (text == nullptr || !text->is_string()) return fail(line_error(ErrorCode::ScriptLineText));
  if (char_count(text_of(*text)) > static_cast<std::size_t>(kMaxText)) {
    return fail(with_int(line_error(ErrorCode::ScriptLineTooLong), "max", kMaxText));
  }
  const Json* window_value = member(line, "window");
  const auto window = window_value != nullptr ? read_window(*window_value) : std::nullopt;
  if (!window) return fail(line_error(ErrorCode::ScriptLineWindow));
  // The order test comes first, so the end is positive when it is cast. The end may equal
  // `frames`: with 100 frames [90, 100] passes and [90, 101] fails.
  if (!is_ordered(*window) ||
      (context.bounded && static_cast<std::uint64_t>(window->end) > context.frames)) {
    return fail(with_long(with_long(line_error(ErrorCode::ScriptLineOutside), "from",
                                    window->start),
                          "to", window->end));
  }
  for (const char* field : {"short", "note", "picture", "source"}) {
    if (!is_optional_text_within(line, field, kMaxText)) {
      return fail(line_error(ErrorCode::ScriptLineField).with_string("field", field));
    }
  }
  // Has to follow the window check, as it compares with the window's end.
  const Json* deadline = member(line, "deadline");
  if (deadline != nullptr && !is_deadline_after(*deadline, window->end)) {
    return fail(line_error(ErrorCode::ScriptLineDeadline));
  }
  const Json* role = member(line, "roleId");
  // The type test must precede text_of. Ids are matched exactly, so "a" does not find the role
  // "A"; a null "roleId" means no role.
  if (role != nullptr && (!role->is_string() || !context.role_ids.contains(text_of(*role)))) {
    return fail(line_error(ErrorCode::ScriptLineRole));
  }
  return {};
}

}  // namespace

Status validate_script(const Json& script, bool bounded, std::uint64_t frames) {
  // A value that is not an object has no "lines".
  const Json* lines = script.is_object() ? member(script, "lines") : nullptr;
  if (lines == nullptr || !lines->is_array()) return fail(error_new(ErrorCode::ScriptNotObject));
  if (lines->size() > static_cast<std::size_t>(kMaxLines)) {
    return fail(with_int(error_new(ErrorCode::ScriptTooManyLines), "max", kMaxLines));
  }
  if (compact_json_size(script) > kMaxBytes) return fail(error_new(ErrorCode::ScriptTooBig));

  // Must stay alive until the last line is checked, because the context below only refers to it.
  IdSet role_ids;
  if (auto roles = check_roles(script, role_ids); !roles) return roles;
  const auto last_rev = check_revision_log(script);
  if (!last_rev) return fail(last_rev.error());

  LineContext context{role_ids, *last_rev, bounded, frames, {}, {}};
  std::uint64_t number = 0;
  for (const Json& line : *lines) {
    // Raised before the call, so the first line is reported as 1.
    if (auto checked = check_line(line, ++number, context); !checked) return checked;
  }
  return {};
}

}  // namespace dubdesk
