// Our package writer packing a roles package's members (its four JSON documents, deflated,
// and a picture of PICTURE_MB, stored) against Info-ZIP's zip writing the same files with
// the same methods (deflate level 6, the picture stored), its archive then flushed as ours
// is. Each side runs three times, alternating; prints the best seconds of ours, then of zip.
// Usage: roles_package_bench WORK_FOLDER PICTURE_MB
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/json/writer.hpp"
#include "package/package_writer.hpp"

namespace fs = std::filesystem;
using namespace dubdesk;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A script of 4000 lines over 8 roles, and the other documents of a package.
std::vector<std::pair<std::string, std::string>> documents() {
  Json roles = Json::array();
  for (int r = 0; r < 8; ++r) roles.push_back({{"id", "R" + std::to_string(r)}, {"name", "Role " + std::to_string(r)}});
  Json lines = Json::array();
  Json sent = Json::array();
  for (int i = 0; i < 4000; ++i) {
    const std::string id = "L" + std::to_string(i);
    lines.push_back({{"id", id}, {"roleId", "R" + std::to_string(i % 8)},
                     {"text", "Line number " + std::to_string(i) + " of the film, said once more."},
                     {"window", {i * 50, i * 50 + 40}}});
    sent.push_back({{"id", id}, {"role", "R" + std::to_string(i % 8)}, {"sent", "0123456789abcdef"}});
  }
  const Json manifest = {{"format", 1}, {"kind", "roles"}, {"created", "2025-03-01T14:22:33Z"},
                         {"source", {{"project", "p"}, {"uid", "0123456789abcdef0123"}, {"title", "P"}}},
                         {"roles", roles}, {"lines", sent}, {"picture", true}, {"bed", true},
                         {"all", false}, {"roomTone", false}};
  const Json script = {{"title", "P"}, {"roles", roles}, {"lines", lines}};
  const Json film = {{"fps", 25}, {"frames", 200000}, {"width", 960}, {"height", 540}, {"hasBed", true}};
  const Json session = {{"lines", Json::object()}, {"takes", Json::object()}, {"fx", nullptr}};
  auto text = [](const Json& v) { return json_text(v, JsonLayout::Pretty).value(); };
  return {{"exchange.json", text(manifest)}, {"script.json", text(script)},
          {"film.json", text(film)}, {"session.json", text(session)}};
}

double ours(const fs::path& target, const std::vector<std::pair<std::string, std::string>>& docs,
            const fs::path& picture) {
  fs::remove(target);
  const auto start = std::chrono::steady_clock::now();
  auto writer = create_package(target);
  if (!writer) std::exit(1);
  for (const auto& [name, bytes] : docs) {
    if (!add_bytes_member(*writer, name, bytes)) std::exit(1);
  }
  if (!add_file_member(*writer, "picture.mp4", picture) || !finish_package(*writer)) std::exit(1);
  return seconds_since(start);
}

double zip_tool(const fs::path& folder, const fs::path& target) {
  fs::remove(target);
  const std::string command = "cd '" + folder.string() + "' && zip -q -X -6 -n .mp4 '" +
                              target.string() + "' exchange.json script.json film.json session.json picture.mp4";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::exit(1);
  const int fd = ::open(target.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) std::exit(1);
  ::close(fd);
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: roles_package_bench WORK_FOLDER PICTURE_MB\n");
    return 2;
  }
  const fs::path work = argv[1];
  const std::size_t megabytes = std::stoul(argv[2]);
  const fs::path members = work / "members";
  fs::create_directories(members);
  const auto docs = documents();
  for (const auto& [name, bytes] : docs) std::ofstream(members / name, std::ios::binary) << bytes;
  {
    // An encoded picture does not deflate: random bytes stand for one.
    std::ofstream picture(members / "picture.mp4", std::ios::binary);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::size_t i = 0; i < megabytes; ++i) {
      for (auto& word : block) word = random();
      picture.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
  }
  double best_ours = 1e9;
  double best_zip = 1e9;
  for (int round = 0; round < 3; ++round) {
    best_ours = std::min(best_ours, ours(work / "ours.dubdesk", docs, members / "picture.mp4"));
    best_zip = std::min(best_zip, zip_tool(members, work / "zip.zip"));
  }
  std::printf("%.3f %.3f\n", best_ours, best_zip);
  return 0;
}
