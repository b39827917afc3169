#pragma once
// The records that the steps of a voice delivery hand to one another: the options the page
// sends, the progress operation, a role as the delivery reads it, the planned clips and raw
// takes, the broadcast-wave settings and what the builder gives the writer.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/command/arg_decode.hpp"
#include "core/json/json.hpp"
#include "timecode/timecode.hpp"

namespace dubdesk {

struct PackageOptions {
  std::optional<std::string> template_text;  // "template"; none: the built-in default
  bool changed = false;
  bool raw = false;
  bool lines = false;
  bool trim = false;
  bool operator==(const PackageOptions&) const = default;
};

// Every key optional; an unknown key, a flag that is not a boolean or a template that is
// neither text nor null is refused with the reason naming it.
Decoded<PackageOptions> package_options_from_value(const Json& value);

template <>
struct ArgDecoder<PackageOptions> {
  static constexpr std::string_view kType = "PackageOptions";
  static Decoded<PackageOptions> decode(const Json& value) {
    return package_options_from_value(value);
  }
};

// (done, total, stage). Its failure (a cancel) ends the writing with that failure.
using DeliveryProgress = std::function<Status(std::uint64_t, std::uint64_t, std::string_view)>;

struct ScriptRole {
  std::string id;
  std::string name;
  std::string actor;
  bool operator==(const ScriptRole&) const = default;
};

using RoleMap = std::unordered_map<std::string, ScriptRole>;

// The top-level entries of a delivery folder, in the order they are listed and moved.
inline constexpr std::array<std::string_view, 7> kManagedEntries = {
    "voices", "lines", "raw", "cue-sheet.csv", "voice.srt", "voice.vtt", "manifest.json"};

struct PlanFile {
  std::string line;
  std::optional<ScriptRole> role;
  std::string take;
  std::string cue_file;
  std::int64_t start = 0;  // samples at 48 kHz on the film
  std::string path;        // below "voices/"
  std::string lines_path;  // below "lines/"
  std::string text;
  std::pair<std::int64_t, std::int64_t> window{0, 0};  // frames
  std::pair<std::int64_t, std::int64_t> voice{0, 0};   // frames
  std::optional<double> lufs;
  std::string inputs;
  std::vector<std::string> qc;
  bool changed = true;
  bool carried = false;
};

struct RawTake {
  std::string line;
  std::optional<ScriptRole> role;
  std::string file;
  std::string path;  // below "raw/"
  bool chosen = false;
  bool comp = false;
  std::optional<std::uint64_t> rating;
  std::optional<std::int64_t> start;  // none: never placed
  std::string note;
};

// The film's timecode origin in samples at 48 kHz: origin frame × rate denominator × 48000
// ÷ rate numerator, in 128-bit unsigned arithmetic, truncated (0 for a zero numerator or a
// negative origin).
std::int64_t origin_offset_samples(const Timecode& timecode);

struct BwfSettings {
  std::filesystem::path staging;
  std::int64_t origin_offset = 0;
  std::string originator_reference;  // the project id
  std::string created;               // utc_timestamp text
  std::filesystem::path ffmpeg;
};

struct LineFileSettings {
  std::filesystem::path staging;
  std::filesystem::path processed;
  PackageOptions options;
  std::filesystem::path ffmpeg;
};

// Borrowed by the writer for the length of one call.
struct DeliveryContext {
  const PackageOptions& options;
  const std::vector<PlanFile>& files;
  const std::vector<RawTake>& raw_takes;
  const DeliveryProgress& progress;
  const std::filesystem::path& staging;
  const std::filesystem::path& destination;
  const BwfSettings& bwf;
  const std::filesystem::path& processed;
  const LineFileSettings& line_files;
  const std::filesystem::path& project_folder;
  double fps;
  const Timecode& timecode;
  bool raw;
  std::string_view project_id;
  const Json& project;  // null when project.json is absent
  std::string_view created;
  std::uint64_t revision;
  std::string_view template_text;
  const Json& cues;
  const Json& script;
  const RoleMap& roles;
  const std::vector<std::string>& missing;
};

}  // namespace dubdesk
