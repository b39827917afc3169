#pragma once
// A takes package returned to the studio: packed by exchange_return from the actor's
// project opened from the studio's own roles package.
#include "actor_project.hpp"

namespace dubdesk::exchange_test {

// The actor's package: L1 and L2 recorded, both chosen, with the room tone.
struct Returned {
  Returned() {
    first = a.save("L1", 1);
    second = a.save("L2", 2);
    a.star("L1", first);
    a.star("L2", second);
    std::ofstream(a.project() / "room-tone.wav", std::ios::binary) << wav(480);
    const Json reply = a.pack(true, "Ivan", a.out() / "takes.dubdesk");
    EXPECT_TRUE(reply.contains("ok")) << compact(reply);
    package = a.out() / "takes.dubdesk";
  }
  Json actor_meta(const std::string& file) const {
    return parse(read_bytes(a.project() / "session.json"))["takes"][file];
  }
  ActorProject a;
  std::string first, second;
  fs::path package;
};

}  // namespace dubdesk::exchange_test
