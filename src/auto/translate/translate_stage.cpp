/*
 * Translates a job's draft lines in order, with progress reported before the model loads and after
 * each line. A line's script is checked before translation, to skip Ukrainian text, and again on
 * the result, to refuse Russian. The work is done in a copy that replaces the caller's lines only
 * once the loop has finished without an error.
 */
#include "auto/translate/translate_stage.hpp"

#include "auto/stage_progress.hpp"
#include "auto/translate/classify_script.hpp"
#include "auto/translate/translate_line.hpp"

namespace dubdesk {
Result<bool> translate_draft_lines(bool translate, std::string_view language, std::vector<DraftLine>& lines,
                                   const std::filesystem::path& models_folder, const JobTicket& ticket,
                                   const ProgressSink& reporter) {
  if (!translate || language == "uk" || lines.empty()) return false;
  auto_stage_progress(reporter, true, "translate", 0);
  auto translator = load_translator(models_folder / kTranslateWeightsFile, models_folder / kTranslateTokenizerFile,
                                    models_folder / kTranslateConfigFile);
  if (!translator) return Unexpected(translator.error());
  std::vector<DraftLine> done = lines;
  for (std::size_t i = 0; i < done.size(); ++i) {
    DraftLine& line = done[i];
    if (classify_script(line.text) != Script::Ukrainian) {
      auto translation = translate_line(*translator, line.text, ticket);
      if (!translation) return Unexpected(translation.error());
      // An empty translation is the model ending at once, not a line with nothing to say.
      if (translation->empty() || classify_script(*translation) == Script::Russian) {
        add_line_flag(line, LineFlag::Low);
      } else {
        // The old text must move to source before the new one overwrites it.
        line.source = std::move(line.text);
        line.text = std::move(*translation);
      }
    }
    // Skipped and refused lines count too: 4 lines give 0.25, 0.5, 0.75 and 1.
    auto_stage_progress(reporter, true, "translate", static_cast<double>(i + 1) / static_cast<double>(done.size()));
  }
  lines = std::move(done);
  return true;
}

}  // namespace dubdesk
