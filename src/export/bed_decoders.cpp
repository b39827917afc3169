/*
 * Starts the FFmpeg children that decode a mix's bed and joins their pipes into one reader of raw
 * float samples. The film's decoder is started first and, when the bed's shape asks for
 * separation, the stems' decoders follow; spawn_decoder puts each child into the BedDecoders set
 * and wraps its pipe in a DecoderOutput. A stem's wrapper also points at its child, so a failed
 * decode surfaces as a read error, while the film's exit code is looked at in wait_decoders. That
 * function relies on the film being the first child and takes over the whole set.
 */
#include "export/bed_decoders.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/process/pipe_reader.hpp"
#include "ffmpeg/align_track.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "mix/bed_mix.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDecoderBuffer = 1 << 20;

// A decoder's output pipe behind a 1 MiB buffer. For a stem, the end of the pipe is also
// the end of its decoder, whose exit code then says whether the stem decoded whole.
class DecoderOutput : public ByteReader {
 public:
  // `judged` points into the set's deque, whose elements keep their address when others are
  // appended or the deque is moved. Null means that the end of the pipe is taken as a plain end.
  DecoderOutput(UniqueFd pipe, Child* judged, std::string name)
      : pipe_(std::move(pipe)), reader_(pipe_.get()), judged_(judged), name_(std::move(name)) {
    buffer_.resize(kDecoderBuffer);
  }

  // Refills only when the buffer is used up, so a call may give fewer bytes than asked for: with
  // 10 bytes left and 4096 wanted it returns 10, and the next call reads the pipe.
  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) override {
    if (start_ == end_) {
      const auto got = reader_.read(buffer_);
      if (!got) return got;
      if (*got == 0) return at_end();
      start_ = 0;
      end_ = *got;
    }
    const std::size_t count = std::min(into.size(), end_ - start_);
    // An empty span may have a null data pointer, which memcpy must not get even for zero bytes.
    if (count > 0) std::memcpy(into.data(), buffer_.data() + start_, count);
    start_ += count;
    return count;
  }

 private:
  tl::expected<std::size_t, std::error_code> at_end() {
    if (!judged_) return 0;
    // Clearing judged_ first means that a further read at the end does not wait for the same child
    // twice.
    Child* child = std::exchange(judged_, nullptr);
    const auto code = child->wait();
    // A failed wait counts as a failed decode, like a nonzero code: the pipe itself ends the same
    // way after a whole and a broken decode.
    if (code && *code == 0) return 0;
    failed_ = failure_.error("the decoder of " + name_ + " failed");
    return tl::unexpected(failed_);
  }

  // Declared before reader_, which is built from its descriptor; members are initialized in this
  // order.
  UniqueFd pipe_;
  PipeReader reader_;
  Child* judged_;  // none for the film, and once waited for
  std::string name_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  TextFailure failure_;
  std::error_code failed_;
};

// Holds references only, so it must not outlive the tool path and the set it was made from.
struct Decoding {
  const fs::path& tool;
  bool stereo;
  BedDecoders& into;
};

// Starts one decoder and gives its output; the child joins the set.
Result<std::unique_ptr<ByteReader>> spawn_decoder(Decoding& decoding, Args args, bool judged,
                                                  std::string name) {
  auto child = FfmpegRun(decoding.tool, std::move(args)).spawn(ChildStream::Null, ChildStream::Pipe);
  if (!child) return Unexpected(std::move(child).error());
  // The child is owned by the set before its output is checked, so the error return below leaves
  // no child without an owner.
  Child& started = decoding.into.children.emplace_back(std::move(*child));
  if (!started.output) return Unexpected(error_internal("ffmpeg has no stdout"));
  return std::make_unique<DecoderOutput>(std::move(started.output), judged ? &started : nullptr,
                                         std::move(name));
}

Result<std::unique_ptr<ByteReader>> open_stem_reader(Decoding& decoding, const fs::path& stems,
                                                     const std::string& name) {
  // The separation writes 48 kHz stems; a stem of another rate is resampled all the same,
  // as the bed audio's decoders do, so that the blend never runs at the wrong speed.
  return spawn_decoder(decoding,
                       {"-loglevel", "error", "-i", (stems / name).string(), "-af",
                        "aresample=48000,aformat=channel_layouts=" + std::string(layout_text(decoding.stereo ? Layout::Stereo : Layout::Mono)),
                        "-f", "f32le", "pipe:1"},
                       true, name);
}

}  // namespace

Result<std::optional<BedDecoders>> open_stem_decoders(const Result<fs::path>& tool,
                                                      const fs::path& folder,
                                                      const MixRenderPlan& plan) {
  const auto& bed = plan.clips.bed;
  if (!bed || !plan.probe || bed->mute) return std::nullopt;
  // Checked after the plan, so a plan without an audible bed gives none even when the tool is not
  // available.
  if (!tool) return Unexpected(tool.error());
  const bool stereo = plan.clips.layout == Layout::Stereo;
  BedDecoders decoders;
  Decoding decoding{*tool, stereo, decoders};
  // Has to come before the stems, as wait_decoders takes the first child for the film. A bed_track
  // of 1 maps "0:a:1", the second audio stream.
  auto film = spawn_decoder(
      decoding,
      {"-loglevel", "error", "-i", plan.media.string(), "-map",
       "0:a:" + std::to_string(plan.bed_track), "-af",
       align_track_filter(*plan.probe, plan.bed_track).text() +
           ",aresample=48000,aformat=channel_layouts=" + std::string(layout_text(plan.clips.layout)),
       "-f", "f32le", "pipe:1"},
      false, plan.media.filename().string());
  // An error return from here on drops `decoders` and with it the children already started.
  if (!film) return Unexpected(std::move(film).error());
  if (!bed->shape) {
    decoders.reader = std::move(*film);
    return decoders;
  }
  std::optional<BedStems> stems;
  if (const auto& sep = bed->shape->sep) {
    const fs::path folder_of_stems = folder / "stems";
    BedStems opened;
    auto music = open_stem_reader(decoding, folder_of_stems, "original-music.flac");
    if (!music) return Unexpected(std::move(music).error());
    opened.music = std::move(*music);
    auto effects = open_stem_reader(decoding, folder_of_stems, "original-effects.flac");
    if (!effects) return Unexpected(std::move(effects).error());
    opened.effects = std::move(*effects);
    // With a voice value of 0 no decoder is started and opened.voice stays empty, so the voice
    // stem's file need not exist.
    if (sep->voice != 0) {
      auto voice = open_stem_reader(decoding, folder_of_stems, "original-voice.flac");
      if (!voice) return Unexpected(std::move(voice).error());
      opened.voice = std::move(*voice);
    }
    stems = std::move(opened);
  }
  // The channel count must agree with the aformat filters above: raw f32le carries no header that
  // could tell BedMix otherwise.
  decoders.reader = std::make_unique<BedMix>(stereo ? 2 : 1, *bed->shape, 0, std::move(*film),
                                             std::move(stems));
  return decoders;
}

// The reader goes first for two reasons: its wrappers point at the children, and it owns their
// pipes. With the pipe closed, a film decoder blocked on a full pipe gets a write error instead of
// waiting for a reader, so the wait below can end. An empty set gives false.
bool wait_decoders(BedDecoders decoders) {
  decoders.reader.reset();
  if (decoders.children.empty()) return false;
  const auto film = decoders.children.front().wait();
  // Stem decoders may still be writing audio that nobody reads: ended, not judged.
  for (std::size_t i = 1; i < decoders.children.size(); ++i) decoders.children[i].kill();
  return film && *film == 0;
}

}  // namespace dubdesk
