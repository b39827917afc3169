#include "takes/put_take.hpp"

#include <cmath>
#include <system_error>
#include <utility>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "takes/take_numbers.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

AppError not_saved(std::string_view detail) {
  return error_new(ErrorCode::TakeNotSaved).with_detail(detail);
}

}  // namespace

std::uint32_t next_take_number(const fs::path& takes, std::string_view line, const Json& table) {
  return TakeNumbers(takes, table).take(line);
}

Result<StoredTake> put_take(const fs::path& session_path, Json& session, const fs::path& takes,
                            std::string_view line, const TakeMeta& meta,
                            const fs::path& incoming) {
  if (!session.contains("takes") || !session["takes"].is_object()) {
    session["takes"] = Json::object();
  }
  if (!session.contains("lines")) session["lines"] = Json::object();
  Json& table = session["takes"];
  if (table.size() >= kMaxSessionTakes) return Unexpected(not_saved("too many takes"));
  const std::string file = std::string(line) + "-t" +
                           std::to_string(next_take_number(takes, line, table)) + ".wav";
  // The file first, the entry second: a stop between the two leaves a take file that no
  // entry names (listed by the open like any file in takes/, and its number is skipped),
  // never an entry without its file, which no store could fill again.
  if (auto committed = commit_file(incoming, takes / file, Commit::NoReplace); !committed) {
    return Unexpected(not_saved(committed.error().message()));
  }
  Json value = take_meta_to_value(meta);
  table[file] = value;
  if (auto written = write_json_pretty(session_path, session); !written) {
    table.erase(file);
    discard_path(takes / file);
    return Unexpected(std::move(written.error()));
  }
  return StoredTake{file, std::move(value)};
}

double round_to_millisecond(double seconds) { return std::round(seconds * 1000) / 1000; }

Json take_saved(std::string_view file, double seconds, Json meta) {
  Json reply = Json::object();
  reply["file"] = file;
  reply["seconds"] = std::isfinite(seconds) ? Json(seconds) : Json(nullptr);
  reply["meta"] = std::move(meta);
  return reply;
}

Result<fs::path> save_incoming(const fs::path& folder, std::string_view bytes) {
  auto written = write_temp_file(folder, "incoming", bytes);
  if (!written) return Unexpected(not_saved(written.error().message()));
  return std::move(*written);
}

}  // namespace dubdesk
