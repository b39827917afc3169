#pragma once
// Helpers of the session tests: parsing fixtures, a project folder with its documents in
// their real formats, and a listing of a folder's contents to compare before and after.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "library/library_fixture.hpp"
#include "support/json_values.hpp"

namespace dubdesk::session_test {

namespace fs = std::filesystem;
using library_test::read_text;
using library_test::TempDir;
using library_test::write_text;

// Every entry below the folder: a file as its bytes, a folder as "<folder>".
inline std::map<std::string, std::string> folder_contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    contents[name] = entry.is_directory() ? "<folder>" : read_text(entry.path()).value_or("?");
  }
  return contents;
}

// An empty WAV-named file: the session checks only ask whether take files exist.
inline void touch(const fs::path& file) { write_text(file, ""); }

}  // namespace dubdesk::session_test
