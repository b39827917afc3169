#pragma once
// Measuring a stored take again and recording the fresh figures in session.json.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

// Measures takes/<file> of the project folder, then under the project's lock replaces the "qc" of
// the take's entry (adding the entry, or the take table, when missing). "take.missing"
// ("take") for a name that is no take name or no regular file in takes/;
// "take.unreadable" ("take", and "detail" when reading failed) for a file that cannot be
// read or is no WAV the studio keeps; the errors of reading and writing session.json, which
// is then left as it was ("file.corrupt" also for a document that is no JSON object).
Result<Qc> take_qc_task(const std::filesystem::path& project, std::string_view file);

}  // namespace dubdesk
