// The export folder helpers on real folders and links: the folder dialogs' starting
// folder, the canonical folder, and the refusal of destinations inside the project.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/file_names.hpp"
#include "export/export_folders.hpp"
#include "library/studio.hpp"
#include "support/folder_studio.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Turns a result into JSON that can be compared as text: the path relative to the root on success,
// the serialised error otherwise.
Json outcome(const Result<fs::path>& result, const fs::path& root) {
  if (!result) {
    Json error = serialize_app_error(result.error());
    // The detail's wording is not under test, so a fixed mark replaces it. Errors without params,
    // such as delivery.ownFolder, pass unchanged.
    if (error.contains("params") && error["params"].contains("detail")) error["params"]["detail"] = "…";
    return error;
  }
  // This works on the text of the path and resolves no links. A result that still went through a
  // link would show as "elsewhere/into-rain" and fail its case.
  return result->lexically_relative(root).string();
}

Json origin(const std::optional<fs::path>& folder, const fs::path& root) {
  return folder ? Json(folder->lexically_relative(root).string()) : Json(nullptr);
}

TEST(ExportFolders, StartTheDialogsAndRefuseTheProjectsOwnFolder) {
  const testing::TempFolder scratch;
  // The root is made canonical first because the helpers return canonical paths. If the temporary
  // folder were itself reached through a link, the relative paths would otherwise climb out with
  // "..".
  const fs::path dir = fs::canonical(scratch.path());
  const auto studio = testing::folder_studio(dir);
  const fs::path rain = dir / "library/rain";
  // The origin is inserted as raw JSON, so a case can pass a quoted path, null or a number such as
  // 7.
  const auto project = [&](const std::string& origin_json) {
    scratch.write(rain / "project.json", R"({"id":"rain","title":"Rain","kind":"video","origin":)" + origin_json + "}");
  };
  // "rain-2" begins with the project's own folder name, so a check by plain text prefix would
  // wrongly refuse it. Creating "out/deep" also creates the project folder that project.json is
  // written to.
  for (const char* made : {"library/rain/out/deep", "library/rain-2", "films", "elsewhere"}) {
    fs::create_directories(dir / made);
  }
  scratch.write(dir / "films/film.mov", "");
  // One link leads into the project and one to its sibling. Their own paths both lie outside the
  // project, so only resolving them tells the two apart.
  fs::create_directory_symlink(rain / "out", dir / "elsewhere/into-rain");
  fs::create_directory_symlink(dir / "library/rain-2", dir / "elsewhere/beside-rain");
  project("null");

  struct Case {
    const char* name;
    // Run later, in the loop, so that each origin case writes its project.json just before it is
    // read.
    std::function<Json()> run;
    std::string expected;
  };
  // The cases share one folder tree and run in order. The fifth leaves project.json broken, which
  // the later ones can bear: they ask for other ids or only compare folders.
  const std::vector<Case> cases = {
      {"origin a folder", [&] { project(R"(")" + (dir / "films").string() + R"(")"); return origin(project_origin_folder(*studio, "rain"), dir); }, R"("films")"},
      {"origin a file", [&] { project(R"(")" + (dir / "films/film.mov").string() + R"(")"); return origin(project_origin_folder(*studio, "rain"), dir); }, "null"},
      {"origin gone", [&] { project(R"(")" + (dir / "gone").string() + R"(")"); return origin(project_origin_folder(*studio, "rain"), dir); }, "null"},
      {"origin not a text", [&] { project("7"); return origin(project_origin_folder(*studio, "rain"), dir); }, "null"},
      {"project.json not JSON", [&] { scratch.write(rain / "project.json", "{"); return origin(project_origin_folder(*studio, "rain"), dir); }, "null"},
      {"an invalid project id", [&] { return origin(project_origin_folder(*studio, "../rain"), dir); }, "null"},
      {"an unknown project", [&] { return origin(project_origin_folder(*studio, "snow"), dir); }, "null"},
      {"a sibling named like the project", [&] { return outcome(outside_project(dir / "library/rain-2", rain), dir); }, R"("library/rain-2")"},
      {"a link to the sibling", [&] { return outcome(outside_project(dir / "elsewhere/beside-rain", rain), dir); }, R"("library/rain-2")"},
      {"the library above the project", [&] { return outcome(outside_project(dir / "library", rain), dir); }, R"("library")"},
      {"the project itself", [&] { return outcome(outside_project(rain, rain), dir); }, R"({"code":"delivery.ownFolder"})"},
      {"the project with a trailing separator", [&] { return outcome(outside_project(dir / "library/rain/", rain / ""), dir); }, R"({"code":"delivery.ownFolder"})"},
      {"a folder inside it", [&] { return outcome(outside_project(rain / "out/deep", rain), dir); }, R"({"code":"delivery.ownFolder"})"},
      {"a link into it", [&] { return outcome(outside_project(dir / "elsewhere/into-rain", rain), dir); }, R"({"code":"delivery.ownFolder"})"},
      {"a path through .. into it", [&] { return outcome(outside_project(dir / "library/rain-2/../rain/out", rain), dir); }, R"({"code":"delivery.ownFolder"})"},
      {"a destination that does not exist", [&] { return outcome(outside_project(dir / "nowhere", rain), dir); },
       R"({"code":"folder.unwritable","params":{"folder":")" + (dir / "nowhere").string() + R"(","detail":"…"}})"},
      {"a project that does not exist", [&] { return outcome(outside_project(dir / "films", dir / "library/snow"), dir); },
       R"({"code":"folder.unwritable","params":{"folder":")" + (dir / "library/snow").string() + R"(","detail":"…"}})"},
      {"canonical_folder through a link", [&] { return outcome(canonical_folder(dir / "elsewhere/into-rain/deep"), dir); }, R"("library/rain/out/deep")"},
      {"canonical_folder of a missing folder", [&] { return outcome(canonical_folder(dir / "films/nowhere"), dir); },
       R"({"code":"folder.unwritable","params":{"folder":")" + (dir / "films/nowhere").string() + R"(","detail":"…"}})"},
  };
  // The comparison is on compact text, so the order of keys counts too: code before params, and
  // folder before detail.
  for (const Case& c : cases) EXPECT_EQ(compact(c.run()), c.expected) << c.name;
}

}  // namespace
}  // namespace dubdesk
