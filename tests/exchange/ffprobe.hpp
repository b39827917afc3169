#pragma once
// What ffprobe, the tool's own reader, says of a picture file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/json_values.hpp"

namespace dubdesk::exchange_test {

// {"streams": [{"codec_type", "codec_name", "pix_fmt", "width", "height", "sample_rate"}],
// "keys": one letter per picture frame, "K" for a key frame, else "."}.
inline Json ffprobe(const std::filesystem::path& file) {
  const std::string entries =
      "-show_entries stream=codec_type,codec_name,pix_fmt,width,height,sample_rate";
  auto run = [](const std::string& c) {
    std::string out;
    FILE* pipe = ::popen(c.c_str(), "r");
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
    return parse(out);
  };
  const std::string quoted = " '" + file.string() + "'";
  Json out = run("ffprobe -v error " + entries + " -of json" + quoted);
  const Json frames =
      run("ffprobe -v error -select_streams v -show_frames -show_entries frame=key_frame -of json" + quoted)["frames"];
  std::string keys;
  for (const Json& frame : frames) keys += frame["key_frame"].get<int>() ? "K" : ".";
  out["keys"] = keys;
  return out;
}

}  // namespace dubdesk::exchange_test
