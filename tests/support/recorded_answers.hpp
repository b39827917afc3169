#pragma once
// The answers of real runs, kept for the page's tests: with DUBDESK_RECORD_ANSWERS naming a
// folder, each answer given here is written there as "<name>.json" (web/test/fixtures/native
// holds the copies the page's tests replay). Without it nothing is written.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/json/json.hpp"

namespace dubdesk::testing {

inline void record_answer(const std::string& name, const Json& answer) {
  const char* folder = std::getenv("DUBDESK_RECORD_ANSWERS");
  if (folder == nullptr || *folder == '\0') return;
  std::ofstream(std::filesystem::path(folder) / (name + ".json")) << answer.dump(2) << '\n';
}

}  // namespace dubdesk::testing
