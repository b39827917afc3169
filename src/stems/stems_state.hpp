#pragma once
// Whether a project's separated stems are complete and still belong to its current bed
// source and a known model.
#include <filesystem>
#include <optional>
#include <string_view>

namespace dubdesk {

enum class SeparationState { None, Stale, Ready };

// "none", "stale", "ready".
std::string_view separation_state_text(SeparationState state);

// None without a readable record or without any of the three stem files (regular files);
// ready when the record's "v" is 1, its "source" equals `key` byte for byte and its "model"
// is a known model; stale otherwise, also without a key.
SeparationState stems_state(const std::filesystem::path& project,
                            std::optional<std::string_view> key);

}  // namespace dubdesk
