/*
 * Converts project.json to a Project and back. Reading checks the members one by one and names the
 * file and the offending field in the error. Writing builds a fresh object from the fields, so a
 * read followed by a write keeps only members that Project knows.
 */
#include "library/project_record.hpp"

#include <span>
#include <string_view>
#include <utility>

#include "core/files.hpp"

namespace dubdesk {
namespace {

using Optional = std::optional<std::string>;

AppError corrupt(const std::filesystem::path& path, std::string_view detail) {
  return error_new(ErrorCode::FileCorrupt)
      .with_string("file", file_name_text(path))
      .with_detail(detail);
}

// An absent text becomes JSON null, which the reader accepts again as absent.
Json optional_json(const Optional& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Result<std::optional<Project>> read_project(const std::filesystem::path& path) {
  JsonReadOptions options;
  // Only the record's own members are refused twice; unknown members are skipped whole.
  options.refuse_duplicates = [](std::span<const std::string> at) { return at.empty(); };
  auto read = read_json_file(path, options);
  if (!read) return Unexpected(std::move(read.error()));
  // A missing file is a success without a value, so callers must test both the result and the
  // optional inside it.
  if (!*read) return std::nullopt;
  const Json& document = **read;
  if (!document.is_object()) return Unexpected(corrupt(path, "expected a project object"));

  Project project;
  // Writes the text into the given field or returns the corrupt error. Null is refused here, since
  // it is not a string.
  const auto required = [&](const char* key, std::string& out) -> Status {
    auto it = document.find(key);
    if (it == document.end()) {
      return Unexpected(corrupt(path, std::string("missing field `") + key + "`"));
    }
    if (!it->is_string()) {
      return Unexpected(corrupt(path, std::string("`") + key + "`: expected a string"));
    }
    out = it->get<std::string>();
    return {};
  };
  // Leaves the field empty when the member is missing or null; a number or an object is still an
  // error.
  const auto optional = [&](const char* key, Optional& out) -> Status {
    auto it = document.find(key);
    if (it == document.end() || it->is_null()) return {};
    if (!it->is_string()) {
      return Unexpected(corrupt(path, std::string("`") + key + "`: expected a string or null"));
    }
    out = it->get<std::string>();
    return {};
  };
  // The calls in the braces run in the order written, and all of them finish before the loop looks
  // at the first result. The error reported is therefore the first in this order: with both
  // "title" and "kind" missing, the message names `title`. A new field needs an entry here and a
  // line in write_project_json.
  for (const Status& field :
       {required("id", project.id), required("title", project.title),
        optional("short", project.short_title), required("kind", project.kind),
        required("created", project.created), optional("source", project.source),
        optional("origin", project.origin), optional("uid", project.uid),
        optional("credit", project.credit)}) {
    if (!field) return Unexpected(field.error());
  }
  return project;
}

Status write_project_json(const std::filesystem::path& path, const Project& project) {
  Json document = Json::object();
  document["id"] = project.id;
  document["title"] = project.title;
  document["short"] = optional_json(project.short_title);
  document["kind"] = project.kind;
  document["created"] = project.created;
  document["source"] = optional_json(project.source);
  document["origin"] = optional_json(project.origin);
  // Left out entirely when absent, unlike "short", "source" and "origin" above, which are written
  // as null.
  if (project.uid) document["uid"] = *project.uid;
  if (project.credit) document["credit"] = *project.credit;
  return write_json_pretty(path, document);
}

}  // namespace dubdesk
