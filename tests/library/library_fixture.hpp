#pragma once
// Small helpers shared by the library's tests: a temporary folder, a studio over it and
// project folders written in their real formats.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "library/studio.hpp"

namespace dubdesk::library_test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "dubdesk-library-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Writes the text into the file, making its folders.
inline void write_text(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The whole file, or none when it cannot be opened.
inline std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A minimal valid project.json for the id and title.
inline std::string project_json(std::string_view id, std::string_view title) {
  return "{\n  \"id\": \"" + std::string(id) + "\",\n  \"title\": \"" + std::string(title) +
         "\",\n  \"short\": null,\n  \"kind\": \"audio\",\n  \"created\": "
         "\"2025-03-01T14:22:33Z\",\n  \"source\": null,\n  \"origin\": null\n}\n";
}

// A project folder in the library holding its project.json.
inline fs::path make_project(const fs::path& library, std::string_view id,
                             std::string_view title = "Film") {
  const fs::path folder = library / id;
  write_text(folder / "project.json", project_json(id, title));
  return folder;
}

inline std::shared_ptr<Studio> make_studio(const TempDir& dir,
                                           std::optional<fs::path> library,
                                           FolderLauncher launcher = open_in_file_manager) {
  return std::make_shared<Studio>(dir / "data" / "settings.json", dir / "bin",
                                  Result<fs::path>(dir / "bin" / "ffmpeg"), std::move(library),
                                  std::move(launcher));
}

// Leaves the lock poisoned, as a holder that failed while holding it would.
template <class T>
void poison(Guarded<T>& guarded) {
  try {
    auto held = guarded.lock();
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

// Points HOME at the folder (or unsets it) for the test's lifetime.
class ScopedHome {
 public:
  explicit ScopedHome(const std::optional<fs::path>& home) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    set(home ? std::optional<std::string>(home->string()) : std::nullopt);
  }
  ~ScopedHome() { set(saved_); }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  static void set(const std::optional<std::string>& home) {
    if (home) {
      ::setenv("HOME", home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  std::optional<std::string> saved_;
};

inline const AppError kPoisoned = error_internal("poisoned lock");

}  // namespace dubdesk::library_test
