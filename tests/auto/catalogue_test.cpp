/*
 * Checks the built-in model catalogue against literal ids, sizes and licences, then the functions
 * that look up a pack and decide which of its files are on disk. The expected values are written
 * out here, so a change to the catalogue has to be repeated in these tables. The disk tests take
 * names and lengths from the catalogue and create files of those lengths in a temporary folder,
 * which is enough because presence is judged by length.
 */
#include "auto/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Hands back a reference into the catalogue, so builtin_catalogue() has to return an object that
// outlives the call. An unknown id throws, since gtest's ASSERT macros cannot be used in a
// function that returns a value.
const CataloguePack& pack(std::string_view id) {
  for (const CataloguePack& each : builtin_catalogue().packs) {
    if (each.id == id) return each;
  }
  throw std::runtime_error("no pack " + std::string(id));
}

// A sparse file of the given length.
void make_file(const fs::path& path, std::uint64_t size) {
  // resize_file needs an existing file, so the stream creates it first, or empties one left by an
  // earlier call; the temporary closes at the end of the statement.
  std::ofstream(path, std::ios::binary).flush();
  // Growing the file writes no data where the file system supports sparse files, so even a pack of
  // 910663065 bytes is quick to lay out.
  fs::resize_file(path, size);
}

// Keeps order and repeats, so a comparison with a literal list checks both.
std::vector<std::string> names(const ModelFiles& files) {
  std::vector<std::string> out;
  for (const auto& file : files) out.push_back(file->name);
  return out;
}

TEST(BuiltinCatalogue, SixPacksInOrderWithTheirTotalsAndLicences) {
  struct Row {
    std::string id;
    std::uint64_t total;
    std::size_t files;
  };
  // Bytes per pack, in catalogue order, as the loop compares by index. The first two packs share
  // three files, so their totals differ only by their own recognition models: 1117615193 -
  // 910663065 = 206952128.
  const std::vector<Row> rows = {{"turbo", 910663065, 4},     {"large", 1117615193, 4},
                                 {"translate", 1671227060, 3}, {"separate", 304321552, 1},
                                 {"separateFilm", 157487322, 1}, {"demo", 14965645, 5}};
  const auto& packs = builtin_catalogue().packs;
  ASSERT_EQ(packs.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(packs[i].id, rows[i].id);
    EXPECT_EQ(packs[i].files.size(), rows[i].files);
    std::uint64_t total = 0;
    for (const auto& file : packs[i].files) total += file->size;
    EXPECT_EQ(total, rows[i].total);
  }
  const std::string recognition =
      "Whisper, Silero VAD: MIT; pyannote segmentation-3.0: MIT; 3D-Speaker CAM++: Apache-2.0";
  EXPECT_EQ(pack("turbo").licence, recognition);
  EXPECT_EQ(pack("large").licence, recognition);
  EXPECT_EQ(pack("translate").licence, "MADLAD-400: Apache-2.0");
  EXPECT_EQ(pack("separate").licence, "Demucs v4 (htdemucs), ONNX conversion: MIT");
  EXPECT_TRUE(pack("separateFilm").licence.starts_with("Bandit v2 (multilingual) weights by "));
  EXPECT_TRUE(pack("separateFilm").licence.ends_with(
      ": CC BY-SA 4.0, converted to ONNX; code: Apache-2.0"));
  EXPECT_TRUE(pack("demo").licence.starts_with("Tears of Steel (CC) Blender Foundation | "));
  EXPECT_TRUE(pack("demo").licence.ends_with(": CC BY-ND 3.0"));
}

TEST(BuiltinCatalogue, FifteenFilesWithUniqueNamesPinnedAddressesAndDigests) {
  // Names are gathered by value and records by address; equal counts then mean that no name has
  // two records.
  std::set<std::string> seen;
  std::set<const ModelFile*> records;
  for (const CataloguePack& each : builtin_catalogue().packs) {
    for (const auto& file : each.files) {
      records.insert(file.get());
      seen.insert(file->name);
      SCOPED_TRACE(file->name);
      ASSERT_EQ(file->sha256.size(), 64u);
      EXPECT_TRUE(std::all_of(file->sha256.begin(), file->sha256.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      }));
      EXPECT_TRUE(file->url.starts_with("https://"));
      // Hosted files pin a 40-digit revision; the maker's sit under their own digest.
      const bool pinned = file->url.find("/resolve/") != std::string::npos &&
                          file->url.find("/resolve/main/") == std::string::npos;
      // The digest is part of such an address, so sha256 and url have to change together.
      const bool by_digest =
          file->url.find("/studio/models/" + file->sha256 + "/") != std::string::npos;
      EXPECT_TRUE(pinned || by_digest) << file->url;
    }
  }
  // One record per name: the recognition packs share their three common files.
  EXPECT_EQ(seen.size(), 15u);
  // The packs list 4 + 4 + 3 + 1 + 1 + 5 = 18 files, less the 3 that two packs share.
  EXPECT_EQ(records.size(), 15u);
  // Compares the pointers, not the contents. Index 0 is skipped because it holds each pack's own
  // recognition model.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(pack("turbo").files[i], pack("large").files[i]);
}

TEST(ModelPack, FindsAnIdByItsExactBytes) {
  auto found = model_pack(builtin_catalogue(), "separateFilm");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "separateFilm");
  EXPECT_EQ(found->files.front()->name, "bandit-v2-multi-48k.onnx");

  // Neither case nor a trailing blank is forgiven, and the error repeats the id unchanged.
  for (const std::string id : {"Turbo", "separatefilm", "turbo ", ""}) {
    SCOPED_TRACE(id);
    auto refused = model_pack(builtin_catalogue(), id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), error_invalid("no model pack " + id));
  }
}

TEST(ModelPresent, OnlyTheExactLengthCounts) {
  TempFolder folder;
  // The digest is 64 times the letter a, which is not that of the zero-filled files below, so the
  // case that passes also shows that the content is not hashed here.
  const ModelFile file{"model.bin", "https://example.invalid/model.bin", std::string(64, 'a'),
                       4096};
  EXPECT_FALSE(model_present(folder.path(), file)) << "absent";
  struct Case {
    std::uint64_t size;
    bool present;
  };
  // One byte short, one byte over, empty, then exact; make_file resets the same path each time.
  for (const Case c : {Case{4095, false}, Case{4097, false}, Case{0, false}, Case{4096, true}}) {
    SCOPED_TRACE(c.size);
    make_file(folder / "model.bin", c.size);
    EXPECT_EQ(model_present(folder.path(), file), c.present);
  }
  // Links are followed: a link to a file of the right length counts, a dangling one not.
  TempFolder other;
  make_file(other / "real.bin", 4096);
  // create_symlink fails on an existing name, so the regular file left by the loop has to go
  // first.
  fs::remove(folder / "model.bin");
  fs::create_symlink(other / "real.bin", folder / "model.bin");
  EXPECT_TRUE(model_present(folder.path(), file));
  // Removes the target only; the link stays in the folder, now dangling.
  fs::remove(other / "real.bin");
  EXPECT_FALSE(model_present(folder.path(), file));
  EXPECT_FALSE(model_present(folder / "no-such-folder", file));
}

TEST(MissingModelFiles, ListsEachMissingFileOnceInPackOrder) {
  TempFolder folder;
  // Eight listings but five distinct files: the shared three appear once, at their place in the
  // first pack, and large adds only its own model.
  const std::vector<CataloguePack> both = {pack("turbo"), pack("large")};
  EXPECT_EQ(names(missing_model_files(folder.path(), both)),
            (std::vector<std::string>{"ggml-large-v3-turbo-q8_0.bin", "ggml-silero-v6.2.0.bin",
                                      "pyannote-segmentation-3.0.onnx",
                                      "3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx",
                                      "ggml-large-v3-q5_0.bin"}));

  const std::vector<CataloguePack> twice = {pack("translate"), pack("translate")};
  EXPECT_EQ(names(missing_model_files(folder.path(), twice)),
            (std::vector<std::string>{"madlad400-3b-mt-q4k.gguf", "madlad400-3b-mt-tokenizer.json",
                                      "madlad400-3b-mt-config.json"}));

  // With turbo complete, large lacks only its own recognition model.
  for (const auto& file : pack("turbo").files) make_file(folder / file->name, file->size);
  EXPECT_TRUE(missing_model_files(folder.path(), std::vector<CataloguePack>{pack("turbo")})
                  .empty());
  EXPECT_EQ(names(missing_model_files(folder.path(), both)),
            (std::vector<std::string>{"ggml-large-v3-q5_0.bin"}));
  EXPECT_TRUE(missing_model_files(folder.path(), {}).empty());
}

TEST(RequireModelFiles, NamesTheFirstMissingFile) {
  TempFolder folder;
  const ModelFiles& files = pack("turbo").files;
  // Files 1 and 3 stay absent, so the error has to name 1, the earlier in list order.
  make_file(folder / files[0]->name, files[0]->size);
  make_file(folder / files[2]->name, files[2]->size);
  auto missing = require_model_files(folder.path(), files);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), error_new(ErrorCode::AutoModelMissing)
                                 .with_string("model", "ggml-silero-v6.2.0.bin"));

  make_file(folder / files[1]->name, files[1]->size);
  // One byte too long counts as missing, which leaves file 3 as the only one to name.
  make_file(folder / files[3]->name, files[3]->size + 1);
  missing = require_model_files(folder.path(), files);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().params["model"], files[3]->name);

  make_file(folder / files[3]->name, files[3]->size);
  EXPECT_TRUE(require_model_files(folder.path(), files));
  // An empty list needs nothing, so it passes even where the folder does not exist.
  EXPECT_TRUE(require_model_files(folder / "elsewhere", {}));
}

}  // namespace
}  // namespace dubdesk
