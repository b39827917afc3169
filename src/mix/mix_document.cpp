/*
 * Converts a mix between JSON and its structs, in both directions. Reading is driven by field
 * tables, one per record, that call each other from read_mix down to single numbers; writing
 * mirrors them from mix_to_value. parse_mix starts from text and, when reading fails, walks a
 * second set of tables to find the value at fault and add its position to the message. A member
 * that is added, renamed or moved therefore has to change in the reader, the writer and the
 * matching ReadPart table. Nothing here judges levels or ranges, which is left to check_mix.
 */
#include "mix/mix_document.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "core/files.hpp"
#include "mix/text_position.hpp"

namespace dubdesk {

namespace {

// The writers index these three tables by the numeric value of the enum, so the order of the texts
// must follow the order of the enumerators. A text in the wrong place would be written under
// another meaning.
constexpr std::array<std::string_view, 2> kLayoutTexts = {"mono", "stereo"};
constexpr std::array<std::string_view, 3> kBedKindTexts = {"original", "me", "none"};
constexpr std::array<std::string_view, 2> kBandTexts = {"full", "speech"};
constexpr std::string_view kPair = "a tuple of size 2";

// Reads a JSON array of exactly two elements, each with its own reader. The length is settled
// before either element is read, so value[0] and value[1] exist when they are reached.
template <class A, class B, class FA, class FB>
Read<std::pair<A, B>> read_tuple(const Json& value, FA&& first, FB&& second) {
  if (!value.is_array()) return invalid_type(value, kPair);
  if (value.size() < 2) return invalid_length(value.size(), kPair);
  // Too long has its own wording: one element reports length 1 against "a tuple of size 2", three
  // elements report length 3 against "fewer elements in array".
  if (value.size() > 2) return invalid_length(value.size(), "fewer elements in array");
  auto a = first(value[0]);
  // The first element's error is returned before the second is read, so with two bad elements the
  // message belongs to element 0. follow_failure scans in the same order and so points at the same
  // one.
  if (!a) return tl::unexpected(std::move(a.error()));
  auto b = second(value[1]);
  if (!b) return tl::unexpected(std::move(b.error()));
  return std::pair<A, B>{*a, *b};
}

}  // namespace

// Takes the [position, gain] pairs as they come. Rising order and allowed gains are the business
// of check_envelope.
Read<std::vector<Knot>> read_knots(const Json& value) {
  return read_list<Knot>(value, [](const Json& knot) {
    return read_tuple<std::int64_t, double>(knot, read_i64, read_f64);
  });
}

Json knots_value(const std::vector<Knot>& knots) {
  Json list = Json::array();
  for (const auto& [position, gain] : knots) {
    list.push_back(Json::array({position, float_value(gain)}));
  }
  return list;
}

Json generated_value(const Generated& generated) {
  Json spans = Json::array();
  for (const auto& [start, end] : generated.spans) spans.push_back(Json::array({start, end}));
  Json value = Json::object();
  value["v"] = generated.v;
  value["spans"] = std::move(spans);
  return value;
}

std::string_view layout_text(Layout layout) {
  // Indexes without a bounds check, so the value must be one of the declared layouts.
  return kLayoutTexts[static_cast<std::size_t>(layout)];
}

std::string_view bed_kind_text(BedKind kind) {
  return kBedKindTexts[static_cast<std::size_t>(kind)];
}

namespace {

// Accepts any two integers as a pair, even a reversed one; are_spans_ok refuses those later.
Read<std::vector<Span>> read_spans(const Json& value) {
  return read_list<Span>(value, [](const Json& span) {
    return read_tuple<std::int64_t, std::int64_t>(span, read_i64, read_i64);
  });
}

Read<Duck> read_duck(const Json& value) {
  // The false flag that "band" carries is the one also given to the members the writers can leave
  // out, such as "env" in a strip. bed_value itself writes "band" every time.
  static constexpr std::array<Field<Duck>, 6> kFields = {{
      {"on", member<&Duck::on, read_bool>},
      {"depth", member<&Duck::depth, read_f64>},
      {"attack", member<&Duck::attack, read_f64>},
      {"hold", member<&Duck::hold, read_f64>},
      {"release", member<&Duck::release, read_f64>},
      {"band", member<&Duck::band, read_enum<DuckBand, kBandTexts>>, false},
  }};
  return read_record<Duck>(value, "struct Duck", kFields);
}

Read<Generated> read_generated(const Json& value) {
  static constexpr std::array<Field<Generated>, 2> kFields = {{
      {"v", member<&Generated::v, read_u32>},
      {"spans", member<&Generated::spans, read_spans>},
  }};
  return read_record<Generated>(value, "struct Generated", kFields);
}

Read<Level> read_level(const Json& value) {
  static constexpr std::array<Field<Level>, 2> kFields = {{
      {"db", member<&Level::db, read_f64>},
      {"mute", member<&Level::mute, read_bool>},
  }};
  return read_record<Level>(value, "struct Level", kFields);
}

Read<Sep> read_sep(const Json& value) {
  static constexpr std::array<Field<Sep>, 4> kFields = {{
      {"on", member<&Sep::on, read_bool>},
      {"everywhere", member<&Sep::everywhere, read_bool>},
      {"music", member<&Sep::music, read_level>},
      {"effects", member<&Sep::effects, read_level>},
  }};
  return read_record<Sep>(value, "struct Sep", kFields);
}

// "generated" and "sep" go through optional_member, and kBedParts pairs them with reads_or_null.
// The two must agree, or the search for a failure would stop at a null that the reader accepted.
Read<Bed> read_bed(const Json& value) {
  static constexpr std::array<Field<Bed>, 7> kFields = {{
      {"kind", member<&Bed::kind, read_enum<BedKind, kBedKindTexts>>},
      {"db", member<&Bed::db, read_f64>},
      {"mute", member<&Bed::mute, read_bool>},
      {"env", member<&Bed::env, read_knots>, false},
      {"duck", member<&Bed::duck, read_duck>},
      {"generated", optional_member<&Bed::generated, read_generated>, false},
      {"sep", optional_member<&Bed::sep, read_sep>, false},
  }};
  return read_record<Bed>(value, "struct Bed", kFields);
}

Read<Strip> read_strip(const Json& value) {
  static constexpr std::array<Field<Strip>, 4> kFields = {{
      {"db", member<&Strip::db, read_f64>},
      {"mute", member<&Strip::mute, read_bool>},
      {"pan", member<&Strip::pan, read_f64>},
      {"env", member<&Strip::env, read_knots>, false},
  }};
  return read_record<Strip>(value, "struct Strip", kFields);
}

// The dialogue bus has no mute or pan, unlike a role strip, so such a key is unknown here and
// follow_failure would point at it.
Read<Bus> read_bus(const Json& value) {
  static constexpr std::array<Field<Bus>, 2> kFields = {{
      {"db", member<&Bus::db, read_f64>},
      {"env", member<&Bus::env, read_knots>, false},
  }};
  return read_record<Bus>(value, "struct Bus", kFields);
}

Read<Master> read_master(const Json& value) {
  static constexpr std::array<Field<Master>, 1> kFields = {{
      {"db", member<&Master::db, read_f64>},
  }};
  return read_record<Master>(value, "struct Master", kFields);
}

// None of the three members carries the false flag, in contrast to the "env" of the clip that
// holds this record.
Read<ClipEnv> read_clip_env(const Json& value) {
  static constexpr std::array<Field<ClipEnv>, 3> kFields = {{
      {"knots", member<&ClipEnv::knots, read_knots>},
      {"trim", member<&ClipEnv::trim, read_i64>},
      {"fit", member<&ClipEnv::fit, read_f64>},
  }};
  return read_record<ClipEnv>(value, "struct ClipEnv", kFields);
}

Read<ClipMix> read_clip(const Json& value) {
  static constexpr std::array<Field<ClipMix>, 4> kFields = {{
      {"db", member<&ClipMix::db, read_f64>},
      {"fadeIn", member<&ClipMix::fade_in, read_i64>},
      {"fadeOut", member<&ClipMix::fade_out, read_i64>},
      {"env", optional_member<&ClipMix::env, read_clip_env>, false},
  }};
  return read_record<ClipMix>(value, "struct ClipMix", kFields);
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
  // An empty envelope is left out instead of being written as an empty list, which fits the false
  // flag on "env" in read_bed.
  if (!bed.env.empty()) value["env"] = knots_value(bed.env);
  Json duck = Json::object();
  duck["on"] = bed.duck.on;
  duck["depth"] = float_value(bed.duck.depth);
  duck["attack"] = float_value(bed.duck.attack);
  duck["hold"] = float_value(bed.duck.hold);
  duck["release"] = float_value(bed.duck.release);
  duck["band"] = kBandTexts[static_cast<std::size_t>(bed.duck.band)];
  value["duck"] = std::move(duck);
  // Absent optional parts leave no key at all, rather than a null.
  if (bed.generated) value["generated"] = generated_value(*bed.generated);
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
  // The test is on the presence of the envelope, not on its knots: one with no knots is still
  // written, because its trim and fit would otherwise be lost.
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
  // The path leads to the object that holds the repeated key. A role id given twice directly under
  // "roles" has the path ["roles"] and is let through; "db" given twice inside one role has a path
  // of two steps and is refused.
  options.refuse_duplicates = [](std::span<const std::string> path) {
    // The two maps, in the object form or as the 4th and 7th value of the array form.
    const bool is_map = path.size() == 1 && (path[0] == "roles" || path[0] == "clips" ||
                                             path[0] == "3" || path[0] == "6");
    return !is_map;
  };
  return options;
}

// The order of this table counts, because a record may also come as an array read by position.
// "roles" is at index 3 and "clips" at index 6, the numbers mix_read_options compares with, so
// moving a field means changing them there and in kMixParts.
Read<Mix> read_mix(const Json& value) {
  static constexpr std::array<Field<Mix>, 7> kFields = {{
      {"v", member<&Mix::v, read_u32>},
      {"layout", member<&Mix::layout, read_enum<Layout, kLayoutTexts>>},
      {"bed", member<&Mix::bed, read_bed>},
      {"roles", [](Mix& mix, const Json& v) { return assign(mix.roles, read_map<Strip>(v, read_strip)); }},
      {"dialogue", member<&Mix::dialogue, read_bus>},
      {"master", member<&Mix::master, read_master>},
      {"clips", [](Mix& mix, const Json& v) { return assign(mix.clips, read_map<ClipMix>(v, read_clip)); }},
  }};
  return read_record<Mix>(value, "struct Mix", kFields);
}

namespace {

// How each value of a mix is read, to find the one a failed reading stopped at: the parsed
// value carries no positions, so the failing value is looked for again, member by member.
enum class ReadForm { Leaf, Record, Tuple, List, Map };
// Declared ahead because parts point to nodes and nodes hold parts.
struct ReadNode;
// One step down from a node: the key to match, a test of whether the member reads, and the node to
// descend into when it does not. The test has to accept just what the real reader accepts for that
// member, otherwise the reported position drifts away from the reported message.
struct ReadPart {
  std::string_view key;
  bool (*reads)(const Json& value);
  const ReadNode* node;
};
// The span does not own its parts; it refers to the constexpr arrays below, which live as long as
// the program.
struct ReadNode {
  ReadForm shape;
  std::span<const ReadPart> parts;  // records and tuples: each member; lists and maps: the element
};

// Keeps the success of a reader and drops its value and message, which gives readers of different
// result types one plain function signature that a table can store.
template <auto Reader>
bool reads(const Json& value) {
  return static_cast<bool>(Reader(value));
}
// For members read with optional_member, where null stands for an absent part and must not count
// as the failure.
template <auto Reader>
bool reads_or_null(const Json& value) {
  return value.is_null() || static_cast<bool>(Reader(value));
}
// read_map needs the element reader as a second argument, so it does not fit the reads template
// and gets a named function, as do the tuple readers below.
bool reads_strips(const Json& value) { return static_cast<bool>(read_map<Strip>(value, read_strip)); }
bool reads_clips(const Json& value) { return static_cast<bool>(read_map<ClipMix>(value, read_clip)); }
bool reads_knot(const Json& value) {
  return static_cast<bool>(read_tuple<std::int64_t, double>(value, read_i64, read_f64));
}
bool reads_span(const Json& value) {
  return static_cast<bool>(read_tuple<std::int64_t, std::int64_t>(value, read_i64, read_i64));
}

// A leaf has no parts, so the descent ends there with the path already complete.
constexpr ReadNode kLeaf{ReadForm::Leaf, {}};
// The keys of tuple parts are not compared with anything; follow_failure takes these parts by
// index and makes the step from that index.
constexpr std::array<ReadPart, 2> kKnotParts = {{{"0", reads<read_i64>, &kLeaf}, {"1", reads<read_f64>, &kLeaf}}};
constexpr ReadNode kKnot{ReadForm::Tuple, kKnotParts};
constexpr std::array<ReadPart, 2> kSpanParts = {{{"0", reads<read_i64>, &kLeaf}, {"1", reads<read_i64>, &kLeaf}}};
constexpr ReadNode kSpan{ReadForm::Tuple, kSpanParts};
// Lists and maps have a single part that serves all their elements, so its key is empty and
// unused.
constexpr std::array<ReadPart, 1> kKnotsParts = {{{"", reads_knot, &kKnot}}};
constexpr ReadNode kKnots{ReadForm::List, kKnotsParts};
constexpr std::array<ReadPart, 1> kSpansParts = {{{"", reads_span, &kSpan}}};
constexpr ReadNode kSpans{ReadForm::List, kSpansParts};
// Same keys in the same order as read_duck: objects are matched by key, but the array form is
// matched by position. The other record tables here follow their readers in the same way.
constexpr std::array<ReadPart, 6> kDuckParts = {{{"on", reads<read_bool>, &kLeaf},
                                             {"depth", reads<read_f64>, &kLeaf},
                                             {"attack", reads<read_f64>, &kLeaf},
                                             {"hold", reads<read_f64>, &kLeaf},
                                             {"release", reads<read_f64>, &kLeaf},
                                             {"band", reads<read_enum<DuckBand, kBandTexts>>, &kLeaf}}};
constexpr ReadNode kDuck{ReadForm::Record, kDuckParts};
constexpr std::array<ReadPart, 2> kGeneratedParts = {{{"v", reads<read_u32>, &kLeaf},
                                                  {"spans", reads<read_spans>, &kSpans}}};
constexpr ReadNode kGenerated{ReadForm::Record, kGeneratedParts};
constexpr std::array<ReadPart, 2> kLevelParts = {{{"db", reads<read_f64>, &kLeaf},
                                              {"mute", reads<read_bool>, &kLeaf}}};
constexpr ReadNode kLevel{ReadForm::Record, kLevelParts};
constexpr std::array<ReadPart, 4> kSepParts = {{{"on", reads<read_bool>, &kLeaf},
                                            {"everywhere", reads<read_bool>, &kLeaf},
                                            {"music", reads<read_level>, &kLevel},
                                            {"effects", reads<read_level>, &kLevel}}};
constexpr ReadNode kSep{ReadForm::Record, kSepParts};
// Nodes are built from the inside out, since this table needs the addresses of the knots, duck,
// generated and separation nodes defined above it.
constexpr std::array<ReadPart, 7> kBedParts = {{{"kind", reads<read_enum<BedKind, kBedKindTexts>>, &kLeaf},
                                            {"db", reads<read_f64>, &kLeaf},
                                            {"mute", reads<read_bool>, &kLeaf},
                                            {"env", reads<read_knots>, &kKnots},
                                            {"duck", reads<read_duck>, &kDuck},
                                            {"generated", reads_or_null<read_generated>, &kGenerated},
                                            {"sep", reads_or_null<read_sep>, &kSep}}};
constexpr ReadNode kBed{ReadForm::Record, kBedParts};
constexpr std::array<ReadPart, 4> kStripParts = {{{"db", reads<read_f64>, &kLeaf},
                                              {"mute", reads<read_bool>, &kLeaf},
                                              {"pan", reads<read_f64>, &kLeaf},
                                              {"env", reads<read_knots>, &kKnots}}};
constexpr ReadNode kStrip{ReadForm::Record, kStripParts};
constexpr std::array<ReadPart, 1> kStripsParts = {{{"", reads<read_strip>, &kStrip}}};
constexpr ReadNode kStrips{ReadForm::Map, kStripsParts};
constexpr std::array<ReadPart, 2> kBusParts = {{{"db", reads<read_f64>, &kLeaf},
                                            {"env", reads<read_knots>, &kKnots}}};
constexpr ReadNode kBus{ReadForm::Record, kBusParts};
constexpr std::array<ReadPart, 1> kMasterParts = {{{"db", reads<read_f64>, &kLeaf}}};
constexpr ReadNode kMaster{ReadForm::Record, kMasterParts};
constexpr std::array<ReadPart, 3> kClipEnvParts = {{{"knots", reads<read_knots>, &kKnots},
                                                {"trim", reads<read_i64>, &kLeaf},
                                                {"fit", reads<read_f64>, &kLeaf}}};
constexpr ReadNode kClipEnv{ReadForm::Record, kClipEnvParts};
// "env" may be null here, unlike the "env" of a strip or bus, which has to read as a list of
// knots.
constexpr std::array<ReadPart, 4> kClipParts = {{{"db", reads<read_f64>, &kLeaf},
                                             {"fadeIn", reads<read_i64>, &kLeaf},
                                             {"fadeOut", reads<read_i64>, &kLeaf},
                                             {"env", reads_or_null<read_clip_env>, &kClipEnv}}};
constexpr ReadNode kClip{ReadForm::Record, kClipParts};
constexpr std::array<ReadPart, 1> kClipsParts = {{{"", reads<read_clip>, &kClip}}};
constexpr ReadNode kClips{ReadForm::Map, kClipsParts};
// The root of the search, parallel to the table in read_mix. For {"v": 1, "bed": {"db": "x"}} the
// walk finds that "v" reads and "bed" does not, steps into "bed", finds "db" failing and ends at
// the leaf with the path bed, db.
constexpr std::array<ReadPart, 7> kMixParts = {{{"v", reads<read_u32>, &kLeaf},
                                            {"layout", reads<read_enum<Layout, kLayoutTexts>>, &kLeaf},
                                            {"bed", reads<read_bed>, &kBed},
                                            {"roles", reads_strips, &kStrips},
                                            {"dialogue", reads<read_bus>, &kBus},
                                            {"master", reads<read_master>, &kMaster},
                                            {"clips", reads_clips, &kClips}}};
constexpr ReadNode kMix{ReadForm::Record, kMixParts};

// Follows the first member that does not read, as the reader met it, down to the value
// the reading stopped at: the first unknown key, or the deepest value that fails while all
// of its own members read (a missing member, a wrong length, a wrong type).
void follow_failure(const Json& value, const ReadNode& node, ValuePath& path) {
  // Records the step and then goes on inside the failing member. Callers return at once
  // afterwards, so a path follows one branch and no second failure is added to it.
  const auto into = [&path](const Json& member, const ReadPart& part, std::string step) {
    path.steps.push_back(std::move(step));
    follow_failure(member, *part.node, path);
  };
  switch (node.shape) {
    // The value itself is at fault, and the steps that led here already name it.
    case ReadForm::Leaf:
      return;
    case ReadForm::Record:
      if (value.is_object()) {
        for (const auto& item : value.items()) {
          const std::string& key = item.key();
          const Json& member = item.value();
          const auto part = std::find_if(node.parts.begin(), node.parts.end(),
                                         [&key](const ReadPart& p) { return p.key == key; });
          // A key the record does not know is the failure itself. at_key marks that the path ends
          // at the key and not at the value behind it.
          if (part == node.parts.end()) {
            path.steps.push_back(key);
            path.at_key = true;
            return;
          }
          if (!part->reads(member)) return into(member, *part, key);
        }
        // Every member present is known and reads, so the fault lies with the object as a whole,
        // for instance a missing member. The path stays at the object.
        return;
      }
      // A record that is not an object may be in the array form, whose members are checked by
      // index exactly like those of a tuple.
      [[fallthrough]];
    case ReadForm::Tuple:
      // An array that is too long, or a value of another type, is at fault as a whole. The length
      // test also keeps node.parts[i] within bounds. A short array goes through the loop and, if
      // its elements read, also ends at the array.
      if (!value.is_array() || value.size() > node.parts.size()) return;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (!node.parts[i].reads(value[i])) return into(value[i], node.parts[i], std::to_string(i));
      }
      return;
    case ReadForm::List:
      if (!value.is_array()) return;
      for (std::size_t i = 0; i < value.size(); ++i) {
        // The element's index becomes the step, and parts[0] describes all elements alike.
        if (!node.parts[0].reads(value[i])) return into(value[i], node.parts[0], std::to_string(i));
      }
      return;
    case ReadForm::Map:
      if (!value.is_object()) return;
      // Map keys are free ids, so there is no unknown key to look for; just the first entry whose
      // value does not read matters.
      for (const auto& [key, member] : value.items()) {
        if (!node.parts[0].reads(member)) return into(member, node.parts[0], key);
      }
      return;
  }
}

}  // namespace

Read<Mix> parse_mix(std::string_view text) {
  auto value = json_parse(text, mix_read_options());
  // Text that is not valid JSON, or that repeats a key where this is refused, fails here with the
  // parser's own error and never reaches the search below.
  if (!value) return tl::unexpected(std::move(value.error()));
  auto mix = read_mix(*value);
  if (mix) return mix;
  ValuePath path;
  // Runs after a failure only, so a mix that reads pays nothing for it. On the way down nested
  // values are read again at each level.
  follow_failure(*value, kMix, path);
  // The message comes from the first reading and the place from the walk through the tables;
  // value_end turns the path into a position in the original text.
  return tl::unexpected(json_error_at(std::move(mix.error().message), text, value_end(text, path)));
}

// The counterpart of read_mix, under the same keys and always in the object form. Role and
// dialogue envelopes are left out when empty, as in bed_value, and clips go through clip_value.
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
  // Stores the mix as it is handed over, without pruning or checking, so check_mix has to run
  // before this call.
  return write_json_pretty(path, mix_to_value(mix));
}

}  // namespace dubdesk
