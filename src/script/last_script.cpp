/*
 * Imports a picked script file and keeps its name and raw bytes in a locked slot, from which a
 * later call can decode the same bytes with another encoding.
 */
#include "script/last_script.hpp"

#include <system_error>

#include "core/files.hpp"

namespace dubdesk {

Result<ScriptPreview> read_picked_script(LastScript& last, const std::filesystem::path& path) {
  std::string name = file_name_text(path);
  auto bytes = read_existing_file(
      path, ReadLimit{kMaxScriptBytes, error_new(ErrorCode::ScriptImportTooBig).with_number("mb", 16)});
  if (!bytes) return Unexpected(std::move(bytes.error()));
  auto preview = import_script(name, *bytes, EncodingChoice::Automatic);
  if (!preview) return Unexpected(std::move(preview.error()));
  // Locking comes after the read and the import, so a failure in either leaves the previous script
  // in place and neither holds up other users of the slot.
  auto slot = last.slot.lock();
  if (!slot) return Unexpected(std::move(slot.error()));
  **slot = StoredScript{std::move(name), std::move(*bytes)};
  return preview;
}

Result<ScriptPreview> reread_last_script(LastScript& last, EncodingChoice encoding) {
  auto slot = last.slot.lock();
  if (!slot) return Unexpected(std::move(slot.error()));
  const std::optional<StoredScript>& stored = **slot;
  if (!stored) return Unexpected(error_new(ErrorCode::ScriptImportNoFile));
  return import_script(stored->name, stored->bytes, encoding);
}

}  // namespace dubdesk
