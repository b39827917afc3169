/*
 * Turns a project's script, cues and earlier clips into lookups by role id, line or cue, finds
 * clip paths that would collide, and creates a folder under the first free name. The readers share
 * small text helpers that treat a missing key and a value of another type alike. A bad role id
 * fails the whole role reading, while the cue and clip indexes skip elements they cannot use.
 * Those indexes and the list of lines point into the JSON they were given, so it must also stay
 * unmodified while they are in use.
 */
#include "export/delivery/delivery_inputs.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <unordered_set>

#include <sys/stat.h>

#include "core/json/json_member.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

// The manifest puts the id in a folder name, and this alphabet leaves no room for separators, dots
// or spaces: "A1" passes, "a-1" does not.
bool is_role_id(std::string_view id) {
  if (id.empty() || id.size() > 16) return false;
  for (const char c : id) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string trimmed_text(const Json& role, std::string_view key) {
  const Json* value = json_member(role, key);
  if (!value || !value->is_string()) return {};
  return std::string(trim_white_space(value->get_ref<const std::string&>()));
}

std::string_view text_view(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  return value && value->is_string() ? std::string_view(value->get_ref<const std::string&>())
                                     : std::string_view();
}

// Needed beside text_view, which answers an empty view both for an absent text and for an empty
// one.
bool has_text(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  return value && value->is_string();
}

}  // namespace

Result<RoleMap> read_script_roles(const Json& script) {
  RoleMap roles;
  const Json* list = script.is_object() ? json_member(script, "roles") : nullptr;
  if (!list || !list->is_array()) return roles;
  for (const Json& role : *list) {
    if (!role.is_object() || !has_text(role, "id") || !is_role_id(text_view(role, "id"))) {
      return Unexpected(error_new(ErrorCode::CastInvalid).with_detail("bad role id"));
    }
    ScriptRole read{std::string(text_view(role, "id")), trimmed_text(role, "name"),
                    trimmed_text(role, "actor")};
    // The key is a separate copy because read, its id included, is moved into the map as the
    // value.
    std::string id = read.id;
    roles.insert_or_assign(std::move(id), std::move(read));
  }
  return roles;
}

CueIndex index_cues_by_line(const Json& cues_document) {
  CueIndex index;
  const Json* cues = cues_document.is_object() ? json_member(cues_document, "cues") : nullptr;
  if (!cues || !cues->is_array()) return index;
  for (const Json& cue : *cues) {
    // On a repeated line the map keeps its first key view and replaces only the pointer, so key
    // and value may come from different cues of the same document.
    if (cue.is_object() && has_text(cue, "line")) index.insert_or_assign(text_view(cue, "line"), &cue);
  }
  return index;
}

PreviousClips index_previous_clips(const Json& clips, bool usable) {
  PreviousClips index;
  if (!usable || !clips.is_array()) return index;
  for (const Json& clip : clips) {
    if (!clip.is_object() || !has_text(clip, "cue") || !has_text(clip, "file") ||
        !has_text(clip, "inputs")) {
      continue;
    }
    index.insert_or_assign(text_view(clip, "cue"),
                           PreviousClip{text_view(clip, "file"), text_view(clip, "inputs")});
  }
  return index;
}

std::vector<const Json*> live_lines(const Json& script) {
  std::vector<const Json*> lines;
  const Json* list = script.is_object() ? json_member(script, "lines") : nullptr;
  if (!list || !list->is_array()) return lines;
  for (const Json& line : *list) {
    const Json* cut = line.is_object() ? json_member(line, "cut") : nullptr;
    // Any value but null drops the line, even false or an empty text. An element that is not an
    // object has no "cut" and is kept, so callers must expect one.
    if (cut && !cut->is_null()) continue;
    lines.push_back(&line);
  }
  return lines;
}

std::vector<std::string> duplicate_names(const std::vector<PlanFile>& files) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> repeated;
  for (const PlanFile& file : files) {
    // Paths that differ only in case name one file on a case-insensitive file system. With
    // "a.wav", "A.wav" and "a.wav", the last two are reported and the first is not.
    if (!seen.insert(unicode_lower(file.path)).second) repeated.push_back(file.path);
  }
  return repeated;
}

Result<fs::path> create_free_folder(const fs::path& parent, std::string_view base) {
  for (int n = 1; n <= 99; ++n) {
    const std::string name = n == 1 ? std::string(base) : std::string(base) + "-" + std::to_string(n);
    fs::path candidate = parent / name;
    // mkdir itself tells an existing name (file or folder) from other failures, with no
    // window between a test and the creation.
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    // Saved at once, because building the error below may overwrite errno. A missing parent also
    // ends here, since mkdir creates one level only.
    const int failure = errno;
    if (failure == EEXIST) continue;
    return Unexpected(error_new(ErrorCode::FolderUnwritable)
                          .with_string("folder", utf8_lossy(candidate.native()))
                          .with_detail(std::error_code(failure, std::generic_category())));
  }
  return Unexpected(error_new(ErrorCode::FolderNoFreeName)
                        .with_string("name", std::string(base))
                        .with_string("folder", utf8_lossy(parent.native())));
}

}  // namespace dubdesk
