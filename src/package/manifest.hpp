#pragma once
// The manifest of an exchange package ("exchange.json"): what the package is, the project
// it comes from, the roles, lines and takes it carries and its options.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/json/record_reader.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

enum class PackageKind { Roles, Takes };

struct ManifestSource {
  std::string project;
  std::string uid;
  std::string title;
  bool operator==(const ManifestSource&) const = default;
};

struct ManifestRole {
  std::string id;
  std::string name;
  std::optional<std::string> actor;
  bool added = false;
  bool operator==(const ManifestRole&) const = default;
};

struct ManifestLine {
  std::string id;
  std::optional<std::string> role;
  std::optional<std::string> sent;  // the line's text key when the roles went out
  std::optional<std::string> text;
  std::optional<std::array<std::int64_t, 2>> window;  // [in, out] in film frames
  bool operator==(const ManifestLine&) const = default;
};

struct ManifestTake {
  std::string file;
  bool chosen = false;
  TakeMeta meta;
  bool operator==(const ManifestTake&) const = default;
};

struct Manifest {
  std::uint32_t format = 0;
  PackageKind kind = PackageKind::Roles;
  std::string created;
  ManifestSource source;
  std::vector<ManifestRole> roles;
  std::vector<ManifestLine> lines;
  std::optional<double> preroll;  // s
  bool picture = false;
  bool bed = false;
  std::optional<std::string> author;
  std::vector<ManifestTake> takes;
  bool all = false;
  bool room_tone = false;  // "roomTone"
  bool operator==(const Manifest&) const = default;
};

// Every record an object; unknown keys, wrong types, missing required keys and null for a
// boolean, a required key or "takes" are refused with the reader's message.
Read<Manifest> manifest_from_value(const Json& value);

// The role as the manifest writes it: "id", "name", "actor" when present, "added" when true.
Json role_to_value(const ManifestRole& role);

// The first failure: "exchange.format" ("version") unless the format is 1, else
// "exchange.corrupt" ("detail") for the source, the counts, a role, a line, the pre-roll
// or author, or a take, or the failure of the take's metadata check.
Status validate_manifest(const Manifest& manifest);

// The trimmed text is not empty, the text has at most 60 characters and none below 32 or
// from 127 to 159.
bool is_one_line_name(const std::string& text);

}  // namespace dubdesk
