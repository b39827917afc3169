#pragma once
// The automation job's "translate" stage: every draft line that does not read as Ukrainian
// is translated with the models folder's translation model, loaded once for the stage.
#include <filesystem>
#include <string_view>
#include <vector>

#include "auto/lines/draft_line.hpp"
#include "core/job/job.hpp"

namespace dubdesk {

// Runs only when `translate` is true, the language is not "uk" and there are lines;
// otherwise nothing is loaded or changed and the answer is false. Reports "translate"
// through auto_stage_progress at 0 and after every line. A translation that reads as
// Russian, or is empty, is refused: the line keeps its text and source and gets "low"
// (once); an accepted one becomes the text, the old text its source. Lines already
// Ukrainian stay. Answers true when the stage ran; a failure of loading or of any line
// ("auto.translate", "cancelled") leaves the lines as they were.
Result<bool> translate_draft_lines(bool translate, std::string_view language, std::vector<DraftLine>& lines,
                                   const std::filesystem::path& models_folder, const JobTicket& ticket,
                                   const ProgressSink& reporter);

}  // namespace dubdesk
