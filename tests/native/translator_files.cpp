/*
 * Places the translator's weights, tokenizer and configuration in a temporary folder and fills
 * them in the form load_translator reads; the paths rely on folder being declared before them.
 */
#include "native/translator_files.hpp"

#include "auto/translate/translator.hpp"

namespace dubdesk::testing {

TranslatorFiles::TranslatorFiles()
    : weights(folder / kTranslateWeightsFile),
      tokenizer(folder / kTranslateTokenizerFile),
      config(folder / kTranslateConfigFile) {}

void TranslatorFiles::write(const FixtureModel& model, const Json& configuration, const Json& tokenizer_document) {
  write_gguf(weights, model);
  folder.write(config, configuration.dump());
  folder.write(tokenizer, tokenizer_document.dump());
}

}  // namespace dubdesk::testing
