#include "shell/csp.hpp"

#include <openssl/evp.h>

#include <array>
#include <vector>

namespace dubdesk {

std::string script_hash_source(std::string_view script) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  EVP_Digest(script.data(), script.size(), digest.data(), &digest_size, EVP_sha256(), nullptr);
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), length) + "'";
}

std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string> hash_sources) {
  std::string extra;
  for (const std::string& source : hash_sources) extra += " " + source;

  // Directives are separated by ";"; a directive's name is its first token.
  std::string result;
  std::size_t start = 0;
  while (true) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = policy.substr(start, end - start);
    const std::size_t name_at = directive.find_first_not_of(' ');
    const std::size_t last = directive.find_last_not_of(' ');
    const std::string_view name =
        name_at == std::string_view::npos
            ? std::string_view{}
            : directive.substr(name_at, directive.find(' ', name_at) - name_at);
    result += directive.substr(0, last == std::string_view::npos ? 0 : last + 1);
    if (name == "script-src") result += extra;
    if (end == policy.size()) break;
    result += ';';
    start = end + 1;
  }
  return result;
}

}  // namespace dubdesk
