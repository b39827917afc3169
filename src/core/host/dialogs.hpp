#pragma once
// Native file and folder pickers. The application answers them with the desktop's file
// chooser; tests answer them from a script.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dubdesk {

struct FileFilter {
  std::string name;                     // the label shown, e.g. "mp4, mov"
  std::vector<std::string> extensions;  // without dots, lower case
};

struct DialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;
  std::string suggested_name;  // save dialogs only
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Each returns none (or an empty list) when the user cancels.
  virtual std::optional<std::filesystem::path> pick_file(const DialogRequest& request) = 0;
  virtual std::vector<std::filesystem::path> pick_files(const DialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> pick_folder(const DialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> save_file(const DialogRequest& request) = 0;
};

}  // namespace dubdesk
