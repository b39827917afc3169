#pragma once
// Files of the install tests: reading one back, and packing a folder as a release archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/process/child_process.hpp"

namespace dubdesk::testing {

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The gzip'd tar of the folder's content, as the release build packs it.
inline std::string release_archive(const std::filesystem::path& folder,
                                   const std::filesystem::path& out) {
  ChildCommand command;
  command.program = *find_program("tar", "/usr/bin:/bin");
  command.args = {"-czf", out.string(), "-C", folder.string(), "."};
  auto child = Child::start(command);
  EXPECT_TRUE(child);
  if (child) EXPECT_EQ(child->wait().value_or(-1), 0);
  return read_text(out);
}

}  // namespace dubdesk::testing
