/*
 * Builds a throwaway library holding one project folder, writes its four JSON documents at
 * construction, and runs program commands against it through an invoke harness. The studio and the
 * exchange table are handed to the harness as shared state, so a command and the test look at the
 * same objects. A test can overwrite a document with write before a call. It then compares the
 * reply with the job events and with the entries kept in the table, which are read under its lock.
 */
#pragma once
// A library with one studio project ("night-train") whose tool is the real ffmpeg, called
// through the program's commands as the shell calls them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/exchanges.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "library/studio.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::exchange_test {

// Awkward on purpose: names padded with spaces or wholly blank, roles with and without an actor,
// and a cut that is a number, null or false. Tests built on it can tell trimming apart from
// copying, and a cut line from one whose cut field is merely present.
inline Json studio_script() {
  return parse(R"({"title": "Night Train", "fps": 25,
    "roles": [{"id": "A", "name": " Anna "}, {"id": "B", "name": "Boris", "actor": " Ira "},
              {"id": "C", "name": "   ", "actor": "  "}, {"id": "D", "name": "Dora"}],
    "lines": [{"id": "L1", "roleId": "A", "text": "Hello  there", "short": "Hi", "window": [10, 50]},
              {"id": "L2", "roleId": "B", "text": "Bye", "window": [60, 90]},
              {"id": "L3", "roleId": "A", "text": "Gone", "window": [91, 95], "cut": 2},
              {"id": "L4", "roleId": "C", "text": "See", "window": [96, 99]},
              {"id": "L5", "roleId": "A", "text": "Kept", "window": [1, 9], "cut": null},
              {"id": "L6", "roleId": "D", "text": "Never", "window": [2, 8], "cut": false}]})");
}

// The frame rate appears twice, as fps 25 and as 25/1, and the two must agree. With 100 frames the
// film lasts 4 seconds.
inline Json studio_film() {
  return parse(R"({"fps": 25, "rate": {"num": 25, "den": 1}, "timecode": null, "frames": 100,
    "width": 64, "height": 36, "aspect": "landscape", "voiceLufs": -16, "voiceLevelSet": false,
    "masterGainDb": 0, "bedLufs": -23.5, "spoken": "en", "hasBed": true, "ai": ["x"],
    "built": "2025-03-01T14:22:33Z", "source": "source/film.mov", "dupFrames": 3})");
}

class StudioProject {
 public:
  // kind "film" gives the default mix a bed of kind "me", "video" one of kind "original".
  explicit StudioProject(std::string kind = "film", bool real_tool = true)
      : StudioProject(std::move(kind), real_tool ? std::optional<Result<std::filesystem::path>>(test::real_ffmpeg())
                                                 : std::nullopt) {}
  // With the tool's location as start-up found it (an error when it was missing).
  StudioProject(std::string kind, std::optional<Result<std::filesystem::path>> tool)
      : studio(testing::folder_studio(dir.path(), std::move(tool))) {
    // Both are shared pointers, so what a command stores in exchanges is what entry and tokens
    // read later.
    harness.state().manage(studio);
    harness.state().manage(exchanges);
    // kind is spliced into the JSON unescaped, so it must be a plain word without quotes or
    // backslashes.
    write("project.json", R"({"id": "night-train", "title": "Night Train", "short": null, "kind": ")" +
                              kind + R"(", "created": "2025-01-01T00:00:00Z", "source": null, "origin": null})");
    write("script.json", studio_script().dump());
    write("film.json", studio_film().dump());
    write("session.json", R"({"lines": {}, "takes": {}, "fx": {"v": 3, "gate": 12}})");
  }

  std::filesystem::path library() const { return dir / "library"; }
  std::filesystem::path project() const { return library() / "night-train"; }
  std::filesystem::path out() const { return dir / "out"; }

  // Creates the project folder on demand, which is how the constructor's first write brings it
  // into being. The stream is a temporary closed at the end of the statement, so a command called
  // next reads the whole text.
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(project());
    std::ofstream(project() / name, std::ios::binary | std::ios::trunc) << text;
  }

  Json call(const std::string& name, Json args) {
    return testing::reply_json(harness.invoke(name, std::move(args)));
  }

  // Payloads in the order they were emitted, since the emitter was last cleared; events of other
  // names are dropped.
  std::vector<Json> job_events() {
    std::vector<Json> events;
    for (const auto& event : harness.emitter.events()) {
      if (event.name == "job") events.push_back(event.payload);
    }
    return events;
  }

  // exchange_inspect answering its dialog with the path (none: cancelled).
  Json inspect(std::optional<std::filesystem::path> pick, bool folder,
               const std::string& title = "Inspect") {
    // The dialog's answer has to be in place before the call, because call returns only once the
    // command has replied.
    if (pick) {
      harness.dialogs.answer(*pick);
    } else {
      harness.dialogs.cancel();
    }
    return call("exchange_inspect", Json{{"id", "night-train"}, {"folder", folder}, {"title", title}});
  }

  // Null for an unknown token. The returned pointer shares ownership, so the entry stays valid
  // after the lock is released, even if the table drops it.
  std::shared_ptr<const ExchangeEntry> entry(std::uint64_t token) {
    auto entries = exchanges->entries.lock();
    const auto found = (*entries)->find(token);
    return found == (*entries)->end() ? nullptr : found->second;
  }

  std::vector<std::uint64_t> tokens() {
    std::vector<std::uint64_t> out;
    auto entries = exchanges->entries.lock();
    for (const auto& [token, kept] : **entries) out.push_back(token);
    return out;
  }

  // Declared first because studio is built from its path; being destroyed last, the folder
  // outlives the harness and the state that use it.
  testing::TempFolder dir;
  std::shared_ptr<Studio> studio;
  std::shared_ptr<Exchanges> exchanges = std::make_shared<Exchanges>();
  testing::InvokeHarness harness;
};

}  // namespace dubdesk::exchange_test
