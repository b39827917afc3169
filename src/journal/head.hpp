#pragma once
// The head record of a capture journal (head.json), written once when the journal is
// opened and never by appends.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/command/arg_decode.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/json/record_reader.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

struct Head {
  std::string capture;
  std::string project;
  std::string line;
  std::uint32_t rate = 0;
  std::string started;                  // UTC time stamp; empty when the record has none
  std::optional<std::string> text_key;  // "textKey"
  std::optional<std::uint32_t> rev;
  std::optional<Variant> variant;
  // Where the pass put the capture on the film, so that a recovered take keeps its place.
  std::optional<double> film_start;  // "filmStart", s of film time
  std::optional<Clock> clock;
  bool operator==(const Head&) const = default;
};

// From an object, keys in any order, keys other than the ten ignored: "capture",
// "project", "line" (texts) and "rate" (an unsigned 32-bit integer) are required;
// "started" may be absent but not null; "textKey", "rev", "variant", "filmStart" (a
// number) and "clock" (a clock text) absent or null.
// A key given twice is refused by the text reader (JsonReadOptions::strict) before this.
Read<Head> head_from_value(const Json& value);

// The ten keys in their order; absent optional members left out, never null.
Json head_to_value(const Head& head);

// head.json in its pretty layout, through write_file_atomic.
Status write_head(const std::filesystem::path& path, const Head& head);

// The page sends the head as a plain JSON object.
template <>
struct ArgDecoder<Head> {
  static constexpr std::string_view kType = "json";
  static Decoded<Head> decode(const Json& value);
};

}  // namespace dubdesk
