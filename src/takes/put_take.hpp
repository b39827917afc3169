#pragma once
// Entering a new take into a project: its number, the rename that gives its file the take
// name and its entry in session.json's take table. Callers hold the project's lock.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

// The most takes a session's table holds; a project with more does not open.
inline constexpr std::size_t kMaxSessionTakes = 20000;

// The lowest number from 1 up that no file of the line (its id compared without regard to
// ASCII case) in the takes folder or its "trash" subfolder and no key of the take table
// carries. Folders or entries that cannot be read are passed over.
std::uint32_t next_take_number(const std::filesystem::path& takes, std::string_view line,
                               const Json& table);

struct StoredTake {
  std::string file;  // <line>-t<N>.wav
  Json meta;         // as it now stands in the take table
};

// Numbers the take, commits `incoming` to the take name without ever replacing a file, then
// writes session.json with its entry. A full table is refused before anything is written
// ("take.notSaved" "too many takes"); a failed rename gives "take.notSaved" with the
// system's text (the commit removes the incoming file then); a failed write of session.json
// removes the take file again and gives the write's error. An incoming file left by a
// refusal before is the caller's.
Result<StoredTake> put_take(const std::filesystem::path& session_path, Json& session,
                            const std::filesystem::path& takes, std::string_view line,
                            const TakeMeta& meta, const std::filesystem::path& incoming);

// The reply of every store: {"file", "seconds" (null when not finite), "meta"}.
Json take_saved(std::string_view file, double seconds, Json meta);

// Seconds rounded to the millisecond.
double round_to_millisecond(double seconds);

// The bytes in a new temporary file ".incoming.<pid>.<n>.tmp" of the folder, on disk;
// "take.notSaved" with the system's text when it cannot be written.
Result<std::filesystem::path> save_incoming(const std::filesystem::path& folder,
                                            std::string_view bytes);

}  // namespace dubdesk
