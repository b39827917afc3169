/*
 * Works out the paths of a mix export and refuses an output that would hit the project, its media
 * or an unconfirmed file. The two path functions only compute names, while the check asks the file
 * system and changes nothing.
 */
#include "export/mix_output.hpp"

#include <string>
#include <system_error>

#include "core/files.hpp"
#include "core/temp_names.hpp"
#include "export/export_folders.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// The same file: one path once links and dots are resolved, or one file under two names.
bool same_output_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // weakly_canonical accepts a path whose tail does not exist yet, so an output still to be
  // written can be compared too.
  const fs::path left = fs::weakly_canonical(a, ec);
  if (!ec && left == fs::weakly_canonical(b, ec) && !ec) return true;
  // Hard links keep different resolved paths and are caught here; an error, such as a missing
  // file, counts as not the same.
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

fs::path mix_output_path(const fs::path& chosen, std::string_view format) {
  fs::path output = chosen;
  output.replace_extension(format);
  return output;
}

fs::path mix_part_path(const fs::path& output, std::string_view format) {
  return output.parent_path() / temp_name(file_name_text(output), ".part." + std::string(format));
}

Status check_mix_output(const fs::path& chosen, const fs::path& output, const fs::path& project,
                        const fs::path& media) {
  if (auto outside = outside_project(output.parent_path(), project); !outside) {
    return Unexpected(std::move(outside).error());
  }
  if (same_output_file(output, media)) return Unexpected(error_new(ErrorCode::DeliveryOwnFolder));
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link also counts as taken.
  const bool taken = fs::symlink_status(output, ec).type() != fs::file_type::not_found;
  // Choosing "mix.wav" for an mp3 export gives "mix.mp3", which the user never confirmed, so an
  // existing one is refused; choosing "mix.mp3" directly passes.
  if (taken && output != chosen) {
    return Unexpected(error_new(ErrorCode::MixTargetExists).with_string("file", file_name_text(output)));
  }
  return {};
}

}  // namespace dubdesk
