/*
 * Interprets the feed's release document: fills in the feed address, turns the document into a
 * FoundUpdate, decides whether its version is news and supplies the key for its signature.
 * Version, address and signature must be present before anything is accepted, while a date that
 * does not parse is just left out. The version is checked when the document is read and parsed
 * again when it is compared. The signature is only carried along here, not verified.
 */
#include "update/release.hpp"

#include <charconv>
#include <chrono>
#include <optional>
#include <sstream>

#include "core/files.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace release_detail {

// The public key of the maker's release signatures (a public-key file, as base64).
constexpr std::string_view kBuiltInPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IER1YmRlc2sgcmVsZWFzZSBrZXkKUldTUUNmdHVvUEdoS1c3cFZ6blNpdUs0UURT"
    "clY3aTRvUWgrM3gzRVVndlhzSW1tVE5tVklmSVoK";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contained the placeholder
  // would not be replaced again without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The parts stay texts because only equality is asked, not order. That works for the numbers since
// is_number refuses leading zeros: 1 and 01 can't both get here. It also spares any overflow on
// long numbers.
struct Version {
  std::string major, minor, patch, pre, build;
  bool operator==(const Version&) const = default;
};

// Accepts "0" and "10", refuses "", "01" and "1a".
bool is_number(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos &&
         (text.size() == 1 || text[0] != '0');
}

// Cuts from the back: the build label, then the pre-release, then the three numbers. The order
// matters, as a build label may hold a dash: "1.4.0+linux-7" gives build "linux-7" and no
// pre-release, where cutting at the dash first would make "7" one. A label that is announced but
// empty, as in "1.4.0-", is refused.
std::optional<Version> parse_version(std::string_view text) {
  Version version;
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (version.build.empty()) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(text.substr(dash + 1));
    if (version.pre.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  const std::size_t first = text.find('.');
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  version.major = std::string(text.substr(0, first));
  version.minor = std::string(text.substr(first + 1, second - first - 1));
  version.patch = std::string(text.substr(second + 1));
  if (!is_number(version.major) || !is_number(version.minor) || !is_number(version.patch)) {
    return std::nullopt;
  }
  return version;
}

// "YYYY-MM-DDTHH:MM:SS" with an optional fraction and "Z": milliseconds since 1970.
std::optional<std::int64_t> parse_date(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::istringstream in{std::string(text)};
  char d1 = 0, d2 = 0, t = 0, c1 = 0, c2 = 0;
  if (!(in >> year >> d1 >> month >> d2 >> day >> t >> hour >> c1 >> minute >> c2 >> second) ||
      d1 != '-' || d2 != '-' || (t != 'T' && t != 't') || c1 != ':' || c2 != ':') {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  // 1970-01-02T00:01:05Z is day 1, so 24 hours, 1441 minutes, 86460000 ms, and with the 5 seconds
  // 86465000.
  return ((static_cast<std::int64_t>(days) * 24 + hour) * 60 + minute) * 60000 +
         static_cast<std::int64_t>(second) * 1000;
}

// The pointer leads into the document, so it holds only while the document lives unchanged; null
// stands for both a missing member and one that is not a text.
const std::string* text_member(const Json& document, const char* key) {
  auto it = document.find(key);
  return it != document.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace release_detail

std::string templated_feed(std::string_view feed) {
  std::string url(feed);
  release_detail::replace_all(url, "%7B%7Btarget%7D%7D", "linux");
  release_detail::replace_all(url, "{{target}}", "linux");
  release_detail::replace_all(url, "%7B%7Barch%7D%7D", "x86_64");
  release_detail::replace_all(url, "{{arch}}", "x86_64");
  return url;
}

tl::expected<FoundUpdate, std::string> read_release(const Json& document) {
  using release_detail::text_member;
  if (!document.is_object()) return tl::unexpected(std::string("the release document is no object"));
  const std::string* version = text_member(document, "version");
  const std::string* url = text_member(document, "url");
  const std::string* signature = text_member(document, "signature");
  if (!version || !release_detail::parse_version(*version)) {
    return tl::unexpected(std::string("the release document has no valid version"));
  }
  if (!url || !url->starts_with("https://")) {
    return tl::unexpected(std::string("the release document has no https download address"));
  }
  if (!signature) return tl::unexpected(std::string("the release document has no signature"));
  FoundUpdate found;
  found.version = *version;
  if (const std::string* date = text_member(document, "date")) {
    found.date_ms = release_detail::parse_date(*date);
  }
  // Kept whole, because update_info later reads the notes from it.
  found.document = document;
  found.download_url = *url;
  found.signature = *signature;
  return found;
}

bool counts_as_update(std::string_view release, std::string_view running) {
  const auto offered = release_detail::parse_version(release);
  const auto current = release_detail::parse_version(running);
  // Running 1.4.0, an offered 1.4.0+b2 or 1.3.9 counts and 1.4.0 does not. Two texts that fail to
  // parse are no update either.
  return offered && current && !(*offered == *current);
}

std::string update_public_key(const std::filesystem::path& settings_file) {
  if (auto settings = read_json_file(settings_file); settings && *settings && (*settings)->is_object()) {
    auto key = (*settings)->find("updatePublicKey");
    if (key != (*settings)->end() && key->is_string()) {
      // A text in the settings wins even when blank; the built-in key serves only when the
      // settings can't be read or hold no text there.
      return std::string(trim_white_space(key->get_ref<const std::string&>()));
    }
  }
  return std::string(release_detail::kBuiltInPublicKey);
}

}  // namespace dubdesk
