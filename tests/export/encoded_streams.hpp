#pragma once
// What the real prober reads in an encoded file: its streams and its container's format.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json/json.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "export/plan_fixture.hpp"

namespace dubdesk::testing {

// {"streams": [{"codec_type", "codec_name", "sample_rate", "channels", "bit_rate",
// "start_time"}…], "format": {"format_name", "start_time"}}; null when the prober cannot read the file.
inline Json probed(const std::filesystem::path& file) {
  const auto read = FfmpegRun(MediaShelf::get().tool,
                              {"-v", "error", "-show_entries",
                               "stream=codec_type,codec_name,sample_rate,channels,bit_rate,start_time:"
                               "format=format_name,start_time",
                               "-of", "json", file.string()})
                        .prober()
                        .to_bytes();
  if (!read || read->code != 0) return nullptr;
  auto value = json_parse(read->output);
  return value ? *value : Json(nullptr);
}

// The first stream of the type, or null.
inline Json stream_of(const Json& probe, std::string_view type) {
  if (!probe.is_object()) return nullptr;
  for (const Json& stream : probe["streams"]) {
    if (stream.value("codec_type", "") == type) return stream;
  }
  return nullptr;
}

inline double start_of(const Json& stream) { return std::stod(stream.value("start_time", "nan")); }

}  // namespace dubdesk::testing
