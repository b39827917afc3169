#pragma once
// The studio importing what comes back: takes packages made from the actor's real return
// (repacked by Python's zipfile with a changed manifest or members), folders of WAV files
// that the tool writes, and the studio project's files as the import leaves them.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "exchange/returned_package.hpp"
#include "support/zip_check.hpp"

namespace dubdesk::exchange_test {

// The output of a shell command.
inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// sha1sum's digest of the file.
inline std::string sha1_of(const fs::path& file) {
  return command_output("sha1sum '" + file.string() + "'").substr(0, 40);
}

// What ffprobe says of an audio file's first stream: {"sample_rate", "channels", "codec_name"}.
inline Json probe_audio(const fs::path& file) {
  return parse(command_output("ffprobe -v error -show_entries stream=sample_rate,channels,codec_name -of json '" +
                              file.string() + "'"))["streams"][0];
}

// The tool's lavfi sine of the given seconds written with the output options.
inline void tool_wav(const fs::path& target, const std::string& input, const std::string& options) {
  const std::string command = "ffmpeg -v error -y -f lavfi -i '" + input + "' " + options + " '" + target.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The names in the folder, dot files too; empty when it does not exist.
inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

inline Json picks(std::initializer_list<std::pair<int, const char*>> list) {
  Json out = Json::array();
  for (const auto& [item, line] : list) out.push_back({{"item", item}, {"line", line}});
  return out;
}

// A studio importing into its project "night-train".
struct Importer {
  explicit Importer(StudioProject& project) : studio(project) {}

  std::uint64_t inspect(const fs::path& pick, bool folder) {
    const Json reply = studio.inspect(pick, folder);
    EXPECT_TRUE(reply.contains("ok")) << compact(reply);
    return reply["ok"].value("token", std::uint64_t{0});
  }

  Json import(std::uint64_t token, Json picks, Json more = Json::object(), const std::string& id = "night-train") {
    Json opts = {{"picks", std::move(picks)}};
    for (auto& [key, value] : more.items()) opts[key] = value;
    return studio.call("exchange_import", Json{{"id", id}, {"token", token}, {"opts", opts}});
  }

  // The "job" events of kind "import".
  std::vector<Json> import_events() {
    std::vector<Json> events;
    for (Json& event : studio.job_events()) {
      if (event["kind"] == "import") events.push_back(std::move(event));
    }
    return events;
  }

  fs::path takes() const { return studio.project() / "takes"; }
  std::string session_bytes() const { return read_bytes(studio.project() / "session.json"); }
  Json session() const { return parse(session_bytes()); }

  StudioProject& studio;
};

// The actor's return, and the same package repacked with another manifest or members.
struct ReturnedImport : Returned {
  ReturnedImport() : importer(a.studio) {}

  Json manifest() const { return parse(testing::python_zip_member(package, "exchange.json")); }
  std::string member(const std::string& name) const { return testing::python_zip_member(package, name); }

  // A package of the manifest and, unless replaced or left out, the members of the return.
  fs::path repack(const std::string& name, const Json& manifest, const Members& replaced = {},
                  const std::set<std::string>& left_out = {}) const {
    Members members = {{"exchange.json", pretty(manifest)}};
    std::set<std::string> named;
    for (const auto& [member_name, bytes] : replaced) named.insert(member_name);
    const Json original = this->manifest();
    std::vector<std::string> carried;
    for (const Json& take : original["takes"]) carried.push_back("takes/" + take["file"].get<std::string>());
    if (original["roomTone"] == true) carried.push_back("room-tone.wav");
    for (const std::string& member_name : carried) {
      if (!named.contains(member_name) && !left_out.contains(member_name)) {
        members.emplace_back(member_name, member(member_name));
      }
    }
    for (const auto& pair : replaced) members.push_back(pair);
    const fs::path target = a.out() / name;
    python_zip(target, members);
    return target;
  }

  Importer importer;
};

}  // namespace dubdesk::exchange_test
