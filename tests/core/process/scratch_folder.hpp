/*
 * Ties a uniquely named directory to the lifetime of one object. The constructor creates it, the
 * file helpers resolve names against the stored path, and the destructor deletes the tree.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards, and small files
// written into it (executable scripts among them).
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace dubdesk::test {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dubdesk-proc-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern);
  }
  ~ScratchFolder() {
    // Errors go into this code because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A second owner of the same path would delete the folder while the first still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  std::filesystem::path write(std::string_view name, std::string_view bytes, mode_t mode = 0644) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    {
      // The inner scope closes the file before it is returned, since Linux refuses to run a
      // program that is open for writing.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error("cannot write " + file.string());
    }
    ::chmod(file.c_str(), mode);
    return file;
  }

  // A shell script run by /bin/sh.
  std::filesystem::path script(std::string_view name, std::string_view body) const {
    return write(name, "#!/bin/sh\n" + std::string(body) + "\n", 0755);
  }

  // A missing file reads as an empty string, just like an empty one.
  std::string read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};

}  // namespace dubdesk::test
