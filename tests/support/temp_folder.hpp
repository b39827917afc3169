#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the
// end of the test.
#include <filesystem>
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

}  // namespace dubdesk::testing
