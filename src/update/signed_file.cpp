/*
 * Checks a release against its signature file, either on bytes in memory or on a file mapped for
 * reading. Both key and signature arrive as base64 of a small text file, whose lines hold base64
 * again, so each is decoded twice. Form, algorithm and key id are checked before any cryptography,
 * and then two signatures must hold: one over the file, one over the first signature together with
 * the trusted comment. The result is success only after both.
 */
#include "update/signed_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "core/base64.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {
namespace signed_file_detail {

constexpr std::size_t kKeyIdBytes = 8;

std::optional<std::string> from_base64(std::string_view text) {
  return decode_base64(text, " \t\r\n");
}

// The views point into the given text, which must outlive them. "a\r\nb\n" gives "a" and "b": a
// closing line break adds no empty line, while blank lines in between are kept and count.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace signed_file_detail

tl::expected<void, std::string> verify_signed_file(std::string_view public_key_base64,
                                                   std::string_view signature_base64,
                                                   std::string_view bytes) {
  using namespace signed_file_detail;
  // sodium_init answers 1 when it has already run, so only a negative value is a failure and each
  // call may repeat it.
  if (sodium_init() < 0) return tl::unexpected(std::string("no signature library"));
  const auto key_file = from_base64(public_key_base64);
  const auto key_lines = key_file ? lines_of(*key_file) : std::vector<std::string_view>();
  const auto key = key_lines.size() >= 2 ? from_base64(key_lines[1]) : std::nullopt;
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42. The exact size is what allows the
  // fixed offsets further down.
  if (!key || key->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES ||
      key->compare(0, 2, "Ed") != 0) {
    return tl::unexpected(std::string("the public key is not valid"));
  }
  const auto signature_file = from_base64(signature_base64);
  const auto lines = signature_file ? lines_of(*signature_file) : std::vector<std::string_view>();
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[2].starts_with(kTrusted)) {
    return tl::unexpected(std::string("the signature is not valid"));
  }
  const auto signature = from_base64(lines[1]);
  const auto global = from_base64(lines[3]);
  // 2 + 8 + 64 = 74 bytes for the file's signature, and a bare 64 for the global one, which
  // carries no algorithm or key id.
  if (!signature || signature->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES) {
    return tl::unexpected(std::string("the signature is not valid"));
  }
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") {
    return tl::unexpected(std::string("the signature's algorithm is not known"));
  }
  // Without this a signature by another key would still fail below, but with a text that blames
  // the file.
  if (signature->compare(2, kKeyIdBytes, *key, 2, kKeyIdBytes) != 0) {
    return tl::unexpected(std::string("the signature was made with another key"));
  }
  const unsigned char* public_key = bytes_of(*key) + 2 + kKeyIdBytes;
  const std::string_view file_signature = std::string_view(*signature).substr(2 + kKeyIdBytes);

  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  std::string_view signed_bytes = bytes;
  // In the "ED" form the signature covers the 64-byte hash, so the verification gets the hash in
  // place of the file. The array stands outside the branch because signed_bytes points into it.
  if (algorithm == "ED") {
    crypto_generichash(hash.data(), hash.size(), bytes_of(bytes), bytes.size(), nullptr, 0);
    signed_bytes = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
  }
  if (crypto_sign_verify_detached(bytes_of(file_signature), bytes_of(signed_bytes),
                                  signed_bytes.size(), public_key) != 0) {
    return tl::unexpected(std::string("the file does not match its signature"));
  }
  // The message is the 64 raw signature bytes followed by the comment without its "trusted
  // comment: " prefix. Because the signature is part of it, a comment can't be moved to another
  // file's signature.
  std::string global_message(file_signature);
  global_message.append(lines[2].substr(kTrusted.size()));
  if (crypto_sign_verify_detached(bytes_of(*global), bytes_of(global_message),
                                  global_message.size(), public_key) != 0) {
    return tl::unexpected(std::string("the trusted comment does not match its signature"));
  }
  return {};
}

tl::expected<void, std::string> verify_signed_file_at(std::string_view public_key_base64,
                                                      std::string_view signature_base64,
                                                      const std::filesystem::path& file) {
  // Reads errno when called, so it must come straight after the failed call, before anything else
  // can change it.
  const auto unreadable = [] {
    return tl::unexpected("the file cannot be read: " +
                          std::error_code(errno, std::generic_category()).message());
  };
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) return unreadable();
  const auto size = static_cast<std::size_t>(info.st_size);
  // mmap refuses a length of 0, so an empty file is checked as empty bytes.
  if (size == 0) return verify_signed_file(public_key_base64, signature_base64, {});
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (mapped == MAP_FAILED) return unreadable();
  // The bytes are valid only until the unmapping, so the check has to finish first; its result
  // owns its text.
  auto verified = verify_signed_file(public_key_base64, signature_base64,
                                     std::string_view(static_cast<const char*>(mapped), size));
  ::munmap(mapped, size);
  return verified;
}

}  // namespace dubdesk
