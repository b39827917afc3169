// The package reader on archives from the tests' raw writer: the caps at their edges,
// absent members, the picture's copy and a project's own manifest.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "package/manifest_json.hpp"
#include "package/package_reader.hpp"
#include "support/json_values.hpp"
#include "support/raw_zip.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::RawMember;

// A small manifest that passes the decoder. It says there is a picture even for archives made
// without one, and open_package still accepts those.
std::string manifest_text() {
  Manifest m;
  m.format = 1;
  m.created = "2025-03-01T14:22:33Z";
  m.source = {"film", "0123456789abcdef", "Film"};
  m.roles = {{"A", "Anna", std::nullopt, false}};
  m.lines = {{"L1", "A", std::nullopt, std::nullopt, std::nullopt}};
  m.picture = true;
  return manifest_to_json(m).value();
}

// Every call writes the same file over, so be done with one opened package before writing the
// next.
fs::path write_package(const testing::TempFolder& dir, const std::vector<RawMember>& members) {
  const fs::path file = dir / "p.dubdesk";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << testing::raw_zip(members);
  return file;
}

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PackageReader, ManifestCapIsInclusive) {
  testing::TempFolder dir;
  std::string exact = manifest_text();
  // The text is padded to the cap exactly, so a refusal here would mean the cap shuts out its own
  // value.
  exact.resize(kJsonMemberCap, ' ');  // white space may follow the document
  auto opened = open_package(write_package(dir, {{"exchange.json", exact}}));
  ASSERT_TRUE(opened) << error_text(opened.error());
  EXPECT_EQ(opened->manifest.source.title, "Film");

  // One byte more is refused from its header, before anything is inflated.
  RawMember over{"exchange.json", exact + " "};
  auto refused = open_package(write_package(dir, {over}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), R"(exchange.corrupt {"detail":"exchange.json is too big"})");
}

TEST(PackageReader, MembersAbsentOrPresent) {
  testing::TempFolder dir;
  auto package = open_package(write_package(
      dir, {{"exchange.json", manifest_text()}, {"a.json", "[1, 2]"}, {"bad.json", "[1,"}}));
  ASSERT_TRUE(package) << error_text(package.error());
  // An absent member is a success with no value, not an error.
  EXPECT_EQ(read_member(*package, "absent", 10).value(), std::nullopt);
  // The text has six bytes: a limit of 6 lets it through and 5 refuses it, so the limit is
  // inclusive.
  EXPECT_EQ(read_member(*package, "a.json", 6).value(), std::optional<std::string>("[1, 2]"));
  EXPECT_EQ(error_text(read_member(*package, "a.json", 5).error()),
            R"(exchange.corrupt {"detail":"a.json is too big"})");
  // Member names are matched with regard to case.
  EXPECT_EQ(read_member(*package, "A.json", 6).value(), std::nullopt);
  // read_json_member needs its member, so here absence is an error.
  EXPECT_EQ(error_text(read_json_member(*package, "absent").error()),
            R"(exchange.corrupt {"detail":"no absent"})");
  EXPECT_EQ(read_json_member(*package, "a.json").value(), parse("[1, 2]"));
  EXPECT_EQ(read_json_member(*package, "bad.json").error().code, ErrorCode::ExchangeCorrupt);
  // Absence passes through and is not parsed.
  EXPECT_EQ(parse_optional_json(std::nullopt).value(), std::nullopt);
  EXPECT_EQ(parse_optional_json(std::string("{}")).value(), std::optional<Json>(Json::object()));
}

TEST(PackageReader, PictureIsCopiedOverWhatWasThere) {
  testing::TempFolder dir;
  const std::string picture(100000, 'p');
  auto with = open_package(write_package(
      dir, {{"exchange.json", manifest_text()}, {"picture.mp4", picture, false}}));
  ASSERT_TRUE(with) << error_text(with.error());
  // The old file is twice the picture's length, so bytes left from it would show in the
  // comparison.
  dir.write(dir / "out.mp4", std::string(200000, 'o'));
  EXPECT_EQ(extract_picture(*with, dir / "out.mp4").value(), true);
  EXPECT_EQ(read_bytes(dir / "out.mp4"), picture);

  auto without = open_package(write_package(dir, {{"exchange.json", manifest_text()}}));
  ASSERT_TRUE(without);
  EXPECT_EQ(extract_picture(*without, dir / "none.mp4").value(), false);
  // Without a picture the target must not even be created.
  EXPECT_FALSE(fs::exists(dir / "none.mp4"));
}

TEST(PackageReader, PictureThatLiesStopsOneBytePastItsHeader) {
  testing::TempFolder dir;
  RawMember picture{"picture.mp4", std::string(1 << 20, 'p'), true};
  // A million equal letters deflate to about 1 KB, so the true size would be near 1000:1, while
  // 40000 bytes claims about 40:1 and passes. The lie then comes out during the copy.
  picture.declared_size = 40000;  // within 64:1 of what it packs to
  auto package = open_package(write_package(dir, {{"exchange.json", manifest_text()}, picture}));
  ASSERT_TRUE(package);
  const auto copied = extract_picture(*package, dir / "out.mp4");
  ASSERT_FALSE(copied);
  EXPECT_EQ(error_text(copied.error()), R"(exchange.corrupt {"detail":"picture.mp4 differs from its header"})");
  // The 40000 declared bytes and the one that proves the header wrong; the partial copy stays on
  // disk after the failure.
  EXPECT_EQ(fs::file_size(dir / "out.mp4"), 40001u);
}

TEST(PackageReader, ProjectManifest) {
  testing::TempFolder dir;
  // A folder without the file has no manifest, which is not an error.
  EXPECT_EQ(read_manifest(dir / "exchange.json").value(), std::nullopt);
  dir.write(dir / "exchange.json", manifest_text() + "\n");
  ASSERT_TRUE(read_manifest(dir / "exchange.json").value());
  dir.write(dir / "exchange.json", manifest_text() + " x");
  const auto trailing = read_manifest(dir / "exchange.json");
  ASSERT_FALSE(trailing);
  // Bad JSON in a project's own file has its own code, not ExchangeCorrupt, and the error names
  // the file without its folder.
  EXPECT_EQ(trailing.error().code, ErrorCode::FileCorrupt);
  EXPECT_EQ(trailing.error().params["file"], "exchange.json");
}

}  // namespace
}  // namespace dubdesk
