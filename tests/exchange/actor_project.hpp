#pragma once
// An actor's project opened from a real roles package of the studio's project, takes
// stored in it by save_take as the booth stores them.
#include <gtest/gtest.h>

#include <cstdio>

#include "audio_file/wav24.hpp"
#include "roles_fixture.hpp"
#include "studio_project.hpp"

namespace dubdesk::exchange_test {

inline std::string wav(std::size_t samples) {
  std::vector<float> data(samples);
  for (std::size_t i = 0; i < samples; ++i) data[i] = (i % 48 < 24) ? 0.1F : -0.1F;
  return encode_wav24(data, 48000);
}

// An actor's project opened from the studio's roles package (roles A and B, lines L1, L2
// and L5), in the actor's own library.
struct ActorProject {
  ActorProject() {
    fs::create_directories(studio.out());
    studio.harness.dialogs.answer(studio.out() / "roles.dubdesk");
    const Json packed = studio.call("exchange_roles_out",
                                    Json{{"id", "night-train"},
                                         {"opts", {{"roles", {"A", "B"}}, {"picture", false}, {"bed", false}}},
                                         {"title", "Send"}});
    EXPECT_TRUE(packed.contains("ok")) << compact(packed);
    const Json opened = actor.open(studio.out() / "roles.dubdesk");
    EXPECT_TRUE(opened.contains("ok")) << compact(opened);
    id = opened["ok"]["id"];
    fs::create_directories(out());
  }

  fs::path project() const { return actor.library() / id; }
  fs::path out() const { return actor.dir / "back"; }
  Json script() const { return parse(read_bytes(project() / "script.json")); }
  void write_script(const Json& script) const {
    std::ofstream(project() / "script.json", std::ios::trunc) << script.dump();
  }

  // save_take as the booth uploads a take; gives the stored file's name.
  std::string save(const std::string& line, std::size_t n) {
    testing::ShellCall call;
    call.name = "save_take";
    const std::string bytes = wav(4800 + n);
    call.body = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    char capture[40];
    std::snprintf(capture, sizeof capture, "00000000-0000-4000-8000-%012zu", ++captures);
    call.headers = {{"x-project", id}, {"x-line", line}, {"x-capture", capture},
                    {"x-meta", R"({"rating": 4, "note": "warm", "variant": "full", "author": "me", "batch": "b1"})"}};
    const Json reply = testing::reply_json(actor.harness.invoke(call));
    EXPECT_TRUE(reply.contains("ok")) << compact(reply);
    return reply["ok"].value("file", std::string());
  }

  void star(const std::string& line, const std::string& file) {
    Json session = parse(read_bytes(project() / "session.json"));
    session["lines"][line]["star"] = file;
    std::ofstream(project() / "session.json", std::ios::trunc) << session.dump();
  }

  Json pack(bool all, const std::string& author, const fs::path& pick, const std::string& title = "Return") {
    actor.harness.dialogs.answer(pick);
    return testing::reply_json(actor.harness.invoke(
        "exchange_return", Json{{"id", id}, {"opts", {{"all", all}, {"author", author}}}, {"title", title}}));
  }

  std::vector<Json> job_events() {
    std::vector<Json> events;
    for (const auto& event : actor.harness.emitter.events()) {
      if (event.name == "job" && event.payload["kind"] == "export") events.push_back(event.payload);
    }
    return events;
  }

  StudioProject studio{"film", false};
  LibraryFixture actor;
  std::string id;
  std::size_t captures = 0;
};

}  // namespace dubdesk::exchange_test
