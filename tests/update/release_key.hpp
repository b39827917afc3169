#pragma once
// A signing key made for the test, with the public-key and signature files of the release
// scheme written as the settings and release documents carry them (base64 of each file).
#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace dubdesk::testing {

class ReleaseKey {
 public:
  ReleaseKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The public-key setting.
  std::string public_key() const {
    std::string raw = "Ed" + id() + std::string(reinterpret_cast<const char*>(public_key_.data()),
                                                public_key_.size());
    return base64("untrusted comment: test key\n" + base64(raw) + "\n");
  }

  // The release's signature of the file; "ED" signs its BLAKE2b-512 hash, "Ed" the file.
  std::string sign(std::string_view file, std::string_view algorithm = "ED",
                   std::string_view trusted_comment = "timestamp:1 file:release.tar.gz") const {
    std::string message(file);
    if (algorithm == "ED") {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), bytes(file), file.size(), nullptr, 0);
      message.assign(reinterpret_cast<const char*>(hash.data()), hash.size());
    }
    const std::string signature = detached(message);
    const std::string global = detached(signature + std::string(trusted_comment));
    return base64("untrusted comment: signature\n" + base64(std::string(algorithm) + id() + signature) +
                  "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(global) + "\n");
  }

  static std::string base64(std::string_view raw) {
    std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes(raw), raw.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
  }

 private:
  static const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
  }
  std::string id() const { return std::string(reinterpret_cast<const char*>(key_id_.data()), 8); }
  std::string detached(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, bytes(message), message.size(), secret_key_.data());
    return std::string(reinterpret_cast<const char*>(signature.data()), signature.size());
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace dubdesk::testing
