/*
 * Puts a finished work folder in the place of a project's stems by renaming, keeping the old
 * folder aside until the new one stands, so that a failed install has something to put back.
 */
#include "separate/swap_in_stems.hpp"

#include <unistd.h>

#include <string>

#include "core/commit.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

AppError error_separate_folder(const std::error_code& ec) {
  return error_new(ErrorCode::FileWriteFailed).with_string("file", ".separate").with_detail(ec);
}

Status swap_in_stems(const fs::path& project, const fs::path& work) {
  const fs::path stems = project / "stems";
  const fs::path aside = project / (".separate-old-" + std::to_string(::getpid()));
  const auto failed = [](const std::error_code& ec) {
    return Unexpected(error_new(ErrorCode::FileWriteFailed).with_string("file", "stems").with_detail(ec));
  };
  std::error_code ignored;
  fs::remove_all(aside, ignored);
  std::error_code unreadable;
  // The status follows links, so a dangling "stems" link counts as absent; the second rename then
  // refuses it instead of replacing it.
  const bool present = fs::exists(fs::status(stems, unreadable));
  if (present) {
    if (auto moved = rename_no_replace(stems, aside); !moved) return failed(moved.error());
  }
  if (auto installed = rename_no_replace(work, stems); !installed) {
    if (present) (void)rename_no_replace(aside, stems);
    fs::remove_all(work, ignored);
    return failed(installed.error());
  }
  fs::remove_all(aside, ignored);
  return {};
}

}  // namespace dubdesk
