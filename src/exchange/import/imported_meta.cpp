/*
 * Builds the metadata an imported take is stored under, either from a package's manifest entry or
 * from just a folder file's name and its matched line. Both builders start from a blank TakeMeta
 * and assign only what may cross over, so a field not named here keeps its default. The audio is
 * not looked at: staging adds the rate, digest and qc and then checks the whole.
 */
#include "exchange/import/imported_meta.hpp"

#include <utility>

#include "core/time_stamp.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"
#include "package/package_reader.hpp"
#include "takes/text_key.hpp"

namespace dubdesk {

Result<std::string> take_member_bytes(std::optional<std::string> member, const ManifestTake& take) {
  if (!member) return Unexpected(package_corrupt("no takes/" + take.file));
  return std::move(*member);
}

TakeMeta imported_take_meta(const TakeMeta& meta, bool same, const std::optional<std::string>& author,
                            const std::string& batch, std::uint32_t revision) {
  TakeMeta out;
  out.preroll = meta.preroll;
  out.peak = meta.peak;
  out.rms = meta.rms;
  out.lufs = meta.lufs;
  out.voice = meta.voice;
  out.variant = meta.variant;
  out.sync_warn = meta.sync_warn;
  out.in_latency_ms = meta.in_latency_ms;
  out.beep_leak = meta.beep_leak;
  out.guide_leak = meta.guide_leak;
  out.rating = meta.rating;
  out.note = meta.note;
  out.capture = meta.capture;
  out.text_key = meta.text_key;
  out.pass = meta.pass;
  if (same) {
    out.film_start = meta.film_start;
    out.measured = meta.measured;
    out.nudge = meta.nudge;
    out.clock = meta.clock;
  }
  out.created = meta.created ? *meta.created : utc_timestamp();
  // A take of revision 7 keeps it when the script stands at 7 or 9; at 5 the field stays empty.
  if (meta.rev && *meta.rev <= revision) out.rev = meta.rev;
  out.author = author;
  out.batch = batch;
  out.rate = 0;  // staging puts the staged WAV's rate here
  return out;
}

TakeMeta folder_take_meta(const std::string& name, const Json& line, std::uint32_t revision,
                          const std::string& batch) {
  TakeMeta meta;
  // A file name may hold bytes that are not UTF-8, so it is made valid text before being cut by
  // characters.
  meta.note = std::string(first_chars(utf8_lossy(name), 500));
  meta.created = utc_timestamp();
  meta.text_key = text_key(line, std::nullopt);
  meta.rev = revision;
  meta.batch = batch;
  return meta;
}

}  // namespace dubdesk
