/*
 * Makes synthetic media with ffmpeg's own generators and describes it as a model catalogue, so
 * tests need no download. The pack has to be written first, because the catalogue reads each
 * file's size, and if asked its digest, from disk. The same digest helper feeds the folder
 * fingerprint, which callers take before and after a run and compare as plain text.
 */
#include "demo_pack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>

#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk::testing {
namespace fs = std::filesystem;

void make_demo_pack(const fs::path& tool, const fs::path& models) {
  fs::create_directories(models);
  const std::string seconds = "27";
  const auto make = [&](Args args) {
    // ffmpeg overwrites an existing output with -y instead of asking. The output path stays the
    // last argument, so a failure message names the file.
    args.insert(args.begin(), "-y");
    ASSERT_TRUE(FfmpegRun(tool, args).run()) << args.back();
  };
  make({"-f", "lavfi", "-i", "testsrc=size=96x54:rate=24:duration=" + seconds, "-f", "lavfi", "-i",
        "sine=f=220:r=48000:d=" + seconds, "-map", "0", "-map", "1", "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-c:a", "aac", "-ac", "2", (models / kDemoPackFiles[0]).string()});
  make({"-f", "lavfi", "-i", "anoisesrc=r=48000:a=0.05:c=pink:d=" + seconds, "-ac", "2", "-c:a",
        "flac", (models / kDemoPackFiles[1]).string()});
  make({"-f", "lavfi", "-i", "sine=f=330:r=48000:d=" + seconds, "-ac", "2", "-c:a", "flac",
        (models / kDemoPackFiles[2]).string()});
  // anullsrc is given no duration of its own, so -t has to end the output.
  make({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", seconds, "-c:a", "flac",
        (models / kDemoPackFiles[3]).string()});
  std::ofstream text(models / kDemoPackFiles[4], std::ios::binary);
  text << "Stand-in demo media, made for a test.\nLicence: CC BY 3.0\n";
}

std::string file_sha256(const fs::path& file) {
  const std::string command = "sha256sum '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  // sha256sum prints the digest before the file name, so the first 64 characters are enough. An
  // unreadable file prints no digest, and the short read gives an empty string.
  std::array<char, 65> digest{};
  const std::size_t read = std::fread(digest.data(), 1, 64, pipe);
  ::pclose(pipe);
  return read == 64 ? std::string(digest.data(), 64) : std::string();
}

Json demo_catalogue(const fs::path& models, bool published) {
  Json files = Json::array();
  for (const char* name : kDemoPackFiles) {
    files.push_back(Json{{"name", name},
                         {"url", std::string("https://127.0.0.1/demo/") + name},
                         {"sha256", published ? file_sha256(models / name) : std::string(64, '0')},
                         {"size", fs::file_size(models / name)}});
  }
  return Json{{"packs", Json::array({Json{{"id", "demo"}, {"licence", "CC BY 3.0"}, {"files", files}}})}};
}

std::string folder_fingerprint(const fs::path& folder) {
  // Sorted by name, because directory_iterator promises no order and the texts are compared whole.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    entries[entry.path().filename().string()] =
        file_sha256(entry.path()) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
        std::to_string(info.st_mtim.tv_nsec);
  }
  std::string text;
  for (const auto& [name, value] : entries) text += name + " " + value + "\n";
  return text;
}

}  // namespace dubdesk::testing
