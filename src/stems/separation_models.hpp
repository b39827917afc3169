#pragma once
// Which models count as having made a project's stems: the two separation models of the
// catalogue and the ready-made voice stem of its demo pack, which the demo project records
// as the model of its stems.
#include <string>
#include <vector>

#include "auto/auto_state.hpp"
#include "auto/catalogue.hpp"

namespace dubdesk {

// The SHA-256 texts of the files of the packs "separateFilm" and "separate" and of the
// demo pack's voice stem (its file whose name ends in "-voice.flac"), in that order; a
// digest this build does not know is left out, so no record can claim it.
std::vector<std::string> separation_model_digests(const Catalogue& catalogue);

// The automation's catalogue in which each of those files whose digest this build does not
// know carries the digest of its file in the models folder (model_file_digest), so stems
// made by a model the folder holds stay current. Left as it is while the folder moves.
Catalogue stems_catalogue(const Auto& automation);

}  // namespace dubdesk
