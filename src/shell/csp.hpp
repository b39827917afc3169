#pragma once
// The content security policy of the pages the shell serves.
#include <span>
#include <string>
#include <string_view>

namespace dubdesk {

// "'sha256-" + Base64 of the SHA-256 of the script text + "'": the source expression that
// admits exactly this inline or injected script.
std::string script_hash_source(std::string_view script);

// The policy with the hash sources appended to its script-src directive; every other
// directive (style-src included) stays as it is.
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string> hash_sources);

// The policy with the media scheme's sources ("http://studio.localhost",
// "studio://localhost") in connect-src and media-src replaced by the one origin that
// serves project media in this run.
std::string policy_with_media_origin(std::string_view policy, std::string_view origin);

}  // namespace dubdesk
