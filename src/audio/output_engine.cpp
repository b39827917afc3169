#include "audio/output_engine.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/audio_block.hpp"
#include "audio/audio_clock.hpp"
#include "audio/output_messages.hpp"
#include "audio/realtime.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 5ms;
// With nothing to play the thread only keeps silence written ahead and the clock read: at
// a round every 5 ms its timing readings alone cost an idle studio several per cent of a
// core. A play wakes it at once, and places its start from a reading of its own.
constexpr auto kIdleTick = 40ms;
constexpr std::int64_t kClockMessageNs = 100'000'000;  // a "clock" message while playing
constexpr std::int64_t kIdleClockMessageNs = 1'000'000'000;  // and while idle (its underflows)
constexpr auto kFirstPointPatience = 3000ms;
// About five seconds of the stream's timing at one reading every 5 ms: long enough for a
// rate to be fitted. Read less often while idle, the fit keeps the same five seconds.
constexpr std::size_t kClockPoints = 1024;
constexpr double kClockSpanSeconds = 5;
// Frames the read position may move between its reading and a write: a rewrite starts this
// far past it (5 ms at 48 kHz), and a new play twice as far.
constexpr std::uint64_t kRewriteMargin = 240;
// The mix is made in blocks of 10 ms at 48 kHz.
constexpr std::uint64_t kBlock = 480;
// A long sound's next piece is loaded once less than this much of it lies ahead of the
// read position (a minute of the bed decodes in well under a second).
constexpr std::int64_t kFeedLeadSeconds = 20;
constexpr auto kFeedTick = 100ms;
// A piece is twice as long as what lies loaded ahead of the read position, from a second
// to a minute: a sound that starts from a short piece (a play must not wait for a minute's
// decode on a busy machine) gets its next one in a fraction of the time that piece lasts.
constexpr std::int64_t kFeedPieceSeconds = 60;
constexpr std::int64_t kFeedShortestSeconds = 1;

}  // namespace

OutputEngine::OutputEngine(OutputSettings settings, std::shared_ptr<Channel> events)
    : settings_(settings),
      events_(std::move(events)),
      fit_(settings.rate, false, kClockPoints, kClockSpanSeconds * settings.rate),
      taken_fit_(settings.rate, false, kClockPoints, kClockSpanSeconds * settings.rate) {}

Result<std::unique_ptr<OutputEngine>> OutputEngine::open(const AudioDevice& device,
                                                         OutputSettings settings,
                                                         std::shared_ptr<Channel> events) {
  std::unique_ptr<OutputEngine> engine(new OutputEngine(settings, std::move(events)));
  OutputEngine* self = engine.get();
  OutputCallbacks callbacks;
  callbacks.error = [self](StreamErrorKind kind) {
    if (kind == StreamErrorKind::DeviceGone || kind == StreamErrorKind::Backend) {
      self->lost_.store(true);
    }
  };
  const auto buffer_frames =
      static_cast<std::uint32_t>(std::uint64_t{settings.rate} * settings.buffer_ms / 1000);
  auto stream = device.build_output_stream(settings.channels, settings.rate, buffer_frames,
                                           std::move(callbacks));
  if (!stream) {
    return Unexpected(error_new(ErrorCode::AudioStreamStart).with_detail(stream.error().text));
  }
  engine->stream_ = std::move(*stream);
  engine->step(false);  // the buffer holds silence before the stream starts, so it starts fed
  if (auto started = engine->stream_->start(); !started) {
    return Unexpected(error_new(ErrorCode::AudioStreamStart).with_detail(started.error().text));
  }
  engine->thread_ = std::thread([self] { self->run(); });
  pthread_setname_np(engine->thread_.native_handle(), "native-output");
  engine->feed_thread_ = std::thread([self] { self->run_feed(); });
  pthread_setname_np(engine->feed_thread_.native_handle(), "native-output-feed");
  std::unique_lock lock(engine->mutex_);
  const bool clocked = engine->changed_.wait_for(
      lock, kFirstPointPatience, [&] { return engine->clocked_ || engine->lost_.load(); });
  lock.unlock();
  if (!clocked || engine->lost_.load()) {
    return Unexpected(error_new(ErrorCode::AudioStreamStart)
                          .with_detail(clocked ? "the output stopped" : "the output has no clock"));
  }
  return engine;
}

OutputEngine::~OutputEngine() {
  {
    std::lock_guard lock(mutex_);
    stop_.store(true);
    changed_.notify_all();
  }
  if (feed_thread_.joinable()) feed_thread_.join();
  if (thread_.joinable()) thread_.join();
  stream_.reset();
}

std::uint64_t OutputEngine::underflows() const { return underflows_.load(); }

Result<PlayStart> OutputEngine::play(MixPlan plan, std::optional<SoundFeed> feed) {
  if (lost_.load()) return Unexpected(error_new(ErrorCode::AudioStreamStopped));
  // The thread's last reading may be a whole idle round old: the start is placed from a
  // reading taken now, which the clock takes in as its own.
  auto position = stream_->position();
  if (!position) return Unexpected(error_new(ErrorCode::AudioStreamStopped).with_detail(position.error().text));
  std::lock_guard lock(mutex_);
  take_reading(*position);
  const std::uint64_t start = read_ + 2 * kRewriteMargin;
  plan.origin = static_cast<std::int64_t>(start) - plan.from;
  plan_ = std::move(plan);
  feed_ = std::move(feed);
  ++token_;
  // A new play is a seek: what was written of the old one is written over with the new one
  // from the first frame that can still be replaced. Not a flush of the stream: that would
  // leave the device nothing queued until the new frames reach it, and a busy moment
  // longer than the device's own buffer would run it dry.
  rewrite_from_ = 0;
  wake_ = true;
  changed_.notify_all();
  return PlayStart{token_, fit_.host_ns(static_cast<double>(start)) / 1e6,
                   static_cast<double>(start)};
}

bool OutputEngine::edit(std::uint32_t token, MixEdit edit) {
  std::lock_guard lock(mutex_);
  if (!plan_ || token != token_) return false;
  auto& sounds = plan_->sounds;
  std::erase_if(sounds, [&](const MixSound& sound) {
    return std::find(edit.remove.begin(), edit.remove.end(), sound.key) != edit.remove.end();
  });
  for (MixSound& sound : sounds) {
    if (auto gain = edit.gains.find(sound.key); gain != edit.gains.end()) sound.gain = gain->second;
  }
  for (MixSound& sound : edit.add) sounds.push_back(std::move(sound));
  if (edit.groups) plan_->groups = std::move(*edit.groups);
  if (edit.feed) {
    feed_ = std::move(edit.feed);
  } else if (feed_) {
    if (std::find(edit.remove.begin(), edit.remove.end(), feed_->key) != edit.remove.end()) {
      feed_.reset();
    } else if (auto gain = edit.gains.find(feed_->key); gain != edit.gains.end()) {
      feed_->gain = gain->second;
    }
  }
  rewrite_from_ = 0;  // from the first frame that can still be replaced
  wake_ = true;
  changed_.notify_all();
  return true;
}

std::optional<FilmSpan> OutputEngine::film_span(std::uint32_t token) const {
  std::lock_guard lock(mutex_);
  if (!plan_ || token != token_) return std::nullopt;
  return FilmSpan{std::max(plan_->from, static_cast<std::int64_t>(read_) - plan_->origin), plan_->until};
}

void OutputEngine::stop(std::optional<std::uint32_t> token) {
  std::lock_guard lock(mutex_);
  if (!plan_ || (token && *token != token_)) return;
  plan_.reset();
  feed_.reset();
  rewrite_from_ = 0;  // silence over every frame that can still be replaced, as a play does
  wake_ = true;
  changed_.notify_all();
}

double OutputEngine::taken_at_ns(double frame) const {
  std::lock_guard lock(mutex_);
  return taken_fit_.host_ns(frame);
}

void OutputEngine::run() {
  ask_realtime();
  while (!stop_.load()) {
    if (lost_.load()) break;
    step(true);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, plan_ ? kTick : kIdleTick, [&] { return wake_ || stop_.load(); });
    wake_ = false;
  }
  if (lost_.load()) {
    stream_.reset();  // closed as soon as it is lost; nothing is written to it again
    {
      std::lock_guard lock(mutex_);
      plan_.reset();
      feed_.reset();
      changed_.notify_all();
    }
    send_lost(*events_, settings_.epoch);
  }
}

void OutputEngine::step(bool started) {
  auto position = stream_->position();
  if (!position) {
    lost_.store(true);
    return;
  }
  underflows_.store(stream_->underflows());
  const std::int64_t now = monotonic_ns();
  std::optional<MixPlan> plan;
  std::optional<std::uint64_t> rewrite;
  // Where the device reads by now on the clock: a reading may be far older than the round
  // on a busy machine, and the device reads on meanwhile. Not trusted further than a buffer
  // past the reading, so that a device that stalls is not written seconds ahead.
  const std::uint64_t ahead = std::uint64_t{settings_.rate} * settings_.buffer_ms / 1000;
  std::uint64_t reading = position->read;
  {
    std::lock_guard lock(mutex_);
    if (started) take_reading(*position);
    if (taken_fit_.ready()) {
      const double on_clock = taken_fit_.frame_at(static_cast<double>(now));
      reading = std::clamp(static_cast<std::uint64_t>(std::max(0.0, on_clock)), reading, reading + ahead);
    }
    if (plan_) {
      // A sound wholly before the read position can no longer be written again.
      const std::int64_t heard = static_cast<std::int64_t>(read_) - plan_->origin;
      std::erase_if(plan_->sounds, [&](const MixSound& sound) { return sound.at + sound.frames() < heard; });
    }
    plan = plan_;
    rewrite = rewrite_from_;
    rewrite_from_.reset();
  }
  written_ = std::max(written_, position->read);
  // The frames written again and the new ones ahead go out as one write: written as
  // several, the first would take the stream's written end back to it until the next came,
  // and the device could run dry in between.
  std::uint64_t from = written_;
  if (rewrite) from = std::min(from, std::max(*rewrite, position->read + kRewriteMargin));
  const std::uint64_t end = std::max(written_, reading + ahead);
  if (from < end) {
    write_range(from, end, plan);
    written_ = end;
  }
  if (now - last_clock_ns_ >= (plan ? kClockMessageNs : kIdleClockMessageNs) && clocked_) {
    last_clock_ns_ = now;
    send_clock();
  }
  if (plan && plan->until != INT64_MAX) {
    std::lock_guard lock(mutex_);
    const double heard = fit_.frame_at(static_cast<double>(now));
    if (plan_ && heard >= static_cast<double>(plan_->origin + plan_->until)) {
      plan_.reset();
      feed_.reset();
      send_output_ended(*events_, settings_.epoch, token_);
    }
  }
}

void OutputEngine::take_reading(const OutputStream::Position& position) {
  // A reading taken by a play may be newer than the thread's, which comes after it.
  read_ = std::max(read_, position.read);
  if (!position.clock) return;
  const bool own_rate = settings_.own_rate && settings_.own_rate();
  fit_.set_fit_rate(own_rate);
  taken_fit_.set_fit_rate(own_rate);
  fit_.add(*position.clock);
  if (position.taken) taken_fit_.add(*position.taken);
  if (!clocked_) {
    clocked_ = true;
    changed_.notify_all();
  }
}

void OutputEngine::run_feed() {
  const std::int64_t lead = kFeedLeadSeconds * settings_.rate;
  std::unique_lock lock(mutex_);
  while (!stop_.load()) {
    changed_.wait_for(lock, kFeedTick);
    if (stop_.load()) break;
    if (!feed_ || !plan_) continue;
    const std::int64_t heard = static_cast<std::int64_t>(read_) - plan_->origin;
    if (feed_->from >= plan_->until || feed_->from - heard > lead) continue;
    const std::uint32_t token = token_;
    const SoundFeed feed = *feed_;
    const std::int64_t frames = std::clamp<std::int64_t>(2 * (feed.from - heard), kFeedShortestSeconds * settings_.rate,
                                                         kFeedPieceSeconds * settings_.rate);
    lock.unlock();
    Result<MixSound> piece = feed.next(feed.from, frames);
    lock.lock();
    // Another play, none, or the sound removed by now.
    if (token != token_ || !feed_ || !plan_) continue;
    // A failed load or an empty piece ends the feed.
    if (!piece || piece->frames() == 0) {
      feed_.reset();
      continue;
    }
    piece->key = feed_->key;
    piece->gain = feed_->gain;
    piece->pan = feed_->pan;
    piece->group = feed_->group;
    piece->env = feed_->env;
    feed_->from = piece->at + piece->frames();
    plan_->sounds.push_back(std::move(*piece));
    rewrite_from_ = 0;  // a piece loaded late plays from the first frame still unread
  }
}

void OutputEngine::write_range(std::uint64_t from, std::uint64_t to,
                               const std::optional<MixPlan>& plan) {
  device_.resize((to - from) * settings_.channels);
  for (std::uint64_t at = from; at < to; at += kBlock) {
    const std::uint64_t frames = std::min(kBlock, to - at);
    stereo_.assign(2 * frames, 0.0f);
    peaks_.clear();
    if (plan) mix_into(*plan, at, stereo_, plan->groups.empty() ? nullptr : &peaks_);
    route_pair(stereo_, settings_.pair, settings_.channels,
               std::span<float>(device_).subspan((at - from) * settings_.channels, frames * settings_.channels));
    if (plan) tapped_until_ = at + frames + settings_.rate;
    if (at < tapped_until_) send_output_tap(*events_, settings_.epoch, settings_.rate, at, stereo_);
    if (!peaks_.empty()) send_output_levels(*events_, settings_.epoch, at, peaks_);
  }
  if (auto written = stream_->write(from, device_); !written) lost_.store(true);
}

void OutputEngine::send_clock() {
  OutputClock clock;
  clock.epoch = settings_.epoch;
  clock.underflows = static_cast<std::uint32_t>(underflows_.load());
  const double now = static_cast<double>(monotonic_ns());
  {
    std::lock_guard lock(mutex_);
    clock.frame = fit_.frame_at(now);
    clock.host_ms = now / 1e6;
    clock.token = plan_ ? token_ : 0;
    clock.film = plan_ ? (clock.frame - static_cast<double>(plan_->origin)) / settings_.rate
                       : std::nan("");
  }
  send_output_clock(*events_, clock);
}

}  // namespace dubdesk
