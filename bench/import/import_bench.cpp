// Imports one film into a fresh library through the program's own setup and command table,
// exactly as the page asks for it (the pick through the file dialog, then the import), and
// prints the seconds the import took.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/setup.hpp"
#include "support/invoke_harness.hpp"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace dubdesk;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FFMPEG FILM LIBRARY\n", argv[0]);
    return 2;
  }
  const fs::path tool = argv[1];
  const fs::path library = argv[3];
  const fs::path data = library.parent_path() / "data";
  fs::create_directories(library);
  fs::create_directories(data);
  std::ofstream(data / "settings.json") << Json{{"library", library.string()}}.dump();

  testing::InvokeHarness harness;
  SetupOptions setup;
  setup.data_folder = data;
  setup.search_path = tool.parent_path().string();
  if (auto ready = setup_app(harness.app(), setup); !ready) {
    std::fprintf(stderr, "%s\n", error_text(ready.error()).c_str());
    return 1;
  }
  const auto fail = [](const Reply& reply) {
    std::fprintf(stderr, "%s\n", testing::reply_json(reply).dump().c_str());
    return 1;
  };
  harness.dialogs.answer(argv[2]);
  const Reply picked = harness.invoke("pick_video", Json{{"title", "Import"}});
  if (picked.kind != Reply::Kind::Ok) return fail(picked);

  const auto start = std::chrono::steady_clock::now();
  testing::ShellCall call;
  call.name = "import_video";
  call.args = Json{{"choice", {{"bed", 0}, {"reference", 1}}}};
  const Reply reply = harness.invoke(std::move(call), std::chrono::seconds(3600));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (reply.kind != Reply::Kind::Ok) return fail(reply);
  std::printf("%.3f\n", took.count());
  return 0;
}
