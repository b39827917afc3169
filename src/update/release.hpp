#pragma once
// The release document of the update feed and the rules around it.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "update/updates.hpp"

namespace dubdesk {

// The feed address with "{{target}}" and "{{arch}}" (also percent-encoded) filled in for
// this build: "linux" and "x86_64".
std::string templated_feed(std::string_view feed);

// A release document: "version" (text), "url" (an https address of the release archive),
// "signature" (the signature file as base64), optionally "date" (RFC 3339 UTC) and
// "notes_i18n". The failure's text says what is missing.
tl::expected<FoundUpdate, std::string> read_release(const Json& document);

// A release counts as an update when its version differs from the running one in any
// part (major, minor, patch, pre-release or build label), so a lower version counts too.
// False for a version text that is not of that form.
bool counts_as_update(std::string_view release, std::string_view running);

// The public key of release signatures: settings.json's "updatePublicKey" when it is a
// text, else the key built into the program.
std::string update_public_key(const std::filesystem::path& settings_file);

}  // namespace dubdesk
