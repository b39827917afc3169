/*
 * Prunes a session in place and checks what remains. A well-formed name whose file is gone is
 * dropped quietly, while a malformed name, an excess of entries or bad metadata ends with an
 * error. States of removed lines go first, so they cannot make the later checks fail. Voice chains
 * are rewritten last, once everything else has passed.
 */
#include "session/session_checks.hpp"

#include <optional>
#include <system_error>

#include "core/text_checks.hpp"
#include "process/room_tone_files.hpp"
#include "process/voice_recipe.hpp"
#include "takes/put_take.hpp"
#include "takes/take_files.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {

namespace {

constexpr std::size_t kMaxRoleEntries = 1000;  // references, room tones, role chains
constexpr std::size_t kMaxRoleId = 64;

Unexpected invalid(std::string detail) { return Unexpected(error_invalid(detail)); }

// Does not test for an empty id itself; is_role_key adds that for room tones and role chains,
// while references use this form.
bool is_role_key_text(std::string_view id) { return id.size() <= kMaxRoleId && is_key_text(id); }

bool is_role_key(std::string_view id) { return !id.empty() && is_role_key_text(id); }

// With the error code, a path that cannot be examined counts as no file instead of throwing.
bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

Status check_line_takes(Session& session, const std::filesystem::path& takes_dir) {
  for (auto& [line, state] : session.lines) {
    // Runs before files are looked up, so it fails even if the approved take is gone. A missing
    // status also counts as not approved. The reverse is allowed: an approved status may stand
    // without a take.
    if (state.approved && state.status != LineStatus::Approved) {
      return invalid(line + ": an approved take without the approved status");
    }
    for (std::optional<std::string>* take : {&state.star, &state.approved}) {
      if (!*take) continue;
      if (!is_take_of_line(**take, line)) {
        return invalid(line + ": take " + **take + " is of another line");
      }
      // The name is checked before it is joined to a path. The reset works through the pointer and
      // clears the member itself.
      if (!is_file(takes_dir / **take)) take->reset();
    }
  }
  return {};
}

Status check_tones(Session& session, const std::filesystem::path& project_dir) {
  if (session.tones.size() > kMaxRoleEntries) return invalid("too many room tones");
  for (const auto& [role, file] : session.tones) {
    if (!is_role_key(role) || !room_tone_file_id(file)) {
      return invalid("room tone of role " + role + ": bad file " + file);
    }
  }
  // Runs after every name has passed, so a bad name is an error even when its file does not exist.
  keep_existing_files(session.tones, project_dir);
  return {};
}

Status check_refs(Session& session, const std::filesystem::path& takes_dir) {
  for (const auto& [role, take] : session.refs) {
    if (!is_role_key_text(role) || !parse_take_name(take)) {
      return invalid("reference of role " + role + ": bad take " + take);
    }
  }
  keep_existing_files(session.refs, takes_dir);
  return {};
}

Status check_takes(const Session& session) {
  for (const auto& [name, meta] : session.takes) {
    // The line parsed from the file name is what the metadata is checked against. Takes of removed
    // lines are still checked, as only their line states were pruned.
    auto take = require_take_name(parse_take_name(name), name);
    if (!take) return Unexpected(std::move(take.error()));
    if (auto checked = validate_take_meta(meta, take->line); !checked) return checked;
  }
  return {};
}

Status migrate_chains(Session& session) {
  if (session.fx) {
    if (!session.fx->is_object()) return invalid("fx is not an object");
    session.fx = recipe_to_json(migrate_recipe(*session.fx));
  }
  if (session.role_fx.size() > kMaxRoleEntries) return invalid("too many role chains");
  for (auto& [role, chain] : session.role_fx) {
    if (!is_role_key(role) || !chain.is_object()) {
      return invalid("voice chain of role " + role + ": not a chain");
    }
    // Replaces the stored chain with its migrated form, so the session changes even when the chain
    // was accepted.
    chain = recipe_to_json(migrate_recipe(chain));
  }
  return {};
}

}  // namespace

Status validate_session(Session& session, const std::unordered_set<std::string>& line_ids,
                        const std::filesystem::path& takes_dir) {
  std::erase_if(session.lines,
                [&line_ids](const auto& entry) { return !line_ids.contains(entry.first); });
  if (auto checked = check_line_takes(session, takes_dir); !checked) return checked;
  if (session.takes.size() > kMaxSessionTakes) return invalid("too many takes");
  // Counts the references before those without files are dropped.
  if (session.refs.size() > kMaxRoleEntries) return invalid("too many references");
  if (auto checked = check_field_range("preroll", session.preroll, 0, 60); !checked) {
    return checked;
  }
  // Room tones are looked up in the parent of the takes folder, so `takes_dir` must not end in a
  // separator: the parent of "p/takes/" is "p/takes".
  if (auto checked = check_tones(session, takes_dir.parent_path()); !checked) return checked;
  if (auto checked = check_refs(session, takes_dir); !checked) return checked;
  if (auto checked = check_takes(session); !checked) return checked;
  return migrate_chains(session);
}

}  // namespace dubdesk
