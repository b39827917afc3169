/*
 * Picks the address to ask for updates from the settings file or the built-in text, and lets it
 * through only when libcurl parses it as https.
 */
#include "update/feed.hpp"

#include <memory>

#include <curl/curl.h>

#include "core/files.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

bool is_https_url(const std::string& text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  // With no flags set libcurl does not guess a scheme, so a bare "host/feed.json" is refused.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const bool https = std::string_view(scheme) == "https";
  // The scheme text is allocated by libcurl and must be freed here, after the comparison has read
  // it.
  curl_free(scheme);
  return https;
}

}  // namespace

std::optional<std::string> update_feed_url(const std::filesystem::path& settings_file) {
  std::string chosen(kBuiltInUpdateFeed);
  if (auto settings = read_json_file(settings_file); settings && *settings) {
    const Json& value = **settings;
    if (value.is_object()) {
      auto feed = value.find("updateFeed");
      if (feed != value.end() && feed->is_string()) {
        chosen = std::string(trim_white_space(feed->get_ref<const std::string&>()));
        // Blank means off, so it must not fall back to the built-in feed.
        if (chosen.empty()) return std::nullopt;
      }
    }
  }
  if (!is_https_url(chosen)) return std::nullopt;
  return chosen;
}

}  // namespace dubdesk
