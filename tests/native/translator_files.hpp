#pragma once
// A models folder holding the translate pack's three files, written from a fixture model.
#include <filesystem>

#include "core/json/json.hpp"
#include "native/t5_fixture.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::testing {

struct TranslatorFiles {
  TempFolder folder;
  std::filesystem::path weights, tokenizer, config;

  TranslatorFiles();
  void write(const FixtureModel& model, const Json& configuration, const Json& tokenizer_document);
};

}  // namespace dubdesk::testing
