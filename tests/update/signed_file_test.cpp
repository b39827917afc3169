/*
 * Checks verify_signed_file against signatures that ReleaseKey makes on the spot. A refusal
 * carries a text, and the tests compare it exactly, so they show which check refused and not
 * merely that one did.
 */
#include "update/signed_file.hpp"

#include <gtest/gtest.h>

#include "release_key.hpp"

namespace dubdesk {
namespace {

using testing::ReleaseKey;

TEST(SignedFile, AcceptsTheFileSignedWithTheKeyInBothForms) {
  const ReleaseKey key;
  const std::string file = "release bytes";
  EXPECT_TRUE(verify_signed_file(key.public_key(), key.sign(file), file));
  EXPECT_TRUE(verify_signed_file(key.public_key(), key.sign(file, "Ed"), file));
}

TEST(SignedFile, RefusesEveryMismatch) {
  const ReleaseKey key;
  // Each ReleaseKey draws its own key pair and key id, so this one matches nothing that the first
  // has signed.
  const ReleaseKey other;
  const std::string file = "release bytes";
  std::string flipped = file;
  flipped[3] ^= 0x01;
  struct Case {
    std::string key, signature, file, failure;
  };
  // Each row spoils one input and keeps the others good. For "Ex", sign() signs the file's own
  // bytes as it does for "Ed", so only the algorithm's mark is wrong.
  for (const auto& [public_key, signature, bytes, failure] : std::vector<Case>{
           {key.public_key(), key.sign(file), flipped, "the file does not match its signature"},
           {other.public_key(), key.sign(file), file, "the signature was made with another key"},
           {key.public_key(), key.sign(file, "Ex"), file, "the signature's algorithm is not known"},
           {key.public_key(), "not base64!", file, "the signature is not valid"},
           {"", key.sign(file), file, "the public key is not valid"},
       }) {
    auto verified = verify_signed_file(public_key, signature, bytes);
    ASSERT_FALSE(verified) << failure;
    EXPECT_EQ(verified.error(), failure);
  }
}

TEST(SignedFile, ChecksTheTrustedCommentsGlobalSignature) {
  const ReleaseKey key;
  const std::string file = "release bytes";
  // Swap the trusted comment line of a good signature file for another text.
  const std::string good = key.sign(file, "ED", "timestamp:1");
  // Base64 text is longer than what it encodes, so its length is room enough; size then tells how
  // much was filled.
  std::string decoded(good.size(), '\0');
  std::size_t size = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                              good.data(), good.size(), nullptr, &size, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  decoded.resize(size);
  const auto at = decoded.find("timestamp:1");
  ASSERT_NE(at, std::string::npos);
  // Both texts have 11 characters and the signature lines stay as they were. The file's own
  // signature therefore still matches, and only the global one, made over signature and comment
  // together, can fail.
  decoded.replace(at, 11, "timestamp:2");
  auto verified = verify_signed_file(key.public_key(), ReleaseKey::base64(decoded), file);
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), "the trusted comment does not match its signature");
}

}  // namespace
}  // namespace dubdesk
