/*
 * Turns a found release into the record and the JSON that the page sees, and holds the small
 * helpers for the updater's shared state.
 */
#include <string>

#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "update/updates.hpp"

namespace dubdesk {
namespace {

std::string note(const Json& document, const char* language) {
  if (!document.is_object()) return {};
  auto notes = document.find("notes_i18n");
  if (notes == document.end() || !notes->is_object()) return {};
  auto text = notes->find(language);
  if (text == notes->end() || !text->is_string()) return {};
  return std::string(trim_white_space(text->get_ref<const std::string&>()));
}

}  // namespace

UpdateInfo update_info(const FoundUpdate& update, bool ready) {
  // Filled by position: both notes are strings, so swapping them, here or in the struct, would
  // compile and mix up the languages.
  return UpdateInfo{update.version, note(update.document, "uk"), note(update.document, "en"),
                    update.date_ms, ready};
}

Json update_info_json(const UpdateInfo& info) {
  Json notes = Json::object();
  notes["uk"] = info.notes_uk;
  notes["en"] = info.notes_en;
  Json out = Json::object();
  out["version"] = info.version;
  out["notes"] = std::move(notes);
  // An unknown date is written as null, so the key is there in both cases.
  out["date"] = info.date_ms ? Json(*info.date_ms) : Json(nullptr);
  out["ready"] = info.ready;
  return out;
}

AppError poisoned_lock_error() {
  return error_internal("poisoned lock: another task failed inside");
}

// Works on the state it is given and takes no lock itself. The found release stays, so it can be
// downloaded again.
void drop_held_file(HeldUpdate& held) {
  if (held.file) discard_path(*held.file);
  held.file.reset();
}

}  // namespace dubdesk
