#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the
// end of the test.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace dubdesk::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes the text into the file (making its folders), replacing it.
  void write(const std::filesystem::path& file, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

// The names of the entries directly in the folder (none when it cannot be read).
std::set<std::string> folder_names(const std::filesystem::path& folder);

// The file's bytes (empty when it cannot be read).
std::string read_bytes(const std::filesystem::path& file);

}  // namespace dubdesk::testing
