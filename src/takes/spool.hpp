#pragma once
// The spool: captures that did not become takes, parked as <capture>.wav (the upload's
// bytes) and <capture>.json (the Spooled record) in the application data folder, outside
// the library. The files are the spool's only state; every file is replaced whole, an
// entry is written WAV first and removed JSON first, and readers ignore half an entry.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

// The managed state of the spool: its folder, made by the first write.
struct Spool {
  explicit Spool(std::filesystem::path folder) : folder(std::move(folder)) {}
  const std::filesystem::path folder;
};

struct Spooled {
  std::string project;
  std::string title;  // at most 200 characters
  std::string line;
  std::string capture;  // the stem of both file names
  double secs = 0;      // the WAV's length, to the millisecond
  Json error;           // the failure that parked it: an object with a text "code"
  TakeMeta meta;
  bool operator==(const Spooled&) const = default;
};

struct SpoolPaths {
  std::filesystem::path wav;
  std::filesystem::path json;
};

// "request.invalid" "bad capture id" unless the capture is a lower-case UUID.
Result<SpoolPaths> spool_paths(const std::filesystem::path& folder, std::string_view capture);

// The keys in declaration order; "meta" as the take metadata's value form.
Json spooled_to_value(const Spooled& record);

// None when the file does not exist; "file.unreadable" or "file.corrupt" ("file", "detail")
// unless it holds one object with each of the seven keys exactly once and no other.
Result<std::optional<Spooled>> read_spooled(const std::filesystem::path& path);
// Pretty, with a final line feed, replacing the file whole.
Status write_spooled(const std::filesystem::path& path, const Spooled& record);

// The complete entry of the capture: "spool.missing" without a record naming it,
// "spool.wavMissing" without its WAV file.
Result<std::pair<Spooled, std::filesystem::path>> load_spooled(const std::filesystem::path& folder,
                                                              std::string_view capture);

// Deletes the record, then the WAV; a missing file counts as deleted. "file.writeFailed"
// ("file", "detail") stops at the first file that cannot be deleted.
Status remove_spooled(const std::filesystem::path& folder, std::string_view capture);

// The complete entries, oldest record first (stable for equal times); never fails.
std::vector<Spooled> list_spooled(const Spool& spool);

}  // namespace dubdesk
