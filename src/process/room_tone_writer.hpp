#pragma once
// A byte sink wrapper that adds the generated room-tone fill to a render's interleaved
// 32-bit float frames on their way out, frame by frame from the render's first frame.
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "core/process/pipe_writer.hpp"
#include "process/room_tone_loops.hpp"

namespace dubdesk {

class RoomToneWriter : public ByteSink {
 public:
  RoomToneWriter(RoomToneFill fill, ByteSink& sink);

  // Takes all the bytes: the whole frames among them (with those left pending before) get
  // the fill and go to the sink in one write; a trailing part of a frame waits for the next
  // write. The sink's error when it fails.
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override;

 private:
  // The fill at a position no earlier than the last one asked for.
  float fill_at(std::int64_t position);

  RoomToneFill fill_;
  ByteSink& sink_;
  std::vector<std::uint8_t> pending_;
  std::vector<std::uint8_t> out_;
  std::int64_t position_ = 0;
  std::size_t cursor_ = 0;
};

}  // namespace dubdesk
