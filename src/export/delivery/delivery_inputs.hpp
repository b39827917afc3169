#pragma once
// The lookups a voice delivery builds from the project's documents, the duplicate-path
// check of a plan and the creation of a folder under a free name. Missing keys and values
// of the wrong type count alike, as absent.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "export/delivery/delivery_records.hpp"

namespace dubdesk {

// The script's "roles" by id, later ids replacing earlier ones; "cast.invalid" ("detail"
// "bad role id") for an element that is not an object or whose id is not 1 to 16 ASCII
// letters or digits.
Result<RoleMap> read_script_roles(const Json& script);

// The views below point into the document they were built from, which must outlive them.
using CueIndex = std::unordered_map<std::string_view, const Json*>;

// Each element of "cues" with a text "line", by that line; the later entry wins.
CueIndex index_cues_by_line(const Json& cues_document);

struct PreviousClip {
  std::string_view file;
  std::string_view inputs;
};
using PreviousClips = std::unordered_map<std::string_view, PreviousClip>;

// The previous delivery's clips with texts "cue", "file" and "inputs", by cue; empty when
// it may not be used or "clips" is not an array.
PreviousClips index_previous_clips(const Json& clips, bool usable);

// The elements of the script's "lines" in order, without objects whose "cut" is set.
std::vector<const Json*> live_lines(const Json& script);

// The paths that repeat an earlier path once lower-cased, as written, in plan order.
std::vector<std::string> duplicate_names(const std::vector<PlanFile>& files);

// Creates base, else base-2 … base-99 (a file of the name counts as taken) inside the
// existing parent and gives its path. "folder.unwritable" ("folder", "detail") for any
// other failure; "folder.noFreeName" ("name", "folder") when all 99 are taken.
Result<std::filesystem::path> create_free_folder(const std::filesystem::path& parent,
                                                 std::string_view base);

}  // namespace dubdesk
