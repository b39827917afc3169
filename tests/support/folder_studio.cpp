/*
 * Places a studio's settings, library and default tool path under one folder, and writes the
 * project records that this library can read. Both functions must be given the same folder, since
 * the library path is built separately in each.
 */
#include "support/folder_studio.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace dubdesk::testing {
namespace fs = std::filesystem;

std::shared_ptr<Studio> folder_studio(const fs::path& dir,
                                      std::optional<Result<fs::path>> ffmpeg) {
  return std::make_shared<Studio>(dir / "settings.json", dir,
                                  ffmpeg ? std::move(*ffmpeg) : Result<fs::path>(dir / "ffmpeg"),
                                  dir / "library");
}

void write_project_record(const fs::path& dir, std::string_view id) {
  const fs::path folder = dir / "library" / std::string(id);
  fs::create_directories(folder);
  std::ofstream out(folder / "project.json", std::ios::binary | std::ios::trunc);
  // The id goes into the JSON unescaped, so it must not contain quotes or backslashes.
  out << R"({"id":")" << id
      << R"(","title":"P","short":null,"kind":"video","created":"x","source":null,"origin":null})";
  // A failed open also leaves the stream in a failed state, so one check covers both opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write the project record of " + std::string(id));
}

}  // namespace dubdesk::testing
