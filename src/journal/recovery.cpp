#include "journal/recovery.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "audio_file/header_seconds.hpp"
#include "audio_file/wav24.hpp"
#include "core/files.hpp"
#include "dsp/levels.hpp"
#include "journal/capture_reader.hpp"
#include "journal/capture_wav.hpp"
#include "journal/recording.hpp"
#include "takes/put_take.hpp"
#include "takes/take_meta_checks.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// A level in dB rounded to two decimals, half away from zero (a level that rounds to zero
// is +0). None for silence, nor for a level a take may not carry: recovery stores what it
// joined whatever its level, as an upload's metadata without levels is stored.
std::optional<double> level_db(double amplitude) {
  if (!(amplitude > 0)) return std::nullopt;
  const double level = std::round(amplitude_db(amplitude) * 100) / 100 + 0.0;
  if (level < kLowestTakeLevel || level > kHighestTakeLevel) return std::nullopt;
  return level;
}

struct KnownTake {
  fs::path file;
  std::string name;
  Json meta;
};

// The take of the capture as session.json lists it, when its file is in "takes" or in its
// trash: the first entry whose "capture" is the id decides.
std::optional<KnownTake> known_take(const fs::path& project, const Json& session,
                                    std::string_view capture) {
  if (!session.is_object()) return std::nullopt;
  const auto takes = session.find("takes");
  if (takes == session.end() || !takes->is_object()) return std::nullopt;
  for (const auto& [name, entry] : takes->items()) {
    if (!entry.is_object()) continue;
    const auto id = entry.find("capture");
    if (id == entry.end() || !id->is_string() || id->get_ref<const std::string&>() != capture) {
      continue;
    }
    if (!parse_take_name(name)) return std::nullopt;
    for (const fs::path& file : {project / "takes" / name, project / "takes" / "trash" / name}) {
      if (is_existing_file(file)) return KnownTake{file, name, entry};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

Status refuse_recording(Journal& journal, std::string_view capture) {
  auto lock = lock_journal(journal);
  if (!lock) return Unexpected(std::move(lock.error()));
  if ((*lock)->recording.contains(capture)) {
    return Unexpected(error_invalid("journal: the capture is still being recorded"));
  }
  return {};
}

}  // namespace

Result<Json> journal_recover(Journal& journal, const ProjectFolder& project_folder,
                             std::string_view capture) {
  if (auto folder = capture_dir(journal, capture); !folder) {
    return Unexpected(std::move(folder.error()));
  }
  if (auto refused = refuse_recording(journal, capture); !refused) {
    return Unexpected(std::move(refused.error()));
  }
  auto loaded = load_capture(journal, capture);
  if (!loaded) return Unexpected(std::move(loaded.error()));
  const Head& head = loaded->head;
  auto project = project_folder(head.project);
  if (!project) return Unexpected(std::move(project.error()));
  auto session = read_json_file(*project / "session.json");
  if (!session) return Unexpected(std::move(session.error()));

  if (*session) {
    if (auto stored = known_take(*project, **session, capture)) {
      if (auto discarded = discard_capture(journal, capture); !discarded) {
        return Unexpected(std::move(discarded.error()));
      }
      Json taken =
          take_saved(stored->name, round_to_millisecond(wav_header_seconds(stored->file).seconds),
                     std::move(stored->meta));
      Json answer = Json::object();
      answer["project"] = head.project;
      for (auto& [key, value] : taken.items()) answer[key] = std::move(value);
      return answer;
    }
  }

  const std::uint64_t bytes = wav24_file_bytes(loaded->length);
  if (bytes > kLargestTakeWav) return Unexpected(error_new(ErrorCode::JournalTakeTooLong));
  MemorySink sink(static_cast<std::size_t>(bytes));
  auto joined = assemble_capture_wav(*loaded, sink);
  if (!joined) return Unexpected(std::move(joined.error()));

  TakeMeta meta;
  meta.peak = level_db(joined->peak);
  meta.rms = level_db(
      std::sqrt(joined->sum_squares / static_cast<double>(std::max<std::uint64_t>(joined->count, 1))));
  meta.variant = head.variant;
  meta.rate = head.rate;
  // A head written before heads carried the film position places nothing.
  meta.film_start = head.film_start;
  meta.clock = head.film_start ? head.clock.value_or(Clock::None) : Clock::None;
  meta.text_key = head.text_key;
  meta.rev = head.rev;
  auto saved =
      store_take(*project, head.line, capture, std::move(meta), sink.wav(), StoreSource::Journal);
  if (!saved) return saved;
  if (auto discarded = discard_capture(journal, capture); !discarded) {
    return Unexpected(std::move(discarded.error()));
  }
  (*saved)["project"] = head.project;
  return saved;
}

}  // namespace dubdesk
