#include "mix/mix_document.hpp"

#include <array>
#include <string_view>

#include "core/files.hpp"

namespace dubdesk {

namespace {

constexpr std::array<std::string_view, 2> kLayoutTexts = {"mono", "stereo"};
constexpr std::array<std::string_view, 3> kBedKindTexts = {"original", "me", "none"};
constexpr std::array<std::string_view, 2> kBandTexts = {"full", "speech"};
constexpr std::string_view kPair = "a tuple of size 2";

template <class E>
Read<E> read_enum(const Json& value, Names texts) {
  auto index = read_variant(value, texts);
  if (!index) return tl::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

template <class A, class B, class FA, class FB>
Read<std::pair<A, B>> read_tuple(const Json& value, FA&& first, FB&& second) {
  if (!value.is_array()) return invalid_type(value, kPair);
  if (value.size() < 2) return invalid_length(value.size(), kPair);
  if (value.size() > 2) return invalid_length(value.size(), "fewer elements in array");
  auto a = first(value[0]);
  if (!a) return tl::unexpected(std::move(a.error()));
  auto b = second(value[1]);
  if (!b) return tl::unexpected(std::move(b.error()));
  return std::pair<A, B>{*a, *b};
}

Read<std::vector<Knot>> read_knots(const Json& value) {
  return read_list<Knot>(value, [](const Json& knot) {
    return read_tuple<std::int64_t, double>(knot, read_i64, read_f64);
  });
}

Read<std::vector<Span>> read_spans(const Json& value) {
  return read_list<Span>(value, [](const Json& span) {
    return read_tuple<std::int64_t, std::int64_t>(span, read_i64, read_i64);
  });
}

Read<Duck> read_duck(const Json& value) {
  static constexpr std::array<std::string_view, 6> kKeys = {"on",   "depth",   "attack",
                                                            "hold", "release", "band"};
  Duck duck;
  auto read = read_fields(value, {"struct Duck", kKeys, 0b11111, 5},
                          [&duck](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(duck.on, read_bool(member));
                              case 1:
                                return assign(duck.depth, read_f64(member));
                              case 2:
                                return assign(duck.attack, read_f64(member));
                              case 3:
                                return assign(duck.hold, read_f64(member));
                              case 4:
                                return assign(duck.release, read_f64(member));
                              default:
                                return assign(duck.band, read_enum<DuckBand>(member, kBandTexts));
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return duck;
}

Read<Generated> read_generated(const Json& value) {
  static constexpr std::array<std::string_view, 2> kKeys = {"v", "spans"};
  Generated generated;
  auto read = read_fields(value, {"struct Generated", kKeys, 0b11, 2},
                          [&generated](std::size_t index, const Json& member) -> Read<void> {
                            if (index == 0) return assign(generated.v, read_u32(member));
                            return assign(generated.spans, read_spans(member));
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return generated;
}

Read<Level> read_level(const Json& value) {
  static constexpr std::array<std::string_view, 2> kKeys = {"db", "mute"};
  Level level;
  auto read = read_fields(value, {"struct Level", kKeys, 0b11, 2},
                          [&level](std::size_t index, const Json& member) -> Read<void> {
                            if (index == 0) return assign(level.db, read_f64(member));
                            return assign(level.mute, read_bool(member));
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return level;
}

Read<Sep> read_sep(const Json& value) {
  static constexpr std::array<std::string_view, 4> kKeys = {"on", "everywhere", "music", "effects"};
  Sep sep;
  auto read = read_fields(value, {"struct Sep", kKeys, 0b1111, 4},
                          [&sep](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(sep.on, read_bool(member));
                              case 1:
                                return assign(sep.everywhere, read_bool(member));
                              case 2:
                                return assign(sep.music, read_level(member));
                              default:
                                return assign(sep.effects, read_level(member));
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return sep;
}

Read<Bed> read_bed(const Json& value) {
  static constexpr std::array<std::string_view, 7> kKeys = {"kind", "db",        "mute", "env",
                                                            "duck", "generated", "sep"};
  Bed bed;
  auto read = read_fields(value, {"struct Bed", kKeys, 0b10111, 5},
                          [&bed](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(bed.kind, read_enum<BedKind>(member, kBedKindTexts));
                              case 1:
                                return assign(bed.db, read_f64(member));
                              case 2:
                                return assign(bed.mute, read_bool(member));
                              case 3:
                                return assign(bed.env, read_knots(member));
                              case 4:
                                return assign(bed.duck, read_duck(member));
                              case 5:
                                return assign_optional(bed.generated, member, read_generated);
                              default:
                                return assign_optional(bed.sep, member, read_sep);
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return bed;
}

Read<Strip> read_strip(const Json& value) {
  static constexpr std::array<std::string_view, 4> kKeys = {"db", "mute", "pan", "env"};
  Strip strip;
  auto read = read_fields(value, {"struct Strip", kKeys, 0b111, 3},
                          [&strip](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(strip.db, read_f64(member));
                              case 1:
                                return assign(strip.mute, read_bool(member));
                              case 2:
                                return assign(strip.pan, read_f64(member));
                              default:
                                return assign(strip.env, read_knots(member));
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return strip;
}

Read<Bus> read_bus(const Json& value) {
  static constexpr std::array<std::string_view, 2> kKeys = {"db", "env"};
  Bus bus;
  auto read = read_fields(value, {"struct Bus", kKeys, 0b1, 1},
                          [&bus](std::size_t index, const Json& member) -> Read<void> {
                            if (index == 0) return assign(bus.db, read_f64(member));
                            return assign(bus.env, read_knots(member));
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return bus;
}

Read<Master> read_master(const Json& value) {
  static constexpr std::array<std::string_view, 1> kKeys = {"db"};
  Master master;
  auto read = read_fields(value, {"struct Master", kKeys, 0b1, 1},
                          [&master](std::size_t, const Json& member) -> Read<void> {
                            return assign(master.db, read_f64(member));
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return master;
}

Read<ClipEnv> read_clip_env(const Json& value) {
  static constexpr std::array<std::string_view, 3> kKeys = {"knots", "trim", "fit"};
  ClipEnv env;
  auto read = read_fields(value, {"struct ClipEnv", kKeys, 0b111, 3},
                          [&env](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(env.knots, read_knots(member));
                              case 1:
                                return assign(env.trim, read_i64(member));
                              default:
                                return assign(env.fit, read_f64(member));
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return env;
}

Read<ClipMix> read_clip(const Json& value) {
  static constexpr std::array<std::string_view, 4> kKeys = {"db", "fadeIn", "fadeOut", "env"};
  ClipMix clip;
  auto read = read_fields(value, {"struct ClipMix", kKeys, 0b111, 3},
                          [&clip](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(clip.db, read_f64(member));
                              case 1:
                                return assign(clip.fade_in, read_i64(member));
                              case 2:
                                return assign(clip.fade_out, read_i64(member));
                              default:
                                return assign_optional(clip.env, member, read_clip_env);
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return clip;
}

Json knots_value(const std::vector<Knot>& knots) {
  Json list = Json::array();
  for (const auto& [position, gain] : knots) {
    list.push_back(Json::array({position, float_value(gain)}));
  }
  return list;
}

Json level_value(const Level& level) {
  Json value = Json::object();
  value["db"] = float_value(level.db);
  value["mute"] = level.mute;
  return value;
}

Json bed_value(const Bed& bed) {
  Json value = Json::object();
  value["kind"] = kBedKindTexts[static_cast<std::size_t>(bed.kind)];
  value["db"] = float_value(bed.db);
  value["mute"] = bed.mute;
  if (!bed.env.empty()) value["env"] = knots_value(bed.env);
  Json duck = Json::object();
  duck["on"] = bed.duck.on;
  duck["depth"] = float_value(bed.duck.depth);
  duck["attack"] = float_value(bed.duck.attack);
  duck["hold"] = float_value(bed.duck.hold);
  duck["release"] = float_value(bed.duck.release);
  duck["band"] = kBandTexts[static_cast<std::size_t>(bed.duck.band)];
  value["duck"] = std::move(duck);
  if (bed.generated) {
    Json spans = Json::array();
    for (const auto& [start, end] : bed.generated->spans)
      spans.push_back(Json::array({start, end}));
    Json generated = Json::object();
    generated["v"] = bed.generated->v;
    generated["spans"] = std::move(spans);
    value["generated"] = std::move(generated);
  }
  if (bed.sep) {
    Json sep = Json::object();
    sep["on"] = bed.sep->on;
    sep["everywhere"] = bed.sep->everywhere;
    sep["music"] = level_value(bed.sep->music);
    sep["effects"] = level_value(bed.sep->effects);
    value["sep"] = std::move(sep);
  }
  return value;
}

Json clip_value(const ClipMix& clip) {
  Json value = Json::object();
  value["db"] = float_value(clip.db);
  value["fadeIn"] = clip.fade_in;
  value["fadeOut"] = clip.fade_out;
  if (clip.env) {
    Json env = Json::object();
    env["knots"] = knots_value(clip.env->knots);
    env["trim"] = clip.env->trim;
    env["fit"] = float_value(clip.env->fit);
    value["env"] = std::move(env);
  }
  return value;
}

}  // namespace

JsonReadOptions mix_read_options() {
  JsonReadOptions options;
  options.refuse_duplicates = [](std::span<const std::string> path) {
    // The two maps, in the object form or as the 4th and 7th value of the array form.
    const bool is_map = path.size() == 1 && (path[0] == "roles" || path[0] == "clips" ||
                                             path[0] == "3" || path[0] == "6");
    return !is_map;
  };
  return options;
}

Read<Mix> read_mix(const Json& value) {
  static constexpr std::array<std::string_view, 7> kKeys = {"v",        "layout", "bed",  "roles",
                                                            "dialogue", "master", "clips"};
  Mix mix;
  auto read = read_fields(value, {"struct Mix", kKeys, 0b1111111, 7},
                          [&mix](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(mix.v, read_u32(member));
                              case 1:
                                return assign(mix.layout, read_enum<Layout>(member, kLayoutTexts));
                              case 2:
                                return assign(mix.bed, read_bed(member));
                              case 3:
                                return assign(mix.roles, read_map<Strip>(member, read_strip));
                              case 4:
                                return assign(mix.dialogue, read_bus(member));
                              case 5:
                                return assign(mix.master, read_master(member));
                              default:
                                return assign(mix.clips, read_map<ClipMix>(member, read_clip));
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return mix;
}

Json mix_to_value(const Mix& mix) {
  Json roles = Json::object();
  for (const auto& [id, strip] : mix.roles) {
    Json value = Json::object();
    value["db"] = float_value(strip.db);
    value["mute"] = strip.mute;
    value["pan"] = float_value(strip.pan);
    if (!strip.env.empty()) value["env"] = knots_value(strip.env);
    roles[id] = std::move(value);
  }
  Json dialogue = Json::object();
  dialogue["db"] = float_value(mix.dialogue.db);
  if (!mix.dialogue.env.empty()) dialogue["env"] = knots_value(mix.dialogue.env);
  Json master = Json::object();
  master["db"] = float_value(mix.master.db);
  Json clips = Json::object();
  for (const auto& [name, clip] : mix.clips) clips[name] = clip_value(clip);

  Json value = Json::object();
  value["v"] = mix.v;
  value["layout"] = kLayoutTexts[static_cast<std::size_t>(mix.layout)];
  value["bed"] = bed_value(mix.bed);
  value["roles"] = std::move(roles);
  value["dialogue"] = std::move(dialogue);
  value["master"] = std::move(master);
  value["clips"] = std::move(clips);
  return value;
}

Status write_mix(const std::filesystem::path& path, const Mix& mix) {
  return write_json_pretty(path, mix_to_value(mix));
}

}  // namespace dubdesk
