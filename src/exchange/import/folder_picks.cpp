#include "exchange/import/import_steps.hpp"

#include <span>
#include <utility>

#include "audio_file/parse.hpp"
#include "core/utf8.hpp"
#include "exchange/import/convert_take.hpp"
#include "exchange/import/folder_file.hpp"
#include "exchange/import/imported_meta.hpp"

namespace dubdesk {
namespace {

// The WAV bytes of the file: as read when the reader accepts them, else converted.
Result<std::string> folder_take_bytes(const ImportWork& work, const std::filesystem::path& path,
                                      const std::string& name) {
  auto file = read_folder_file(path, name);
  if (!file) return Unexpected(std::move(file).error());
  const auto image = std::span(reinterpret_cast<const std::uint8_t*>(file->bytes.data()), file->bytes.size());
  if (parse_wav(image)) return std::move(file->bytes);
  // Only one copy of a take's audio in memory: the source goes before the tool's output comes.
  std::string().swap(file->bytes);
  return convert_take_file(work.studio.ffmpeg, path, work.takes, file->opened.path());
}

}  // namespace

Result<StagedImport> stage_folder_picks(const ImportWork& work, const FolderSource& source) {
  StagedImport out;
  for (const Pick& pick : work.options.picks) {
    if (pick.item >= source.names.size()) return Unexpected(error_invalid("no such file"));
    const std::string& raw = source.names[pick.item];
    const auto line = work.lines.find(pick.line);
    if (line == work.lines.end()) return Unexpected(error_invalid("no such line"));
    const std::string name = utf8_lossy(raw);
    auto staged = folder_take_bytes(work, source.path / raw, name).and_then([&](std::string bytes) {
      return stage_take(work.takes, pick.line, folder_take_meta(raw, *line->second, work.revision, work.batch),
                        std::move(bytes), false);
    });
    if (!staged) {
      out.failed.push_back(Json{{"name", name}, {"fault", serialize_app_error(staged.error())}});
      continue;
    }
    out.takes.push_back(std::move(*staged));
  }
  return out;
}

}  // namespace dubdesk
