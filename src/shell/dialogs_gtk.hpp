#pragma once
// File and folder pickers over GtkFileChooserNative (the desktop portal when there is
// one). Called from command bodies on their own threads; the dialog runs on the GTK thread
// without blocking it, and the caller waits for the answer. Closing the shell cancels.
#include <memory>

#include "core/host/dialogs.hpp"
#include "shell/main_thread.hpp"

namespace dubdesk {

class Shell;

class ShellDialogs final : public Dialogs {
 public:
  ShellDialogs(Shell& shell, std::shared_ptr<MainThread> main_thread)
      : shell_(shell), main_thread_(std::move(main_thread)) {}

  std::optional<std::filesystem::path> pick_file(const DialogRequest& request) override;
  std::vector<std::filesystem::path> pick_files(const DialogRequest& request) override;
  std::optional<std::filesystem::path> pick_folder(const DialogRequest& request) override;
  std::optional<std::filesystem::path> save_file(const DialogRequest& request) override;

 private:
  enum class Kind { Open, OpenMany, Folder, Save };
  std::vector<std::filesystem::path> run(Kind kind, const DialogRequest& request);

  Shell& shell_;
  std::shared_ptr<MainThread> main_thread_;
};

}  // namespace dubdesk
