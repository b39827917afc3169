#pragma once
// A library with one project made from a film, and the harness that calls the commands.
#include <filesystem>
#include <memory>
#include <string>

#include "core/command/command_table.hpp"
#include "core/job/job_kinds.hpp"
#include "library/studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::test {

inline std::string project_document(const std::string& id, const std::string& kind) {
  return "{\n  \"id\": \"" + id + "\",\n  \"title\": \"Film\",\n  \"short\": null,\n  \"kind\": \"" +
         kind + "\",\n  \"created\": \"2025-03-01T14:22:33Z\",\n  \"source\": null,\n"
         "  \"origin\": null\n}\n";
}

struct Library {
  explicit Library(std::filesystem::path tool, const CommandTable& table)
      : harness(&table),
        studio(std::make_shared<Studio>(temp / "settings.json", temp.path(),
                                        Result<std::filesystem::path>(std::move(tool)),
                                        temp / "library")) {
    harness.state().manage(studio);
    harness.state().manage(std::make_shared<JobKinds>());
  }

  // A project folder holding project.json of the kind and the film.json text.
  std::filesystem::path project(const std::string& id, const std::string& kind,
                                const std::string& film_json) const {
    const auto folder = temp / "library" / id;
    temp.write(folder / "project.json", project_document(id, kind));
    temp.write(folder / "film.json", film_json);
    return folder;
  }

  testing::TempFolder temp;
  testing::InvokeHarness harness;
  std::shared_ptr<Studio> studio;
};

}  // namespace dubdesk::test
