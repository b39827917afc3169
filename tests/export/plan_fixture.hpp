#pragma once
// Project folders for the master tests: the documents a mix plan reads, made per test, and
// media made once by the real tool and copied in (pictures with and without sound, cue
// WAVs, room tones of exact lengths).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <string_view>

#include "core/file_stamp.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/media_files.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::testing {

// A 48 kHz file of this many samples reads as 1.74 and 1.75 seconds.
inline constexpr std::int64_t kShortTone = 83520;
inline constexpr std::int64_t kLongTone = 84000;

class MediaShelf {
 public:
  static const MediaShelf& get() {
    static const MediaShelf shelf;
    return shelf;
  }
  const std::filesystem::path tool = test::real_ffmpeg();

  // "sound.mp4", "silent.mp4", "cue.wav" (1 s), "short.wav" (1.74 s), "long.wav" (1.75 s).
  void copy(std::string_view name, const std::filesystem::path& to) const {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(dir_ / name, to, std::filesystem::copy_options::overwrite_existing);
  }

 private:
  MediaShelf() {
    make_picture(tool, dir_ / "sound.mp4", true);
    make_picture(tool, dir_ / "silent.mp4", false);
    make_cue_wav(tool, dir_ / "cue.wav", 48000);
    make_cue_wav(tool, dir_ / "short.wav", kShortTone);
    make_cue_wav(tool, dir_ / "long.wav", kLongTone);
  }
  TempFolder dir_;
};

// One cue of processed/cues.json: the line, its take and file "<line>.wav", at 0.5 s.
inline std::string cue_text(std::string_view line, std::string_view take, std::string_view role) {
  const std::string l(line);
  return R"({"line":")" + l + R"(","take":")" + std::string(take) + R"(","file":")" + l +
         R"(.wav","startSample":24000,"rate":48000,"roleId":")" + std::string(role) +
         R"(","lufs":-20,"voice":[12,24]})";
}

// A project of three lines (L1 and L2 of role r1, L3 of r2) whose chosen takes all exist,
// with L1's processed; film.json 48 frames at 24 fps; no media. `session` replaces the
// default session text.
inline void write_plan_project(const TempFolder& dir, const std::filesystem::path& folder,
                               const std::string& session = "") {
  dir.write(folder / "project.json", R"({"id":"film","title":"Film","kind":"video"})");
  dir.write(folder / "script.json",
            R"({"fps":24,"roles":[{"id":"r1"},{"id":"r2"}],"lines":[{"id":"L1","roleId":"r1"},)"
            R"({"id":"L2","roleId":"r1"},{"id":"L3","roleId":"r2"}]})");
  dir.write(folder / "session.json",
            session.empty()
                ? R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t1.wav"},"L3":{"star":"L3-t1.wav"}}})"
                : session);
  for (const char* take : {"L1-t1.wav", "L2-t1.wav", "L3-t1.wav"}) dir.write(folder / "takes" / take, "");
  dir.write(folder / "film.json", R"({"frames":48,"fps":24})");
  MediaShelf::get().copy("cue.wav", folder / "processed/L1.wav");
  dir.write(folder / "processed/cues.json",
            R"({"created":"2026-01-01","cues":[)" + cue_text("L1", "L1-t1.wav", "r1") + "]}");
}

// Every entry under the folder with its kind, size and modification time.
using FolderTree = std::map<std::string, std::tuple<int, std::uintmax_t, std::filesystem::file_time_type>>;
inline FolderTree tree_of(const std::filesystem::path& folder) {
  FolderTree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const bool file = entry.is_regular_file();
    tree[entry.path().lexically_relative(folder).string()] = {
        static_cast<int>(entry.symlink_status().type()), file ? entry.file_size() : 0,
        entry.last_write_time()};
  }
  return tree;
}

// The text with "{folder}" replaced by the folder's path and "{stamp:NAME}" by the
// file_stamp of NAME in it.
inline std::string expand(std::string text, const std::filesystem::path& folder) {
  for (std::size_t at = text.find("{folder}"); at != std::string::npos; at = text.find("{folder}")) {
    text.replace(at, 8, folder.string());
  }
  for (std::size_t at = text.find("{stamp:"); at != std::string::npos; at = text.find("{stamp:")) {
    const std::size_t end = text.find('}', at);
    const std::string name = text.substr(at + 7, end - at - 7);
    text.replace(at, end - at + 1, file_stamp(folder / name));
  }
  return text;
}

}  // namespace dubdesk::testing
