#pragma once
// Storing the takes the program renders itself: comps assembled from pieces of takes and
// edited copies of a take. Both answer TakeSaved. A comp's temporary file is removed when
// the store fails; an edit's incoming file is the caller's to remove afterwards.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/json/json.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

// The "textKey" of a take of the table and its "variant" when that reads; none without a
// text key.
std::optional<std::pair<std::string, std::optional<Variant>>> take_text_key(
    const Json& session, std::string_view file);

struct CompRequest {
  std::string wav;       // encode_wav24 of the comp at 48000 Hz
  Qc qc;                 // measured over the same samples
  TempFile temp;         // created in the takes folder with the name "comp"
  std::filesystem::path project;
  std::filesystem::path takes;
  std::string line;
  Json line_value;       // the line's script value
  std::vector<Piece> pieces;
  TakeMeta meta;         // validated by the caller
};

// Writes the image, reads it back, then under the project's lock sets the digest, the qc and,
// from the pieces' source takes, the text key and variant (a stale source wins), the
// lowest revision and the sync warning, and enters the comp.
Result<Json> save_comp_take(CompRequest request);

struct EditRetarget {
  std::string text_key;
  std::uint32_t rev = 0;
};

struct EditRequest {
  std::filesystem::path project;
  std::filesystem::path takes;
  std::string line;
  std::string source;                   // the edited take's file name
  std::optional<EditRetarget> retarget;  // stored as a take of another line
  std::filesystem::path incoming;       // written by save_incoming
  double seconds = 0;
  TakeMeta meta;
};

// Under the project's lock takes the text key, revision and variant from the source take (or the
// retarget) and enters the edit.
Result<Json> save_edit_take(EditRequest request);

}  // namespace dubdesk
