/*
 * Builds a chain of three filters whose order matters: resample to 192 kHz, limit there, and only
 * then resample to 48 kHz.
 */
#include "ffmpeg/peak_limiter.hpp"

namespace dubdesk {

FilterChain peak_limiter(std::string_view limit) {
  return FilterChain(Filter("aresample").arg("192000"))
      .then(Filter("alimiter")
                .set("limit", limit)
                .set("attack", "2")
                .set("release", "40")
                .set("level", "disabled")
                .set("latency", "1"))
      .then(Filter("aresample").arg("48000"));
}

}  // namespace dubdesk
