#pragma once
// A library for exchange_open and roles packages written by independent writers: Python's
// zipfile for well-formed ones, the tests' raw writer for forged ones, the zip tool for
// encrypted and streamed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json/writer.hpp"
#include "library/studio.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/raw_zip.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::exchange_test {

namespace fs = std::filesystem;
using testing::folder_names;

inline std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string pretty(const Json& value) {
  return json_text(value, JsonLayout::Pretty).value();
}

// The members of a roles package in their order: name and bytes.
using Members = std::vector<std::pair<std::string, std::string>>;

inline Json roles_manifest() {
  return parse(R"({"format": 1, "kind": "roles", "created": "2025-03-01T14:22:33Z",
    "source": {"project": "night-train", "uid": "0123456789abcdef0123", "title": "  Night Train "},
    "roles": [{"id": "A", "name": " Anna "}, {"id": "B", "name": "Boris", "actor": "Ira"}],
    "lines": [{"id": "L1", "role": "A", "sent": "0123456789abcdef"},
              {"id": "L2", "role": "B", "sent": "fedcba9876543210"}],
    "preroll": 2.0, "picture": true, "bed": true, "all": false, "roomTone": false})");
}

inline Json roles_script() {
  return parse(R"({"title": "Night Train", "fps": 25,
    "roles": [{"id": "A", "name": "Anna"}, {"id": "B", "name": "Boris"}],
    "lines": [{"id": "L1", "roleId": "A", "text": "Hello", "window": [10, 50]},
              {"id": "L2", "roleId": "B", "text": "Bye", "window": [60, 90]}]})");
}

inline Json roles_film() {
  return parse(R"({"fps": 25, "rate": {"num": 25, "den": 1}, "timecode": "00:00:00:00",
    "frames": 100, "width": 64, "height": 36, "aspect": "landscape", "voiceLufs": -16,
    "voiceLevelSet": false, "masterGainDb": 0, "bedLufs": -23.5, "spoken": "en",
    "hasBed": true, "ai": [], "built": "2025-03-01T14:22:33Z", "source": "source/film.mov"})");
}

inline Json roles_session() {
  return parse(R"({"lines": {}, "takes": {}, "fx": {"v": 3, "gate": 12, "comp": 55}})");
}

// The members of a valid roles package with a picture of the given bytes.
inline Members roles_members(const std::string& picture) {
  return {{"exchange.json", pretty(roles_manifest())},
          {"script.json", pretty(roles_script())},
          {"film.json", pretty(roles_film())},
          {"session.json", pretty(roles_session())},
          {"picture.mp4", picture}};
}

// The package written by Python's zipfile: JSON members deflated, the picture stored.
inline void python_zip(const fs::path& target, const Members& members) {
  const fs::path parts = target.parent_path() / (target.filename().string() + ".parts");
  fs::create_directories(parts);
  Json spec = Json::array();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const fs::path file = parts / std::to_string(i);
    std::ofstream(file, std::ios::binary) << members[i].second;
    spec.push_back({members[i].first, file.string()});
  }
  const fs::path spec_file = parts / "spec.json";
  std::ofstream(spec_file) << spec.dump();
  const fs::path script = parts / "write.py";
  std::ofstream(script) << R"(import json, sys, zipfile
spec = json.load(open(sys.argv[1]))
with zipfile.ZipFile(sys.argv[2], "w") as z:
    for name, path in spec:
        method = zipfile.ZIP_STORED if name.endswith(".mp4") else zipfile.ZIP_DEFLATED
        z.write(path, name, compress_type=method)
)";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" +
                              spec_file.string() + "' '" + target.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove_all(parts);
}

// The members for the raw writer: the picture stored, the rest deflated.
inline std::vector<testing::RawMember> raw_members(const Members& members) {
  std::vector<testing::RawMember> raw;
  for (const auto& [name, bytes] : members) raw.push_back({name, bytes, !name.ends_with(".mp4")});
  return raw;
}

// A studio whose library is "library" in a temporary folder, and the program's commands.
class LibraryFixture {
 public:
  LibraryFixture() : studio(testing::folder_studio(dir.path())) {
    fs::create_directories(library());
    harness.state().manage(studio);
  }

  fs::path library() const { return dir / "library"; }

  // exchange_open answering the dialog with the path (none: cancelled).
  Json open(const std::optional<fs::path>& pick, const std::string& title = "Open roles") {
    if (pick) {
      harness.dialogs.answer(*pick);
    } else {
      harness.dialogs.cancel();
    }
    return testing::reply_json(harness.invoke("exchange_open", Json{{"title", title}}));
  }

  std::vector<Json> events() {
    std::vector<Json> events;
    for (const auto& event : harness.emitter.events()) events.push_back(testing::event_json(event));
    return events;
  }

  testing::TempFolder dir;
  std::shared_ptr<Studio> studio;
  testing::InvokeHarness harness;
};

}  // namespace dubdesk::exchange_test
