/*
 * Builds script hashes for the content security policy and rewrites the policy's directives. Both
 * rewriting functions go through one splitter, which hands them a directive at a time and joins
 * the results with the same separators.
 */
#include "shell/csp.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <vector>

namespace dubdesk {

std::string script_hash_source(std::string_view script) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  EVP_Digest(script.data(), script.size(), digest.data(), &digest_size, EVP_sha256(), nullptr);
  // Base64 turns each 3 bytes, the last group padded, into 4 characters, and the encoder adds a
  // final NUL. The 32 bytes of a SHA-256 give 44 characters.
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), length) + "'";
}

namespace {

bool is_media_scheme_source(std::string_view source) {
  return source == "http://studio.localhost" || source == "studio://localhost";
}

// The policy with each directive passed through `edit` (its name, and its text without
// trailing blanks, to change in place). Directives are separated by ";"; a directive's
// name is its first token.
template <class Edit>
std::string edit_directives(std::string_view policy, Edit edit) {
  std::string result;
  std::size_t start = 0;
  while (true) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = policy.substr(start, end - start);
    const std::size_t name_at = directive.find_first_not_of(' ');
    const std::size_t last = directive.find_last_not_of(' ');
    // With no blank after the name, the count is still huge and substr cuts it at the directive's
    // end.
    const std::string_view name =
        name_at == std::string_view::npos
            ? std::string_view{}
            : directive.substr(name_at, directive.find(' ', name_at) - name_at);
    std::string text(directive.substr(0, last == std::string_view::npos ? 0 : last + 1));
    // The name is a view into the policy, not into the text, so it stays valid while the edit
    // changes the text.
    edit(name, text);
    result += text;
    // A policy that ends in ";" gets one more round with an empty directive, so its last separator
    // is kept.
    if (end == policy.size()) break;
    result += ';';
    start = end + 1;
  }
  return result;
}

}  // namespace

std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string> hash_sources) {
  std::string extra;
  // Each source brings its own leading blank, so it can be appended straight to the trimmed
  // directive.
  for (const std::string& source : hash_sources) extra += " " + source;
  return edit_directives(policy, [&](std::string_view name, std::string& text) {
    if (name == "script-src") text += extra;
  });
}

std::string policy_with_media_origin(std::string_view policy, std::string_view origin) {
  return edit_directives(policy, [&](std::string_view name, std::string& text) {
    if (name != "connect-src" && name != "media-src") return;
    std::string edited;
    bool placed = false;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t token_end = std::min(text.find(' ', at), text.size());
      const std::string_view token = std::string_view(text).substr(at, token_end - at);
      if (!token.empty() && (!is_media_scheme_source(token) || !placed)) {
        if (!edited.empty()) edited += ' ';
        edited += is_media_scheme_source(token) ? origin : token;
        placed = placed || is_media_scheme_source(token);
      }
      at = token_end + 1;
    }
    // The loop drops leading blanks, so the one that usually follows a ";" is put back here.
    const std::size_t indent = text.find_first_not_of(' ');
    text = text.substr(0, indent == std::string::npos ? 0 : indent) + edited;
  });
}

}  // namespace dubdesk
