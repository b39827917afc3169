#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dubdesk {

// The maker's update endpoint; "{{target}}" and "{{arch}}" are filled in when checking.
inline constexpr std::string_view kBuiltInUpdateFeed =
    "https://updates.halvorne.com/studio/stable/{{target}}-{{arch}}.json";

// The feed address in use: settings.json's "updateFeed" when it is a text (one of only
// blanks switches updates off), else the built-in feed. None unless the trimmed address
// parses as a URL whose scheme is https.
std::optional<std::string> update_feed_url(const std::filesystem::path& settings_file);

}  // namespace dubdesk
