// The library folder, project folders and the claims that mark projects busy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_fixture.hpp"
#include "project/project_claim.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// All lookups share one library laid out up front, so the table pairs each id with what lies on
// disk under that name. An id that breaks the naming rule gives bad_id whatever the disk holds; a
// well-formed id without a usable project.json gives ProjectMissing.
TEST(ProjectDir, ResolvesOnlyValidIdsOfProjectFolders) {
  TempDir dir;
  const fs::path library = dir / "library";
  const std::string longest(64, 'a');
  make_project(library, longest);
  make_project(library, "-");
  make_project(library, "_");
  fs::create_directories(library / "empty");
  // create_directories makes project.json itself a folder here, so a lookup that tested mere
  // existence would wrongly accept this entry.
  fs::create_directories(library / "folder-named" / "project.json");
  fs::create_directories(library / "linked");
  write_text(dir / "elsewhere.json", project_json("linked", "Linked"));
  fs::create_symlink(dir / "elsewhere.json", library / "linked" / "project.json");
  const auto studio = make_studio(dir, library);

  const AppError bad_id = error_invalid("bad project id");
  const AppError missing = error_new(ErrorCode::ProjectMissing);
  struct Case {
    std::string id;
    std::optional<AppError> error;  // none: resolves to the library joined with the id
  };
  const std::vector<Case> cases = {
      {longest, std::nullopt},
      {"-", std::nullopt},
      {"_", std::nullopt},
      {"linked", std::nullopt},  // a link to a regular file counts
      {std::string(65, 'a'), bad_id},
      {"", bad_id},
      {"Film", bad_id},
      {"a.b", bad_id},
      {"a b", bad_id},
      {"..", bad_id},
      {"a/b", bad_id},
      {"\xD1\x84", bad_id},
      {"absent", missing},
      {"empty", missing},
      {"folder-named", missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto folder = project_dir(*studio, c.id);
    if (c.error) {
      ASSERT_FALSE(folder);
      EXPECT_EQ(folder.error(), *c.error);
    } else {
      // The streamed text is evaluated only when the assertion fails, so folder.error() is not
      // called on a result that holds a value.
      ASSERT_TRUE(folder) << error_text(folder.error());
      EXPECT_EQ(*folder, library / c.id);
    }
  }
}

// The same two ids are tried against a library that was never chosen and one whose lock is
// poisoned. "Bad" gives the id error both times, while "good" gets as far as the library and
// returns its error.
TEST(ProjectDir, ABadIdIsRefusedBeforeTheLibraryIsConsulted) {
  TempDir dir;
  const auto none = make_studio(dir, std::nullopt);
  EXPECT_EQ(project_dir(*none, "Bad").error(), error_invalid("bad project id"));
  EXPECT_EQ(project_dir(*none, "good").error(), error_new(ErrorCode::LibraryNotChosen));
  EXPECT_EQ(library_dir(*none).error(), error_new(ErrorCode::LibraryNotChosen));

  const auto poisoned = make_studio(dir, dir / "library");
  poison(poisoned->library);
  EXPECT_EQ(project_dir(*poisoned, "Bad").error(), error_invalid("bad project id"));
  EXPECT_EQ(project_dir(*poisoned, "good").error(), kPoisoned);
  EXPECT_EQ(library_dir(*poisoned).error(), kPoisoned);
}

// Reads the set even after poison() was called on the lock, where claim_project gives kPoisoned.
// The comparisons below rely on the set's order, "film" before "other".
std::vector<std::string> busy_ids(const Studio& studio) {
  const auto& busy = *studio.busy.read_ignoring_poison();
  return {busy.begin(), busy.end()};
}

TEST(ProjectClaim, OneClaimPerIdUntilItIsReleased) {
  TempDir dir;
  const auto studio = make_studio(dir, dir / "library");
  {
    auto first = claim_project(*studio, "film");
    ASSERT_TRUE(first);
    EXPECT_EQ(claim_project(*studio, "film").error(), error_new(ErrorCode::ProjectBusy));
    auto other = claim_project(*studio, "other");
    ASSERT_TRUE(other);
    EXPECT_EQ(busy_ids(*studio), (std::vector<std::string>{"film", "other"}));

    // A moved claim is released once, by its new holder.
    std::optional<ProjectClaim> moved(std::move(*first));
    // The destructor runs here on a claim whose id already belongs to moved. It must leave "film"
    // in the set, or a second caller could claim a project that is still held.
    first = Unexpected(error_new(ErrorCode::Internal));  // destroys the moved-from claim
    EXPECT_EQ(busy_ids(*studio), (std::vector<std::string>{"film", "other"}));
    moved.reset();
    EXPECT_EQ(busy_ids(*studio), (std::vector<std::string>{"other"}));
    // This claim is a temporary and ends with the statement, so "film" is free again before the
    // block closes and releases "other".
    EXPECT_TRUE(claim_project(*studio, "film"));
  }
  EXPECT_TRUE(busy_ids(*studio).empty());
}

TEST(ProjectClaim, APoisonedBusyLockRefusesClaimsAndKeepsReleasedIdsBusy) {
  TempDir dir;
  const auto studio = make_studio(dir, dir / "library");
  {
    auto claim = claim_project(*studio, "film");
    ASSERT_TRUE(claim);
    // The lock is poisoned while the claim is alive, so the claim's destructor meets the poisoned
    // lock at the closing brace. It cannot take "film" out, which is why the id is still listed
    // below.
    poison(studio->busy);
  }
  EXPECT_EQ(claim_project(*studio, "other").error(), kPoisoned);
  EXPECT_EQ(busy_ids(*studio), (std::vector<std::string>{"film"}));
}

TEST(ProjectDir, ProcessedOldNames) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {".processed-old-", true},
      {".processed-old-20250301T142233Z", true},
      {".processed-old", false},
      {".processed-next", false},
      {"processed-old-1", false},
      {"processed", false},
  };
  for (const auto& [name, old] : cases) {
    // The test creates none of these paths, so the answer has to come from the last component's
    // name: the prefix with its closing hyphen is required, and nothing need follow it.
    EXPECT_EQ(is_processed_old(fs::path("/library/film") / name), old) << name;
  }
}

}  // namespace
}  // namespace dubdesk
