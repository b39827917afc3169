#pragma once
// The signed-file scheme of releases (Ed25519 through libsodium). A public key file is an
// untrusted comment line and the base64 of "Ed", an 8-byte key id and the 32-byte key. A
// signature file is an untrusted comment line, the base64 of the algorithm ("Ed": the file
// itself is signed; "ED": its BLAKE2b-512 hash is), the key id and the 64-byte signature,
// a "trusted comment: " line, and the base64 of the global signature over the signature
// and the trusted comment's text. Settings and release documents carry each file as one
// line of base64.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace dubdesk {

// Checks the file's bytes against the signature with the key; the failure's text says
// what did not hold.
tl::expected<void, std::string> verify_signed_file(std::string_view public_key_base64,
                                                   std::string_view signature_base64,
                                                   std::string_view bytes);

// The same check of a file on disk, read through a mapping rather than into memory; "the
// file cannot be read: …" when it cannot be opened or mapped.
tl::expected<void, std::string> verify_signed_file_at(std::string_view public_key_base64,
                                                      std::string_view signature_base64,
                                                      const std::filesystem::path& file);

}  // namespace dubdesk
