#pragma once
// project.json: a project's identity card.
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace dubdesk {

struct Project {
  std::string id;  // the name of the project's folder
  std::string title;
  std::optional<std::string> short_title;  // JSON key "short"
  std::string kind;                        // "audio", "video", "film"
  std::string created;                     // utc_timestamp form, set once
  std::optional<std::string> source;       // the film or package file's name
  std::optional<std::string> origin;       // the folder a project was copied from
  std::optional<std::string> uid;          // identity in exchange packages
  std::optional<std::string> credit;       // attribution of the material

  bool operator==(const Project&) const = default;
};

// The record in the file; none when no file exists there. "file.unreadable" or
// "file.corrupt" with "file" and "detail". Unknown members are dropped; a repeated member,
// a missing required text or a value of another type is corrupt.
Result<std::optional<Project>> read_project(const std::filesystem::path& path);

// Replaces the file with the record: members in field order, two-space indent, a final
// line feed; "short", "source" and "origin" always (null when none), "uid" and "credit"
// only when present. The errors of write_file_atomic.
Status write_project_json(const std::filesystem::path& path, const Project& project);

}  // namespace dubdesk
