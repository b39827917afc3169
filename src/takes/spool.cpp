/*
 * Turns parked captures into a pair of files and back. Records are read through one field table
 * and written by spooled_to_value, so the two must name the same keys. Loading, removing and
 * listing all get their file names from spool_paths. A capture counts as present only when its
 * record parses, names that same capture and has its WAV beside it: load_spooled reports which
 * part fails, while list_spooled skips the entry.
 */
#include "takes/spool.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/files.hpp"
#include "core/json/reader.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/text_checks.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// Accepts whatever JSON value stands there; the shape of a fault is checked by spool_take before a
// record is written, not on reading.
Read<void> read_error(Spooled& record, const Json& value) {
  record.error = value;
  return {};
}

constexpr std::array<Field<Spooled>, 7> kSpooledFields = {{
    {"project", member<&Spooled::project, read_text>},
    {"title", member<&Spooled::title, read_text>},
    {"line", member<&Spooled::line, read_text>},
    {"capture", member<&Spooled::capture, read_text>},
    {"secs", member<&Spooled::secs, read_f64>},
    {"error", read_error},
    {"meta", member<&Spooled::meta, take_meta_from_value>},
}};

Read<Spooled> spooled_from_value(const Json& value) {
  return read_record<Spooled>(value, "struct Spooled", kSpooledFields, RecordForms::ObjectOnly);
}

Status remove_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory) {
    return Unexpected(error_new(ErrorCode::FileWriteFailed)
                          .with_string("file", file_name_text(path))
                          .with_detail(ec));
  }
  return {};
}

}  // namespace

Result<SpoolPaths> spool_paths(const fs::path& folder, std::string_view capture) {
  // The id is checked before it joins a path, so text such as "../x" cannot name a file outside
  // the folder.
  if (!is_uuid(capture)) return Unexpected(error_invalid("bad capture id"));
  const std::string stem(capture);
  return SpoolPaths{folder / (stem + ".wav"), folder / (stem + ".json")};
}

Json spooled_to_value(const Spooled& record) {
  Json value = Json::object();
  value["project"] = record.project;
  value["title"] = record.title;
  value["line"] = record.line;
  value["capture"] = record.capture;
  value["secs"] = float_value(record.secs);
  value["error"] = record.error;
  value["meta"] = take_meta_to_value(record.meta);
  return value;
}

Result<std::optional<Spooled>> read_spooled(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return Unexpected(std::move(bytes.error()));
  // Absence is an empty optional, not an error: load_spooled turns it into spool.missing,
  // list_spooled passes over it.
  if (!*bytes) return std::optional<Spooled>();
  const auto corrupt = [&path](const JsonError& failure) {
    return Unexpected(error_new(ErrorCode::FileCorrupt)
                          .with_string("file", file_name_text(path))
                          .with_detail(failure));
  };
  auto value = json_parse(**bytes, JsonReadOptions::strict());
  if (!value) return corrupt(value.error());
  auto record = spooled_from_value(*value);
  if (!record) return corrupt(record.error());
  return std::optional<Spooled>(std::move(*record));
}

Status write_spooled(const fs::path& path, const Spooled& record) {
  return write_json_pretty(path, spooled_to_value(record));
}

Result<std::pair<Spooled, fs::path>> load_spooled(const fs::path& folder,
                                                  std::string_view capture) {
  auto paths = spool_paths(folder, capture);
  if (!paths) return Unexpected(std::move(paths.error()));
  auto record = read_spooled(paths->json);
  if (!record) return Unexpected(std::move(record.error()));
  // A record must name the capture it is filed under, so a JSON file copied to another id's name
  // counts as missing.
  if (!*record || (*record)->capture != capture) {
    return Unexpected(error_new(ErrorCode::SpoolMissing));
  }
  if (!is_existing_file(paths->wav)) return Unexpected(error_new(ErrorCode::SpoolWavMissing));
  return std::pair{std::move(**record), paths->wav};
}

Status remove_spooled(const fs::path& folder, std::string_view capture) {
  auto paths = spool_paths(folder, capture);
  if (!paths) return Unexpected(std::move(paths.error()));
  // If the WAV then cannot be deleted, the entry has already left the listing, and a second call
  // can finish the work because the absent record counts as removed.
  if (auto removed = remove_file(paths->json); !removed) return removed;
  return remove_file(paths->wav);
}

std::vector<Spooled> list_spooled(const Spool& spool) {
  struct Listed {
    Spooled record;
    fs::file_time_type written;
  };
  std::vector<Listed> listed;
  std::error_code ec;
  fs::directory_iterator entries(spool.folder, ec);
  // A failed open and a failed step both set ec and end the loop, so a folder not made yet gives
  // an empty list and a broken listing gives the entries read so far.
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    const std::string name = file_name_text(entries->path());
    constexpr std::string_view kRecord = ".json";
    if (name.size() < kRecord.size() || !name.ends_with(kRecord)) continue;
    const std::string stem = name.substr(0, name.size() - kRecord.size());
    auto record = read_spooled(entries->path());
    if (!record || !*record) continue;
    auto paths = spool_paths(spool.folder, stem);
    if (!paths || (*record)->capture != stem || !is_existing_file(paths->wav)) continue;
    // Kept apart from ec, which steers the loop. An unreadable time does not drop the entry:
    // last_write_time then returns the smallest time, which sorts it first.
    std::error_code time_ec;
    const auto written = fs::last_write_time(entries->path(), time_ec);
    listed.push_back({std::move(**record), written});
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Listed& a, const Listed& b) { return a.written < b.written; });
  std::vector<Spooled> records;
  records.reserve(listed.size());
  for (Listed& entry : listed) records.push_back(std::move(entry.record));
  return records;
}

}  // namespace dubdesk
