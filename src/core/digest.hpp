#pragma once
// Hexadecimal text of bytes, the SHA-1 digest text of content, and a SHA-256 digest fed
// piece by piece.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace dubdesk {

// Two lower-case hexadecimal digits per byte, high half first: 00abff.
std::string hex_lower(std::span<const std::uint8_t> bytes);
std::string hex_lower(std::string_view bytes);

// The SHA-1 digest as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::span<const std::uint8_t> bytes);
std::string sha1_hex(std::string_view bytes);

// A running SHA-256 digest: bytes go in as they arrive, so a file of any size is digested
// while it is copied.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // The digest of everything fed so far as 64 lower-case hexadecimal digits; the digest
  // takes no more bytes afterwards.
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dubdesk
