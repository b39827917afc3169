/*
 * Measures a stored take's audio afresh and records the figures in its session entry. Reading,
 * parsing and measuring come before the lock, so that slow work does not keep others waiting.
 */
#include "takes/take_qc.hpp"

#include <span>
#include <system_error>
#include <utility>

#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "core/files.hpp"
#include "project/project_lock.hpp"
#include "takes/json_object_file.hpp"
#include "takes/measure_qc.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

Result<Qc> take_qc_task(const fs::path& project, std::string_view file) {
  const fs::path path = project / "takes" / std::string(file);
  std::error_code ec;
  // A take name holds no path separator, so a passing name lies directly in takes/.
  if (!parse_take_name(file) || !fs::is_regular_file(path, ec)) {
    return Unexpected(error_new(ErrorCode::TakeMissing).with_string("take", std::string(file)));
  }
  auto bytes = read_existing_file(path);
  if (!bytes) {
    AppError unreadable = error_new(ErrorCode::TakeUnreadable).with_string("take", std::string(file));
    if (const auto detail = bytes.error().params.find("detail");
        detail != bytes.error().params.end()) {
      unreadable.params["detail"] = *detail;
    }
    return Unexpected(std::move(unreadable));
  }
  const auto image = std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  auto wav = parse_wav(image);
  if (!wav) {
    return Unexpected(error_new(ErrorCode::TakeUnreadable).with_string("take", std::string(file)));
  }
  const Qc qc = measure_qc(wav_samples_f32(image, *wav), wav->rate);

  // The lock is held from loading to writing; a session loaded earlier could be outdated, and
  // writing it back would undo another holder's change.
  auto lock = lock_project(project);
  if (!lock) return Unexpected(std::move(lock.error()));
  const fs::path session_path = project / "session.json";
  auto stored = load_json_file(session_path);
  if (!stored) return Unexpected(std::move(stored.error()));
  Json session = *stored ? std::move(**stored) : Json::object();
  if (!session.contains("takes") || !session["takes"].is_object()) {
    session["takes"] = Json::object();
  }
  // Indexing adds a missing entry as null, which the next line turns into an object. An existing
  // entry keeps its other members.
  Json& entry = session["takes"][std::string(file)];
  if (!entry.is_object()) entry = Json::object();
  entry["qc"] = qc_to_value(qc);
  if (auto written = write_json_pretty(session_path, session); !written) {
    return Unexpected(std::move(written.error()));
  }
  return qc;
}

}  // namespace dubdesk
