/*
 * Decides whether a take's metadata may be stored: numbers against ranges, texts against lengths
 * and forms, and names of other takes against the line. validate_take_meta runs the groups one
 * after another and returns the first failure, so the order of its calls decides which error a
 * caller sees when several members are bad. Nothing is changed or remembered between calls. The
 * floating-point comparisons are written so that NaN fails them.
 */
#include "takes/take_meta_checks.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/error_ints.hpp"
#include "core/json/number.hpp"
#include "core/text_checks.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {

namespace {

constexpr double kLongestTake = 14400;               // seconds
// The longest take in samples: 14400 s * 48000 = 691200000.
constexpr std::uint64_t kLongestBreath = 691200000;  // samples at 48000 Hz
constexpr std::int32_t kNoteLength = 500;            // characters
constexpr std::size_t kCreatedLength = 40;           // bytes
constexpr std::size_t kAuthorLength = 60;            // characters
constexpr std::size_t kBatchLength = 40;             // bytes
constexpr std::size_t kBreathRanges = 1000;
constexpr double kToneGain = 12;  // dB
constexpr std::uint32_t kQcVersion = 1000;
constexpr std::size_t kQcTimes = 32;
constexpr std::size_t kCompPieces = 64;
constexpr double kCompFade = 0.05;  // seconds
constexpr std::size_t kEdits = 256;

std::string num(double value) { return plain_number_text(value); }

Unexpected invalid(std::string detail) { return Unexpected(error_invalid(detail)); }

// Both ends count as inside. NaN makes the comparisons false and so lies outside every range.
bool within(double value, double lo, double hi) { return lo <= value && value <= hi; }

// Upper-case digits are refused, so one digest cannot be stored in two spellings.
bool is_lower_hex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char ch : text) {
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  }
  return true;
}

bool is_batch_id(std::string_view text) {
  if (text.empty() || text.size() > kBatchLength) return false;
  for (const char ch : text) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '-';
    if (!ok) return false;
  }
  return true;
}

// Blanks alone are no author. The limit applies to the untrimmed text, so blanks around the name
// count towards the 60 characters.
bool is_author(std::string_view text) {
  return !trim_white_space(text).empty() && char_count(text) <= kAuthorLength &&
         !has_control_char(text);
}

bool are_breaths_ok(const Breaths& breaths) {
  if (breaths.ranges.size() > kBreathRanges) return false;
  for (const auto& [from, to] : breaths.ranges) {
    if (from >= to || to > kLongestBreath) return false;
  }
  // Ranges must be in order and must not overlap, but may touch: 0..100 followed by 100..200
  // passes, 0..100 followed by 50..200 does not.
  for (std::size_t i = 1; i < breaths.ranges.size(); ++i) {
    if (breaths.ranges[i][0] < breaths.ranges[i - 1][1]) return false;
  }
  return true;
}

// The reference has to be a take name but may belong to another line, as no line is compared here.
// The gains are either left empty or exactly 14.
bool is_tone_ok(const Tone& tone) {
  if (!parse_take_name(tone.ref)) return false;
  if (!tone.gains.empty() && tone.gains.size() != 14) return false;
  for (const double gain : tone.gains) {
    // The negated form also refuses NaN, which a plain "greater than" test would let through.
    if (!(std::abs(gain) <= kToneGain)) return false;
  }
  return true;
}

bool are_times_ok(const std::vector<double>& times) {
  if (times.size() > kQcTimes) return false;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!within(times[i], 0, kLongestTake)) return false;
    // Equal neighbours pass: 1, 1, 2 is accepted and 2, 1 is not.
    if (i > 0 && times[i] < times[i - 1]) return false;
  }
  return true;
}

bool is_qc_ok(const Qc& qc) {
  return qc.v <= kQcVersion && are_times_ok(qc.clips) && are_times_ok(qc.plosives) &&
         (!qc.floor || within(*qc.floor, -200, 20)) && (!qc.snr || within(*qc.snr, -50, 250));
}

// A double holds every 32-bit integer exactly, so integer members can share the range check of the
// floating-point ones.
std::optional<double> as_double(const std::optional<std::uint32_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

Status check_ranges(const TakeMeta& meta) {
  // Absent and null both become "no value" here, since neither has a number to check.
  const std::optional<double> measured =
      meta.measured && *meta.measured ? **meta.measured : std::optional<double>();
  const std::optional<double> rating =
      meta.rating ? std::optional<double>(*meta.rating) : std::nullopt;
  const struct {
    std::string_view name;
    std::optional<double> value;
    double lo;
    double hi;
  } ranges[] = {
      {"filmStart", meta.film_start, -60, kLongestTake},
      {"measured", measured, -60, kLongestTake},
      {"nudge", meta.nudge, -2, 2},
      {"preroll", meta.preroll, 0, 60},
      {"peak", meta.peak, kLowestTakeLevel, kHighestTakeLevel},
      {"rms", meta.rms, kLowestTakeLevel, kHighestTakeLevel},
      {"lufs", meta.lufs, -200, 20},
      {"rate", as_double(meta.rate), 8000, 192000},
      {"inLatencyMs", meta.in_latency_ms, -1000, 5000},
      {"beepLeak", meta.beep_leak, -200, 20},
      {"guideLeak", meta.guide_leak, -200, 20},
      {"rating", rating, 0, 5},
  };
  // The first row out of range ends the check, so the table order decides which member is
  // reported.
  for (const auto& range : ranges) {
    if (auto checked = check_field_range(range.name, range.value, range.lo, range.hi); !checked) {
      return checked;
    }
  }
  return {};
}

Status check_texts(const TakeMeta& meta) {
  // The note is measured in characters, while "created" below is measured in bytes.
  if (meta.note && char_count(*meta.note) > static_cast<std::size_t>(kNoteLength)) {
    return Unexpected(with_int(error_new(ErrorCode::TakeNoteTooLong), "max", kNoteLength));
  }
  if (meta.created && meta.created->size() > kCreatedLength) return invalid("created: too long");
  if (meta.capture && !is_uuid(*meta.capture)) return invalid("capture: not a UUID");
  if (meta.pass && !is_uuid(*meta.pass)) return invalid("pass: not a UUID");
  if (meta.digest && !is_lower_hex(*meta.digest, 40)) return invalid("digest: not a SHA-1");
  if (meta.text_key && !is_lower_hex(*meta.text_key, 16)) {
    return invalid("textKey: not a text key");
  }
  if (auto rev = check_field_range("rev", as_double(meta.rev), 0, 1000); !rev) return rev;
  if (meta.author && !is_author(*meta.author)) {
    return invalid("author: one line of up to 60 characters");
  }
  if (meta.batch && !is_batch_id(*meta.batch)) return invalid("batch: not an import id");
  return {};
}

// The presence of "recipe" and "parts" decides what is checked, not "kind". Either may stand
// without the other.
Status check_comp(const TakeMeta& meta, std::string_view line) {
  if ((meta.recipe && meta.recipe->size() > kCompPieces) ||
      (meta.parts && meta.parts->size() > kCompPieces)) {
    return invalid("too many comp pieces");
  }
  if (meta.parts) {
    for (const std::string& part : *meta.parts) {
      if (!is_take_of_line(part, line)) {
        return invalid("comp part " + part + " is not of line " + std::string(line));
      }
    }
  }
  if (meta.recipe) {
    for (const Piece& piece : *meta.recipe) {
      if (!is_take_of_line(piece.take, line)) {
        return invalid("comp piece of take " + piece.take + " is not of line " + std::string(line));
      }
      // A piece must have some length, so from equal to to fails. For example, 1..2 placed at 0
      // with a fade of 0.02 passes, and the same piece with a fade of 0.1 fails.
      const bool ok = 0 <= piece.from && piece.from < piece.to && piece.to <= kLongestTake &&
                      within(piece.at, 0, kLongestTake) && within(piece.fade, 0, kCompFade);
      if (!ok) {
        return invalid("comp piece " + num(piece.from) + ".." + num(piece.to) + " -> " +
                       num(piece.at) + " (fade " + num(piece.fade) + ")");
      }
    }
  }
  return {};
}

Status check_edit(const Edit& edit) {
  if (!(0 <= edit.from && edit.from < edit.to && edit.to <= kLongestTake)) {
    return invalid("edit " + num(edit.from) + ".." + num(edit.to) + " is not a stretch of a take");
  }
  // Each operation has its own limits: a gain may raise the level by up to 24 dB, while breath and
  // heal can only lower it or leave it. Other operations need only the valid stretch checked
  // above.
  switch (edit.op) {
    case EditOp::Gain:
      return check_field_range("edit gain", edit.db, -48, 24);
    case EditOp::Breath:
      return check_field_range("edit breath", edit.db, -48, 0);
    case EditOp::Heal:
      // The band must not be empty. Its upper limit, 96000 Hz, is half the highest sample rate
      // check_ranges accepts.
      if (!(20 <= edit.lo && edit.lo < edit.hi && edit.hi <= 96000)) {
        return invalid("edit heal band " + num(edit.lo) + ".." + num(edit.hi) + " Hz");
      }
      return check_field_range("edit heal", edit.db, -48, 0);
    default:
      return {};
  }
}

Status check_edits(const TakeMeta& meta, std::string_view line) {
  // The two members come together or not at all. This is what makes reading *meta.edits further
  // down valid once the source is known to be present; an empty list of edits still passes.
  if (meta.source.has_value() != meta.edits.has_value()) {
    return invalid("edits without the take they were made from");
  }
  if (!meta.source) return {};
  if (!is_take_of_line(*meta.source, line)) {
    return invalid("edit of take " + *meta.source + " is not of line " + std::string(line));
  }
  if (meta.edits->size() > kEdits) return invalid("too many edits");
  for (const Edit& edit : *meta.edits) {
    if (auto checked = check_edit(edit); !checked) return checked;
  }
  return {};
}

}  // namespace

Status check_field_range(std::string_view name, std::optional<double> value, double lo, double hi) {
  if (!value || within(*value, lo, hi)) return {};
  return invalid(std::string(name) + ": " + num(*value) + " outside " + num(lo) + ".." + num(hi));
}

bool is_take_of_line(std::string_view name, std::string_view line) {
  // Upper and lower case differ here: "A1-t1.wav" is not a take of the line "a1".
  const auto parsed = parse_take_name(name);
  return parsed && parsed->line == line;
}

// The line in the result is still a slice of the text the caller parsed, so that text must outlive
// the result.
Result<TakeName> require_take_name(std::optional<TakeName> parsed, std::string_view name) {
  if (!parsed) return invalid(std::string(name) + ": not a take name");
  return *parsed;
}

Status validate_take_meta(const TakeMeta& meta, std::string_view line) {
  if (auto checked = check_ranges(meta); !checked) return checked;
  if (meta.voice) {
    const auto [from, to] = *meta.voice;
    // Unlike a comp piece or an edit, the voice stretch may be empty: 0..0 passes.
    if (!(0 <= from && from <= to && to <= kLongestTake)) {
      return invalid("voice: " + num(from) + ".." + num(to) + " is not a stretch of the take");
    }
  }
  if (auto checked = check_texts(meta); !checked) return checked;
  if (meta.breaths && !are_breaths_ok(*meta.breaths)) return invalid("breaths: bad ranges");
  if (meta.tone && !is_tone_ok(*meta.tone)) return invalid("tone: bad curve");
  if (meta.qc && !is_qc_ok(*meta.qc)) return invalid("qc: out of bounds");
  if (auto checked = check_comp(meta, line); !checked) return checked;
  return check_edits(meta, line);
}

}  // namespace dubdesk
