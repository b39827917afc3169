/*
 * Registers the script commands and carries out read_script. The encoding is checked first, then
 * `pick` chooses between reading the last script again and asking for a file in a dialog. Both
 * ways work on the shared LastScript state and end in preview_reply, which turns the preview into
 * JSON or passes its error on.
 */
#include "script/commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "script/last_script.hpp"
#include "script/report_commands.hpp"

namespace dubdesk {
namespace {

Result<EncodingChoice> encoding_choice(const std::optional<std::string>& text) {
  // No encoding given means automatic detection, while an unknown name, including one in other
  // letter case, is an error.
  if (!text) return EncodingChoice::Automatic;
  if (*text == "utf-8") return EncodingChoice::Utf8;
  if (*text == "utf-16le") return EncodingChoice::Utf16Le;
  if (*text == "utf-16be") return EncodingChoice::Utf16Be;
  if (*text == "windows-1251") return EncodingChoice::Windows1251;
  return Unexpected(error_invalid("unknown encoding"));
}

Result<Json> preview_reply(Result<ScriptPreview> preview) {
  if (!preview) return Unexpected(std::move(preview.error()));
  return script_preview_json(*preview);
}

Result<Json> read_script(Dialogs& dialogs, LastScript& last, bool pick,
                         const std::optional<std::string>& encoding, std::string title) {
  auto choice = encoding_choice(encoding);
  if (!choice) return Unexpected(std::move(choice.error()));
  // The chosen encoding takes part in this path alone; a newly picked file is read without it.
  if (!pick) return preview_reply(reread_last_script(last, *choice));
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked.error()));
  FileFilter filter;
  filter.extensions = script_extensions();
  filter.name = script_formats_label();
  DialogRequest request;
  request.title = std::move(*checked);
  request.filters.push_back(std::move(filter));
  const auto picked = dialogs.pick_file(request);
  // A dialog closed without a choice answers null, which the caller can tell from an error.
  if (!picked) return Json(nullptr);
  return preview_reply(read_picked_script(last, *picked));
}

}  // namespace

void install_script(CommandTable& table) {
  register_report_commands(table);
  table.blocking(
      "read_script",
      [](CommandEnv& env, bool pick, std::optional<std::string> encoding, std::string title,
         LastScript& last) {
        return read_script(env.app.dialogs, last, pick, encoding, std::move(title));
      },
      Arg<bool>{"pick"}, Arg<std::optional<std::string>>{"encoding"}, Arg<std::string>{"title"},
      State<LastScript>{"lastScript"});
}

}  // namespace dubdesk
