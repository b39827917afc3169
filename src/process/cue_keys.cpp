/*
 * Turns a line's chosen take and its settings into one SHA-1 key by joining their text forms with
 * "|" and hashing the result. cue_inputs starts from a script line: it finds the starred take in
 * the session, resolves the line's recipe and room tone stamp, and hands them to take_inputs,
 * which adds the take's metadata, the tone reference and the timing. The field order and spelling
 * are part of the key, so changing either makes stored keys stop matching.
 */
#include "process/cue_keys.hpp"

#include <cstdint>

#include "core/digest.hpp"
#include "core/file_stamp.hpp"
#include "core/json/json_member.hpp"
#include "core/json/number.hpp"
#include "core/json/writer.hpp"
#include "process/room_tone_files.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {

namespace {

// The compact JSON text of a member, "null" when it is absent.
std::string compact(const Json* value) {
  // An absent member and one holding JSON null give the same text, so adding an explicit null
  // leaves the key unchanged. A value that cannot be written also counts as "null".
  if (value == nullptr) return "null";
  auto text = json_text(*value, JsonLayout::Compact);
  return text ? std::move(*text) : std::string("null");
}

}  // namespace

std::string project_room_tone_key(const std::filesystem::path& folder) {
  return file_stamp(folder / "room-tone.wav");
}

std::string room_tone_key(const std::filesystem::path& folder, const Json& session,
                          const Json& line) {
  const std::filesystem::path tone = line_room_tone(folder, session, line);
  // Only a file other than the project's adds its name, so switching to another file changes the
  // key even if both stamps are equal.
  if (tone == folder / "room-tone.wav") return project_room_tone_key(folder);
  return tone.filename().string() + ":" + file_stamp(tone);
}

std::optional<std::string> take_tone_refs(const Json& session, const Json& line,
                                          std::string_view take) {
  const Json* role = json_member(line, "roleId");
  const Json* refs = json_member(session, "refs");
  if (role == nullptr || !role->is_string() || refs == nullptr) return std::nullopt;
  const Json* ref = json_member(*refs, role->get_ref<const std::string&>());
  if (ref == nullptr || !ref->is_string() || ref->get_ref<const std::string&>() == take ||
      !parse_take_name(ref->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  return ref->get<std::string>();
}

std::string take_inputs(const std::filesystem::path& folder, const Json& line,
                        std::string_view take, const Json& session, const Recipe& recipe,
                        double fps, std::string_view tone_key) {
  const Json* takes = json_member(session, "takes");
  const Json* meta = takes != nullptr ? json_member(*takes, take) : nullptr;
  const auto meta_field = [meta](std::string_view key) {
    return compact(meta != nullptr ? json_member(*meta, key) : nullptr);
  };
  std::optional<std::string> ref;
  // The reference counts only while the recipe's tone is above 0; with tone off, choosing another
  // reference leaves the key as it was.
  if (recipe_param(recipe, "tone") > 0) ref = take_tone_refs(session, line, take);

  std::string text = "vo-process v5";
  text += '|';
  text += take;
  text += '|' + (parse_take_name(take) ? file_stamp(folder / "takes" / take) : "-");
  text += '|' + meta_field("filmStart");
  text += '|' + meta_field("clock");
  text += '|' + meta_field("recipe");
  text += '|' + meta_field("breaths");
  text += '|' + recipe_key(recipe);
  text += '|' + (ref ? "Some(\"" + *ref + "\")" : std::string("None")) + ":1";
  text += '|' + compact(json_member(line, "window"));
  text += '|' + compact(json_member(line, "deadline"));
  text += '|' + plain_number_text(fps);
  text += '|';
  text += tone_key;
  return sha1_hex(text);
}

void cue_inputs(const CueContext& context, const Json& line,
                std::unordered_map<std::string, std::string>& keys) {
  const Json* id = json_member(line, "id");
  if (id == nullptr || !id->is_string()) return;
  const std::string& line_id = id->get_ref<const std::string&>();
  const Json* lines = json_member(context.session, "lines");
  const Json* state = lines != nullptr ? json_member(*lines, line_id) : nullptr;
  const Json* star = state != nullptr ? json_member(*state, "star") : nullptr;
  // Without a starred take nothing is written, so an entry the map already holds for this line
  // stays.
  if (star == nullptr || !star->is_string()) return;
  const Recipe recipe = role_recipe(context.recipe, context.session, line);
  const std::string tone = room_tone_key(context.folder, context.session, line);
  keys[line_id] = take_inputs(context.folder, line, star->get_ref<const std::string&>(),
                              context.session, recipe, context.fps, tone);
}

}  // namespace dubdesk
