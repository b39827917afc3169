#pragma once
// One open output: its stream kept fed by a "native-output" thread that never lets it run
// dry (silence between sounds), a play's film mix written ahead by output frame, and the
// one clock fitted from the stream's timing. A play or an edit renders the written but
// unread frames again, so a sound scheduled late or changed lands where it belongs. A
// sound too long to load whole (the film's bed) is loaded a piece at a time ahead of the
// read position by a "native-output-feed" thread; sounds once played are let go.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/clock_fit.hpp"
#include "audio/device_layer.hpp"
#include "audio/film_mix.hpp"
#include "core/error.hpp"
#include "core/host/channel.hpp"

namespace dubdesk {

struct OutputSettings {
  std::uint16_t channels = 2;
  std::uint32_t rate = 48000;
  std::uint16_t pair = 0;          // the channel pair the mix goes to
  std::uint32_t buffer_ms = 400;   // how far ahead of the read position it is written
  std::uint32_t epoch = 0;
  // Asked at each timing reading: whether the device runs on a clock of its own against
  // the input's, so that the clock fits its rate. None: it does not.
  std::function<bool()> own_rate;
};

struct PlayStart {
  std::uint32_t token = 0;
  double host_ms = 0;  // when film `from` is heard, ms on CLOCK_MONOTONIC
  double frame = 0;    // the output frame it is heard at
};

// Where a play's film is: the frame at the read position and the end of its span.
struct FilmSpan {
  std::int64_t at = 0;
  std::int64_t until = 0;
};

// A sound of the play that goes on past its loaded piece: `next(from, frames)` loads up to
// `frames` of it from film frame `from` on (in the thread of the feed, so it may take its
// time); each piece is added under the sound's key with the gain it has by then (edits
// change it, and removing the key ends the feed). An empty piece ends the sound.
struct SoundFeed {
  std::string key;
  std::int64_t from = 0;  // film frame past the loaded pieces
  double gain = 1;
  double pan = 0;
  std::function<Result<MixSound>(std::int64_t from, std::int64_t frames)> next;
  std::string group;
  std::vector<EnvelopeKnot> env;  // of the whole sound, in film frames
};

struct MixEdit {
  std::vector<MixSound> add;
  std::vector<std::string> remove;        // keys
  std::map<std::string, double> gains;    // key → linear gain
  // The play's groups from now on: gains, pans and mutes change without touching a sound.
  std::optional<std::map<std::string, MixGroup>> groups;
  // The feed of a long sound among `add`: it takes the place of the play's own.
  std::optional<SoundFeed> feed;
};

class OutputEngine {
 public:
  // Builds and starts the stream and its thread; answers once the stream's clock has its
  // first point.
  static Result<std::unique_ptr<OutputEngine>> open(const AudioDevice& device,
                                                    OutputSettings settings,
                                                    std::shared_ptr<Channel> events);
  // Stops the thread and closes the stream.
  ~OutputEngine();
  OutputEngine(const OutputEngine&) = delete;
  OutputEngine& operator=(const OutputEngine&) = delete;

  // Replaces any play, writing over what was written of it: `plan` without its origin (the
  // engine places film `from` a little after the read position), with the feed of its
  // long sound if it has one. Fails once the stream is lost.
  Result<PlayStart> play(MixPlan plan, std::optional<SoundFeed> feed = std::nullopt);
  // False when `token` is not the current play.
  bool edit(std::uint32_t token, MixEdit edit);
  // Of the current play; none when `token` is not it.
  std::optional<FilmSpan> film_span(std::uint32_t token) const;
  // Ends the play (any play without a token) and writes silence over what was written of it.
  void stop(std::optional<std::uint32_t> token);

  bool lost() const { return lost_.load(); }
  // When the device took output frame `frame` in, ns on CLOCK_MONOTONIC: a monitor of the
  // output records it then, a listener hears it the device's latency later.
  double taken_at_ns(double frame) const;
  const OutputSettings& settings() const { return settings_; }
  std::uint64_t underflows() const;

 private:
  OutputEngine(OutputSettings settings, std::shared_ptr<Channel> events);
  void run();
  void run_feed();
  // One round of the thread: timing, rewrite, fill; the clock is read once started.
  void step(bool started);
  // Under the lock: the read position and the clock points of a reading of the stream.
  void take_reading(const OutputStream::Position& position);
  void write_range(std::uint64_t from, std::uint64_t to, const std::optional<MixPlan>& plan);
  void send_clock();

  OutputSettings settings_;
  std::shared_ptr<Channel> events_;
  std::unique_ptr<OutputStream> stream_;
  std::thread thread_;
  std::thread feed_thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
  std::atomic<std::uint64_t> underflows_{0};

  // Shared with the commands, under the mutex.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<MixPlan> plan_;
  std::optional<SoundFeed> feed_;  // of the current play
  std::uint32_t token_ = 0;
  std::optional<std::uint64_t> rewrite_from_;
  bool wake_ = false;       // the thread's next round is due at once
  std::uint64_t read_ = 0;  // the stream's read position at the last reading
  ClockFit fit_;        // frames heard
  ClockFit taken_fit_;  // frames taken in by the device
  bool clocked_ = false;

  // The thread's own.
  std::uint64_t written_ = 0;
  std::int64_t last_clock_ns_ = 0;
  // Tap blocks go out while a play is written and for a second of silence after it, so
  // that the meters fall; an idle output's silence is not sent.
  std::uint64_t tapped_until_ = 0;
  std::vector<float> stereo_;
  std::vector<float> device_;
  GroupPeaks peaks_;
};

}  // namespace dubdesk
