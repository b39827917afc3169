/*
 * Exercises the table of compressed web files: finding the entry for a request path, naming its
 * content type and unpacking its bytes. Most tests build a small table with AssetFixture, which
 * compresses texts and keeps the buffers that the entries point into. The last test runs the same
 * lookup and unpacking over the product's real table, so it depends on the web build that was
 * compiled in.
 */
#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dubdesk {
namespace {

// A table made here: each file compressed with the same encoder the build uses.
class AssetFixture {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;
  // Works in two passes: the first fills the three parallel vectors, the second builds entries
  // from them by index. The entries hold raw pointers into packed_, so a fixture has to outlive
  // its tables, and a copied fixture would still point into the first one's buffers.
  explicit AssetFixture(Files files) {
    for (auto& [path, text] : files) {
      // The buffer gets the encoder's worst-case size for this text plus a small margin, so
      // compression does not fail for lack of room.
      std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(text.size()) + 16);
      // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
      // resize below then cuts the buffer to.
      std::size_t size = packed.size();
      // EXPECT is used because the ASSERT macros return from the function, which a constructor
      // does not allow.
      EXPECT_TRUE(BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                        text.size(),
                                        reinterpret_cast<const std::uint8_t*>(text.data()),
                                        &size, packed.data()));
      packed.resize(size);
      paths_.push_back(path);
      packed_.push_back(std::move(packed));
      sizes_.push_back(text.size());
    }
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i], packed_[i].data(), packed_[i].data() + packed_[i].size(),
                          sizes_[i]});
    }
  }
  AssetTable table() const { return AssetTable{entries_}; }
  std::vector<AssetEntry>& entries() { return entries_; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::vector<unsigned char>> packed_;
  std::vector<std::size_t> sizes_;
  std::vector<AssetEntry> entries_;
};

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(Assets, RequestPathsResolveToTheirEntryOrTheIndexPage) {
  AssetFixture fixture(AssetFixture::Files{{"/index.html", "<p>index</p>"},
                        {"/mark.png", "png"},
                        {"/about.html", "about"},
                        {"/docs/index.html", "docs"},
                        {"/assets/App-1.js", "js"}});
  const AssetTable table = fixture.table();
  struct Case {
    std::string path;
    std::string expected;
  };
  // An exact match comes first, then the path with a suffix added, and the index page last. With
  // an index page in the table a lookup here never comes back empty, so a missing script is
  // answered with HTML.
  const std::vector<Case> cases = {
      {"", "/index.html"},                   // the application's own address
      {"/index.html", "/index.html"},
      {"/mark.png", "/mark.png"},            // as it is
      {"/assets/App-1.js", "/assets/App-1.js"},
      {"/about", "/about.html"},             // with ".html"
      {"/docs", "/docs/index.html"},         // with "/index.html"
      {"/", "/index.html"},
      {"/nothing/here.js", "/index.html"},   // not in the table
      {"/MARK.PNG", "/index.html"},          // case matters
      {"mark.png", "/index.html"},
  };
  for (const Case& c : cases) {
    const AssetEntry* entry = resolve_asset(table, c.path);
    ASSERT_NE(entry, nullptr) << c.path;
    EXPECT_EQ(entry->path, c.expected) << c.path;
  }
}

TEST(Assets, ATableWithoutAnIndexPageResolvesUnknownPathsToNothing) {
  AssetFixture fixture(AssetFixture::Files{{"/mark.png", "png"}});
  EXPECT_EQ(resolve_asset(fixture.table(), "/elsewhere"), nullptr);
  ASSERT_NE(resolve_asset(fixture.table(), "/mark.png"), nullptr);
}

TEST(Assets, ContentTypesFollowTheExtension) {
  // Only what follows the last dot counts, so "/html", which has no dot, gets the general binary
  // type.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/assets/state-VgPRfx0K.js", "text/javascript"},
      {"/assets/App-Chqig3_L.css", "text/css"},
      {"/mark.png", "image/png"},
      {"/fonts/fixel/FixelText-Regular-latin.woff2", "font/woff2"},
      {"/fonts/fixel/OFL.txt", "text/plain"},
      {"/data.bin", "application/octet-stream"},
      {"/html", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(asset_content_type(path), type) << path;
}

TEST(Assets, EntriesDecompressToTheirBytesAndDamageIsReported) {
  const std::string page(5000, 'x');
  AssetFixture fixture(AssetFixture::Files{{"/index.html", page}, {"/empty.txt", ""}});
  auto bytes = decompress_asset(fixture.entries()[0]);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), page);
  // An empty file must give a successful result with no bytes, which callers can tell apart from a
  // failure.
  auto empty = decompress_asset(fixture.entries()[1]);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // The stream is intact here, but it unpacks to 5000 bytes where the entry claims 5001, and that
  // mismatch alone must fail. The edits are made on copies, so the fixture's entries stay as they
  // were.
  AssetEntry wrong_size = fixture.entries()[0];
  wrong_size.size = page.size() + 1;
  EXPECT_FALSE(decompress_asset(wrong_size));
  AssetEntry cut = fixture.entries()[0];
  // Keeps the first half of the compressed bytes, so the stream ends before its final block is
  // complete.
  cut.end = cut.begin + (cut.end - cut.begin) / 2;
  EXPECT_FALSE(decompress_asset(cut));
}

TEST(Assets, TheProductTableHoldsTheWebBuildCompressed) {
  const AssetTable& table = product_assets();
  // Asserted first because the lookup further down is dereferenced without a check.
  ASSERT_NE(find_asset(table, "/index.html"), nullptr);
  for (const AssetEntry& entry : table.entries) {
    EXPECT_TRUE(entry.path.starts_with("/")) << entry.path;
    auto bytes = decompress_asset(entry);
    ASSERT_TRUE(bytes) << entry.path;
    EXPECT_EQ(bytes->size(), entry.size) << entry.path;
  }
  auto page = decompress_asset(*find_asset(table, "/index.html"));
  ASSERT_TRUE(page);
  EXPECT_NE(text_of(*page).find("<title>Halvorne Dubdesk</title>"), std::string::npos);
}

}  // namespace
}  // namespace dubdesk
