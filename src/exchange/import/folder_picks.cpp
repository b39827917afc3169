#include "exchange/import/import_steps.hpp"

#include <optional>
#include <span>
#include <utility>

#include "audio_file/parse.hpp"
#include "core/utf8.hpp"
#include "exchange/import/convert_take.hpp"
#include "exchange/import/folder_file.hpp"
#include "exchange/import/imported_meta.hpp"
#include "exchange/import/staging_pool.hpp"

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
  // The files are read (and converted) on this thread, in the order of the picks; each
  // take is staged beside the reading of the next ones.
  std::vector<std::string> names;
  std::vector<std::optional<AppError>> faults;
  StagingPool pool(staging_workers());
  for (const Pick& pick : work.options.picks) {
    if (pick.item >= source.names.size()) return Unexpected(error_invalid("no such file"));
    const std::string& raw = source.names[pick.item];
    const auto line = work.lines.find(pick.line);
    if (line == work.lines.end()) return Unexpected(error_invalid("no such line"));
    names.push_back(utf8_lossy(raw));
    auto bytes = folder_take_bytes(work, source.path / raw, names.back());
    if (!bytes) {
      faults.emplace_back(std::move(bytes).error());
      continue;
    }
    faults.emplace_back();
    const std::size_t size = bytes->size();
    pool.add([&work, &pick, &raw, meta_line = line->second, audio = std::move(*bytes)]() mutable {
      return stage_take(work.takes, pick.line, folder_take_meta(raw, *meta_line, work.revision, work.batch),
                        std::move(audio), false);
    }, size);
  }
  auto staged = pool.finish();
  StagedImport out;
  for (std::size_t i = 0, next = 0; i < names.size(); ++i) {
    if (!faults[i]) {
      auto& take = staged[next++];
      if (take) {
        out.takes.push_back(std::move(*take));
        continue;
      }
      faults[i] = std::move(take).error();
    }
    out.failed.push_back(Json{{"name", names[i]}, {"fault", serialize_app_error(*faults[i])}});
  }
  return out;
}

}  // namespace dubdesk
