#include "script/commands.hpp"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "script/last_script.hpp"
#include "script/report_commands.hpp"

namespace dubdesk {
namespace {

constexpr std::string_view kScriptExtensions[] = {"srt", "vtt", "ass",  "ssa",  "csv",
                                                  "tsv", "txt", "xlsx", "xlsm", "xls",
                                                  "ods", "docx", "fdx"};

Result<EncodingChoice> encoding_choice(const std::optional<std::string>& text) {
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
  if (!pick) return preview_reply(reread_last_script(last, *choice));
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked.error()));
  FileFilter filter;
  filter.extensions.assign(std::begin(kScriptExtensions), std::end(kScriptExtensions));
  // The core join does not change case; the label shows the extensions in capitals.
  std::vector<std::string> shown = filter.extensions;
  for (auto& text : shown) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  filter.name = join_comma(shown);
  DialogRequest request;
  request.title = std::move(*checked);
  request.filters.push_back(std::move(filter));
  const auto picked = dialogs.pick_file(request);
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
