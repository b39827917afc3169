// Imports one film into a fresh library through the command table, exactly as the page
// asks for it, and prints the seconds the import took.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "auto/auto_state.hpp"
#include "import/commands.hpp"
#include "import/pick_video.hpp"
#include "library/studio.hpp"
#include "script/last_script.hpp"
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
  fs::create_directories(library);
  CommandTable table;
  install_import(table);
  testing::InvokeHarness harness(&table);
  harness.state().manage(std::make_shared<Studio>(library / "settings.json", library,
                                                  Result<fs::path>(tool), library));
  auto picked = std::make_shared<PickedVideo>();
  harness.state().manage(picked);
  harness.state().manage(std::make_shared<LastScript>());

  auto film = inspect_video(tool, argv[2]);
  if (!film) {
    std::fprintf(stderr, "%s\n", error_text(film.error()).c_str());
    return 1;
  }
  *picked->pick.lock().value() = *film;
  const auto start = std::chrono::steady_clock::now();
  const Reply reply = harness.invoke({"import_video", Json{{"choice", {{"bed", 0}, {"reference", 1}}}}},
                                     std::chrono::seconds(3600));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (reply.kind != Reply::Kind::Ok) {
    std::fprintf(stderr, "%s\n", testing::reply_json(reply).dump().c_str());
    return 1;
  }
  std::printf("%.3f\n", took.count());
  return 0;
}
