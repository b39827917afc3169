/*
 * Tests the checks that compare addresses with the application's own origin: which pages a window
 * may go to, which blob addresses count as downloads and under what file name, and which
 * permission requests get the microphone. The functions take plain values and return a decision,
 * so tables of addresses are enough and no window is opened. The rules differ in strictness, so an
 * address accepted by one may not pass another.
 */
#include "shell/origin.hpp"

#include <gtest/gtest.h>

#include "shell/downloads.hpp"
#include "shell/mic_gate.hpp"

namespace dubdesk {
namespace {

TEST(Navigation, OnlyTheApplicationsOwnOriginIsAllowed) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"app://localhost/", true},
      {"app://localhost/index.html", true},
      {"app://localhost", true},
      {"app://localhost?x=1", true},
      {"app://localhost/#booth", true},
      {"app://localhost.evil.example/", false},
      {"app://localhost:8080/", false},
      {"app://other/", false},
      {"http://localhost/", false},
      {"https://example.com/", false},
      {"ipc://localhost/fonts", false},
      {"studio://localhost/p/picture.mp4", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(navigation_allowed(uri), allowed) << uri;
}

TEST(Navigation, OnlyThePagesOwnBlobsAreDownloads) {
  // Something must follow the slash after the origin. The "null" form is what a browser writes for
  // a blob made by a page with an opaque origin.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"blob:app://localhost/6f1c2d3e-0000-4000-8000-000000000000", true},
      {"blob:app://localhost.evil/6f1c", false},
      {"blob:app://localhost", false},
      {"blob:app://localhost/", false},
      {"blob:https://example.com/6f1c", false},
      {"blob:null/f415886c-d58a-41c2-9a5e-d2d274a122bd", true},
      {"blob:null", false},
      {"blob:null/", false},
      {"blob:nullx/6f1c", false},
      {"app://localhost/6f1c", false},
      {"blob:", false},
  };
  for (const auto& [uri, blob] : cases) EXPECT_EQ(is_page_blob(uri), blob) << uri;
}

TEST(Navigation, APageBlobOffersTheFileNameInItsFragment) {
  // The fragment is percent-decoded first and then cut to what follows the last slash or
  // backslash: "..%2F..%2F.bashrc" becomes "../../.bashrc" and then ".bashrc". An empty name means
  // there is none to offer, as for "..", a line break, or bytes that are not UTF-8.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"blob:null/6f1c#p1-L1-0a1b2c3d.wav", "p1-L1-0a1b2c3d.wav"},
      {"blob:null/6f1c#%D0%A1%D0%B0%D0%B4-L1.wav", "Сад-L1.wav"},
      {"blob:null/6f1c#..%2F..%2F.bashrc", ".bashrc"},
      {"blob:null/6f1c#a%5Cb.wav", "b.wav"},
      {"blob:null/6f1c#..", ""},
      {"blob:null/6f1c#bad%0Aname", ""},
      {"blob:null/6f1c#%FF.wav", ""},
      {"blob:null/6f1c", ""},
      {"https://example.com/x#take.wav", ""},
  };
  for (const auto& [uri, name] : cases) EXPECT_EQ(offered_file_name(uri), name) << uri;
}

TEST(MicGate, OnlyMicrophoneRequestsOfTheApplicationsPagesAreAllowed) {
  struct Case {
    PermissionAsk ask;
    GateDecision expected;
  };
  const auto mic = PermissionKind::Microphone;
  const std::vector<Case> cases = {
      {{mic, "app://localhost/"}, GateDecision::Allow},
      {{mic, "app://localhost/index.html"}, GateDecision::Allow},
      {{PermissionKind::Camera, "app://localhost/"}, GateDecision::Default},
      {{PermissionKind::Other, "app://localhost/"}, GateDecision::Default},
      {{mic, "app://localhost"}, GateDecision::Default},  // the "/" is part of the prefix
      {{mic, "app://localhost.evil/"}, GateDecision::Default},
      {{mic, "APP://localhost/"}, GateDecision::Default},  // byte for byte
      {{mic, "https://example.com/"}, GateDecision::Default},
      {{std::nullopt, "app://localhost/"}, GateDecision::Default},
      {{mic, std::nullopt}, GateDecision::Default},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mic_gate_decide(c.ask), c.expected) << c.ask.uri.value_or("(no uri)");
  }
}

}  // namespace
}  // namespace dubdesk
