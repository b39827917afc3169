#include "core/open_beneath.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dubdesk {
namespace {
namespace fs = std::filesystem;

// A library with one project, and every kind of link a project could hold: to a file and
// to a folder, inside the library and outside it, and a project folder that is a link.
class OpenBeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dubdesk-beneath-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const fs::path project = root_ / "library" / "proj-1";
    fs::create_directories(project / "master");
    fs::create_directories(root_ / "outside");
    std::ofstream(project / "master" / "mix.wav") << "inside";
    std::ofstream(root_ / "outside" / "mix.wav") << "outside";
    fs::create_symlink(project / "master" / "mix.wav", project / "master" / "same.wav");
    fs::create_symlink("mix.wav", project / "master" / "relative.wav");
    fs::create_symlink(root_ / "outside", project / "takes");
    fs::create_symlink("master", project / "processed");
    fs::create_symlink(project, root_ / "library" / "proj-link");
    fs::create_symlink(root_ / "outside", root_ / "library" / "proj-out");
    library_ = ::open((root_ / "library").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(library_, 0);
  }
  void TearDown() override {
    ::close(library_);
    fs::remove_all(root_);
  }

  fs::path root_;
  int library_ = -1;
};

std::string content_of(const UniqueFd& file) {
  std::string bytes(64, '\0');
  const ssize_t got = ::pread(file.get(), bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

TEST_F(OpenBeneathTest, OnlyPlainPathsBeneathTheFolderOpen) {
  struct Case {
    std::string relative;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"proj-1/master/mix.wav", true},
      {"proj-1/master", true},
      {"proj-1/master/same.wav", false},      // a link to a file inside
      {"proj-1/master/relative.wav", false},  // a relative link beside its target
      {"proj-1/takes/mix.wav", false},        // a linked folder pointing outside
      {"proj-1/processed/mix.wav", false},    // a linked folder pointing inside
      {"proj-link/master/mix.wav", false},    // a project folder that is a link
      {"proj-out/mix.wav", false},
      {"../library/proj-1/master/mix.wav", false},
      {(root_ / "outside" / "mix.wav").string(), false},
      {"proj-1/master/missing.wav", false},
  };
  for (const auto& [name, open] : {std::pair{"openat2 or stepwise", &open_beneath},
                                   std::pair{"stepwise", &open_beneath_stepwise}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.relative);
      const UniqueFd file = open(library_, c.relative, O_RDONLY);
      EXPECT_EQ(static_cast<bool>(file), c.opens);
      if (file && c.relative.ends_with(".wav")) EXPECT_EQ(content_of(file), "inside");
    }
  }
}

TEST_F(OpenBeneathTest, TheStepwiseWayRefusesEmptyAndDotPieces) {
  for (const std::string relative : {"", "proj-1//master/mix.wav", "./proj-1/master/mix.wav",
                                     "proj-1/master/", "proj-1/./master/mix.wav"}) {
    SCOPED_TRACE(relative);
    EXPECT_FALSE(open_beneath_stepwise(library_, relative, O_RDONLY));
    EXPECT_EQ(errno, EINVAL);
  }
}

}  // namespace
}  // namespace dubdesk
