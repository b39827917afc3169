/*
 * Turns WAV bytes into a take of a project. store_take checks the request against the script and
 * the audio, measures the sound and writes a temporary file; add_take then decides under the
 * project's lock whether this is a new take, a repeat or a refill. Parsing and measuring come
 * before the lock, which keeps it short. The capture id ties uploads of one recording together, so
 * a sender that missed the answer can send the same bytes again and get the same take.
 */
#include "takes/store_take.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "core/commit.hpp"
#include "core/digest.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/text_checks.hpp"
#include "core/time_stamp.hpp"
#include "project/project_lock.hpp"
#include "takes/json_object_file.hpp"
#include "takes/line_lookup.hpp"
#include "takes/measure_qc.hpp"
#include "takes/put_take.hpp"
#include "takes/script_revision.hpp"
#include "takes/take_files.hpp"
#include "takes/take_meta_checks.hpp"
#include "takes/text_key.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// What add_take needs once the request has passed its checks. incoming stays empty until the
// temporary file exists; digest covers the whole WAV and tells a repeat from a conflict.
struct Upload {
  fs::path project;
  fs::path takes;
  std::string line;
  std::string capture;
  std::string digest;
  double seconds = 0;
  fs::path incoming;
  StoreSource source = StoreSource::Upload;
};

// A capture stored before: the first entry of the table whose "capture" is this one.
const Json* stored_capture(const Json& session, std::string_view capture, std::string& name) {
  const auto table = session.find("takes");
  if (table == session.end() || !table->is_object()) return nullptr;
  for (const auto& [key, entry] : table->items()) {
    if (!entry.is_object()) continue;
    const auto id = entry.find("capture");
    if (id != entry.end() && id->is_string() && id->get_ref<const std::string&>() == capture) {
      // The returned pointer leads into session and holds only while the table is unchanged, so
      // refill_take is given the name instead.
      name = key;
      return &entry;
    }
  }
  return nullptr;
}

// The journal's audio for an entry of the capture whose file is gone from both folders: the
// file under the entry's name first, then the entry's fields that describe the file.
Result<Json> refill_take(const Upload& upload, Json& session, const std::string& name,
                         const TakeMeta& meta) {
  auto committed = commit_file(upload.incoming, upload.takes / name, Commit::NoReplace);
  if (!committed) {
    return Unexpected(error_new(ErrorCode::TakeNotSaved).with_detail(committed.error().message()));
  }
  Json& entry = session["takes"][name];
  const Json measured = take_meta_to_value(meta);
  for (const char* key : {"digest", "qc", "peak", "rms"}) {
    if (measured.contains(key)) {
      entry[key] = measured[key];
    } else {
      // A figure the new audio does not have is erased, so none measured from the lost file
      // remains. Other fields, such as the creation time, keep their first values.
      entry.erase(key);
    }
  }
  if (auto written = write_json_pretty(upload.project / "session.json", session); !written) {
    // Takes the file back out, so the old digest on disk is not left beside audio it does not
    // describe.
    discard_path(upload.takes / name);
    return Unexpected(std::move(written.error()));
  }
  return take_saved(name, upload.seconds, entry);
}

Result<Json> add_take(const Upload& upload, TakeMeta meta) {
  // Held until return, so reading the session, choosing a number and writing back form one step
  // for everyone who takes this lock.
  auto lock = lock_project(upload.project);
  if (!lock) return Unexpected(std::move(lock.error()));
  const fs::path session_path = upload.project / "session.json";
  auto stored = load_json_file(session_path);
  if (!stored) return Unexpected(std::move(stored.error()));
  Json session = *stored ? std::move(**stored) : Json::object();

  std::string name;
  if (const Json* entry = stored_capture(session, upload.capture, name)) {
    const auto take = parse_take_name(name);
    const auto digest = entry->find("digest");
    const bool same_line = take && take->line == upload.line;
    const bool repeat = same_line && digest != entry->end() && digest->is_string() &&
                        digest->get_ref<const std::string&>() == upload.digest;
    // A file in the trash still counts as present, so sending a trashed take again does not bring
    // it back.
    const bool lost =
        !is_existing_file(upload.takes / name) && !is_existing_file(upload.takes / "trash" / name);
    // Other bytes or another line under a known capture is a conflict. The one exception is a
    // journal upload for the same line whose file is in neither folder.
    if (!repeat) {
      if (same_line && lost && upload.source == StoreSource::Journal) {
        return refill_take(upload, session, name, meta);
      }
      return Unexpected(error_new(ErrorCode::TakeCaptureConflict));
    }
    // The digest matches, so the bytes go back under the old name and session.json needs no write.
    if (lost) {
      auto committed = commit_file(upload.incoming, upload.takes / name, Commit::NoReplace);
      if (!committed) {
        return Unexpected(
            error_new(ErrorCode::TakeNotSaved).with_detail(committed.error().message()));
      }
    }
    return take_saved(name, upload.seconds, *entry);
  }

  auto put = put_take(session_path, session, upload.takes, upload.line, meta, upload.incoming);
  if (!put) return Unexpected(std::move(put.error()));
  return take_saved(put->file, upload.seconds, std::move(put->meta));
}

}  // namespace

Result<Json> store_take(const fs::path& project, std::string_view line,
                        std::string_view capture, TakeMeta meta, std::string_view wav,
                        StoreSource source) {
  if (!is_line_id(line)) return Unexpected(error_invalid("bad line id"));
  if (!is_uuid(capture)) return Unexpected(error_invalid("x-capture: not a UUID"));
  auto script = read_json_file(project / "script.json");
  if (!script) return Unexpected(std::move(script.error()));
  const Json document = *script ? std::move(**script) : Json::object();
  auto found = find_line(document, line);
  if (!found) return Unexpected(std::move(found.error()));
  const std::string line_key = text_key(**found, meta.variant);
  // Clamped before narrowing: revision 4294967296 becomes 4294967295 instead of wrapping to 0.
  const auto revision = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(script_revision(document), UINT32_MAX));
  if (wav.size() > kLargestTakeWav) return Unexpected(error_new(ErrorCode::TakeTooBig));
  if (auto checked = validate_take_meta(meta, line); !checked) {
    return Unexpected(std::move(checked.error()));
  }
  const auto image = std::span(reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size());
  auto info = parse_wav(image);
  if (!info) return Unexpected(std::move(info.error()));
  if (meta.rate && *meta.rate != info->rate) {
    return Unexpected(error_invalid("the rate in the metadata differs from the WAV"));
  }
  Upload upload{project, project / "takes", std::string(line), std::string(capture),
                sha1_hex(wav), round_to_millisecond(info->seconds), {}, source};
  const Qc qc = measure_qc(wav_samples_f32(image, *info), info->rate);
  if (const std::error_code made = create_folder_all(upload.takes)) {
    return Unexpected(error_io(made));
  }
  // Written into the takes folder itself, so giving it the take name is a rename within one
  // folder.
  auto incoming = save_incoming(upload.takes, wav);
  if (!incoming) return Unexpected(std::move(incoming.error()));
  upload.incoming = *incoming;

  // These four replace whatever the sender put there, so they describe the bytes received.
  // text_key and rev keep the sender's values and are filled from the script read above only when
  // absent.
  meta.capture = upload.capture;
  meta.digest = upload.digest;
  meta.created = utc_timestamp();
  meta.qc = qc;
  if (!meta.text_key) meta.text_key = line_key;
  if (!meta.rev) meta.rev = revision;
  meta.breaths.reset();
  meta.tone.reset();
  auto saved = add_take(upload, std::move(meta));
  std::error_code ignored;
  // After a commit the path is already gone and this does nothing. It clears the file left by a
  // repeat that needed no refill, or by a refusal such as a full table; an error here must not
  // change the answer.
  fs::remove(upload.incoming, ignored);
  return saved;
}

}  // namespace dubdesk
