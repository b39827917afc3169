/*
 * Checks the lower-case hex text and the SHA-1 and SHA-256 digests against standard values. SHA-1
 * takes the whole input in one call, while Sha256 is fed through update and closed with
 * finish_hex.
 */
#include "core/digest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dubdesk {
namespace {

TEST(Digest, HexLower) {
  const std::vector<std::uint8_t> bytes = {0x00, 0xAB, 0xFF};
  EXPECT_EQ(hex_lower(bytes), "00abff");
  // The bytes may also come as text; 0x01 keeps its leading zero and gives 01.
  EXPECT_EQ(hex_lower(std::string_view("\x01\x10\x9f", 3)), "01109f");
  EXPECT_EQ(hex_lower(std::string_view()), "");
}

TEST(Digest, Sha1OfStandardVectors) {
  struct Case {
    std::string bytes;
    const char* digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {std::string("\x00\xff\x00\xff\x00\xff", 6), "aa7432728cff697c0ff81508daf775ac8bf97b08"},
  };
  for (const Case& c : cases) EXPECT_EQ(sha1_hex(c.bytes), c.digest);
  // A byte vector must give the same digest as the text abc in the table.
  const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
  EXPECT_EQ(sha1_hex(abc), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The digest fed in pieces of every size gives the standard value of the whole.
TEST(Digest, Sha256FedInPiecesOfStandardVectors) {
  struct Case {
    std::string bytes;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // SHA-256 works on blocks of 64 bytes: pieces of 7 straddle the block edges, and 65536 covers
    // 1024 blocks at once. A million bytes in sevens end with a piece of 1.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      SCOPED_TRACE(piece);
      Sha256 digest;
      // Empty input skips the loop, so finish_hex must work without an update before it.
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        digest.update(std::string_view(c.bytes).substr(at, piece));
      }
      EXPECT_EQ(digest.finish_hex(), c.digest);
    }
  }
}

}  // namespace
}  // namespace dubdesk
