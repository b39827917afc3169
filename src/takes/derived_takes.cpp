/*
 * Stores rendered takes, comps and edits, with metadata inherited from the takes they were made
 * of. Both kinds lock the project, load session.json, derive the text key, variant and revision
 * from its "takes" table and pass the result to put_take. The lock is held from before the load
 * until after put_take, so the session that was read is the one being changed. A comp also gets
 * its digest and length from the finished audio before the lock is taken, which keeps that work
 * out of the locked stretch.
 */
#include "takes/derived_takes.hpp"

#include <span>

#include "audio_file/parse.hpp"
#include "core/digest.hpp"
#include "project/project_lock.hpp"
#include "takes/json_object_file.hpp"
#include "takes/put_take.hpp"
#include "takes/text_key.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// The pointer reaches into `session` and holds only while that object lives unchanged. A missing
// table and an entry that is not an object both give null.
const Json* table_entry(const Json& session, std::string_view file) {
  const auto table = session.find("takes");
  if (table == session.end() || !table->is_object()) return nullptr;
  const auto entry = table->find(std::string(file));
  return entry != table->end() && entry->is_object() ? &*entry : nullptr;
}

// A JSON integer may be held as signed or unsigned, so both are range-checked before narrowing:
// 4294967295 is kept, while 4294967296, -1 and 3.0 give none.
std::optional<std::uint32_t> entry_rev(const Json* entry) {
  if (entry == nullptr) return std::nullopt;
  const auto rev = entry->find("rev");
  if (rev == entry->end() || !rev->is_number_integer()) return std::nullopt;
  if (rev->is_number_unsigned()) {
    const auto value = rev->get<std::uint64_t>();
    if (value <= UINT32_MAX) return static_cast<std::uint32_t>(value);
    return std::nullopt;
  }
  const auto value = rev->get<std::int64_t>();
  if (value < 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// A missing file starts an empty session, but an unreadable or corrupt one is an error, so it is
// not replaced by a fresh table.
Result<Json> load_session(const fs::path& path) {
  auto stored = load_json_file(path);
  if (!stored) return Unexpected(std::move(stored.error()));
  return *stored ? std::move(**stored) : Json::object();
}

}  // namespace

std::optional<std::pair<std::string, std::optional<Variant>>> take_text_key(
    const Json& session, std::string_view file) {
  const Json* entry = table_entry(session, file);
  if (entry == nullptr) return std::nullopt;
  const auto key = entry->find("textKey");
  if (key == entry->end() || !key->is_string()) return std::nullopt;
  const auto variant = entry->find("variant");
  // A variant that is absent or does not read leaves the key usable on its own.
  return std::pair{key->get<std::string>(),
                   variant == entry->end() ? std::nullopt : variant_from_value(*variant)};
}

Result<Json> save_comp_take(CompRequest request) {
  auto written = finish_temp_file(std::move(request.temp), request.wav);
  if (!written) return Unexpected(error_io(written.error()));
  // A view of request.wav, not a copy; the parsing and the digest both use the bytes in memory, so
  // the string must stay in place until then.
  const auto image =
      std::span(reinterpret_cast<const std::uint8_t*>(request.wav.data()), request.wav.size());
  auto info = parse_wav(image);
  if (!info) return Unexpected(std::move(info.error()));
  const double seconds = round_to_millisecond(info->seconds);
  TakeMeta meta = std::move(request.meta);
  meta.digest = sha1_hex(image);

  auto lock = lock_project(request.project);
  if (!lock) return Unexpected(std::move(lock.error()));
  const fs::path session_path = request.project / "session.json";
  auto session = load_session(session_path);
  if (!session) return Unexpected(std::move(session.error()));

  // A comp with any piece recorded against an older text is stale itself.
  std::optional<std::pair<std::string, std::optional<Variant>>> first_found;
  std::optional<std::pair<std::string, std::optional<Variant>>> first_stale;
  std::optional<std::uint32_t> rev;
  bool sync_warn = false;
  for (const Piece& piece : request.pieces) {
    if (auto key = take_text_key(*session, piece.take)) {
      // A piece is stale when its stored key differs from the key of the line's present text for
      // the same variant. The first such piece wins, so the comp shows as stale too.
      if (!first_stale && key->first != text_key(request.line_value, key->second)) {
        first_stale = key;
      }
      // The move empties `key`, so it has to come after the stale check has compared and copied
      // it.
      if (!first_found) first_found = std::move(key);
    }
    const Json* entry = table_entry(*session, piece.take);
    // Keeps the lowest revision: pieces with 5, 3 and none give 3. Pieces without a readable
    // revision are passed over, and if none has one the comp has none.
    if (const auto piece_rev = entry_rev(entry); piece_rev && (!rev || *piece_rev < *rev)) {
      rev = piece_rev;
    }
    if (entry != nullptr) {
      const auto warn = entry->find("syncWarn");
      if (warn != entry->end() && warn->is_boolean() && warn->get<bool>()) sync_warn = true;
    }
  }
  const auto& chosen = first_stale ? first_stale : first_found;
  meta.text_key = chosen ? std::optional(chosen->first) : std::nullopt;
  meta.variant = chosen ? chosen->second : std::nullopt;
  meta.rev = rev;
  // The flag is either true or absent; false is not stored.
  meta.sync_warn = sync_warn ? std::optional(true) : std::nullopt;
  meta.qc = request.qc;
  auto put = put_take(session_path, *session, request.takes, request.line, meta, *written);
  if (!put) {
    discard_path(*written);
    return Unexpected(std::move(put.error()));
  }
  return take_saved(put->file, seconds, std::move(put->meta));
}

Result<Json> save_edit_take(EditRequest request) {
  auto lock = lock_project(request.project);
  if (!lock) return Unexpected(std::move(lock.error()));
  const fs::path session_path = request.project / "session.json";
  auto session = load_session(session_path);
  if (!session) return Unexpected(std::move(session.error()));
  TakeMeta meta = std::move(request.meta);
  // A retargeted edit belongs to another line, so the source's key and revision do not apply. The
  // variant then stays as the caller's metadata has it.
  if (request.retarget) {
    meta.text_key = request.retarget->text_key;
    meta.rev = request.retarget->rev;
  } else {
    const Json* source = table_entry(*session, request.source);
    const auto key = take_text_key(*session, request.source);
    meta.text_key = key ? std::optional(key->first) : std::nullopt;
    meta.rev = entry_rev(source);
    meta.variant = std::nullopt;
    // Read from the entry itself rather than from `key`, so a source without a text key still
    // passes on its variant.
    if (source != nullptr) {
      if (const auto variant = source->find("variant"); variant != source->end()) {
        meta.variant = variant_from_value(*variant);
      }
    }
  }
  auto put = put_take(session_path, *session, request.takes, request.line, meta, request.incoming);
  if (!put) return Unexpected(std::move(put.error()));
  return take_saved(put->file, request.seconds, std::move(put->meta));
}

}  // namespace dubdesk
