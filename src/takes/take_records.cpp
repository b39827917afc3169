/*
 * Converts the small take records between JSON and C++ structs. Four of the readers describe their
 * record as a table of fields and leave the work to read_record. An edit has no single table,
 * because its fields depend on its "op": edit_from_value reads the op first, looks up that op's
 * shape and only then reads the other values. The writers emit keys in the order of the field
 * tables and pass doubles through float_value, so a change to a table needs the same change in its
 * writer.
 */
#include "takes/take_records.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace dubdesk {

namespace {

// The position of a text is the numeric value of its EditOp: "cut" at index 2 is EditOp::Cut.
// read_op and edit_to_value both convert by position, so a new op must take the same place here,
// in the enum and in op_shape.
constexpr std::array<std::string_view, 8> kOpTexts = {"gain",    "mute", "cut",    "breath",
                                                      "declick", "heal", "fadein", "fadeout"};

constexpr Field<Edit> kFrom = {"from", member<&Edit::from, read_f64>};
constexpr Field<Edit> kTo = {"to", member<&Edit::to, read_f64>};
constexpr Field<Edit> kDb = {"db", member<&Edit::db, read_f64>};
// The order of the entries is also the order of the values in the array form, so reordering them
// changes what a stored array means.
constexpr std::array<Field<Edit>, 2> kSpanFields = {kFrom, kTo};
constexpr std::array<Field<Edit>, 3> kGainFields = {kFrom, kTo, kDb};
// "db" stays last here as in kGainFields, because edit_to_value looks only at the last field to
// decide whether to write it. The array form is therefore ["heal", from, to, lo, hi, db].
constexpr std::array<Field<Edit>, 5> kHealFields = {
    kFrom, kTo, Field<Edit>{"lo", member<&Edit::lo, read_f64>},
    Field<Edit>{"hi", member<&Edit::hi, read_f64>}, kDb};

// A variant's name in messages ("struct variant Edit::Gain") and its fields after "op".
struct OpShape {
  std::string_view name;
  // A view, not a copy: it may only point at tables with static storage, such as the constants
  // above.
  std::span<const Field<Edit>> fields;
};

// Looks the shape up by the enum's numeric value without a range check, so the op must be one of
// the eight enumerators. The table is static, which keeps the returned reference valid after the
// call.
const OpShape& op_shape(EditOp op) {
  static const std::array<OpShape, 8> shapes = {{
      {"struct variant Edit::Gain", kGainFields},
      {"struct variant Edit::Mute", kSpanFields},
      {"struct variant Edit::Cut", kSpanFields},
      {"struct variant Edit::Breath", kGainFields},
      {"struct variant Edit::Declick", kSpanFields},
      {"struct variant Edit::Heal", kHealFields},
      {"struct variant Edit::FadeIn", kSpanFields},
      {"struct variant Edit::FadeOut", kSpanFields},
  }};
  return shapes[static_cast<std::size_t>(op)];
}

Read<EditOp> read_op(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  const std::string& text = value.get_ref<const std::string&>();
  // The comparison is exact and case-sensitive: "fadein" matches at index 6 and becomes
  // EditOp::FadeIn, while "fadeIn" falls through to the unknown-variant error.
  for (std::size_t i = 0; i < kOpTexts.size(); ++i) {
    if (kOpTexts[i] == text) return static_cast<EditOp>(i);
  }
  return unknown_variant(text, kOpTexts);
}

Read<std::array<std::uint64_t, 2>> read_range(const Json& value) {
  constexpr std::string_view kPair = "an array of length 2";
  if (!value.is_array()) return invalid_type(value, kPair);
  if (value.size() < 2) return invalid_length(value.size(), kPair);
  // A wrong length is reported before either element is read, and with a different expectation for
  // too many than for too few. [5] fails against "an array of length 2", [5, 6, 7] against "fewer
  // elements in array".
  if (value.size() > 2) return invalid_length(value.size(), "fewer elements in array");
  auto from = read_u64(value[0]);
  if (!from) return tl::unexpected(std::move(from.error()));
  auto to = read_u64(value[1]);
  if (!to) return tl::unexpected(std::move(to.error()));
  return std::array<std::uint64_t, 2>{*from, *to};
}

Read<std::vector<std::array<std::uint64_t, 2>>> read_ranges(const Json& value) {
  return read_list<std::array<std::uint64_t, 2>>(value, read_range);
}

Read<std::vector<double>> read_f64_list(const Json& value) {
  return read_list<double>(value, read_f64);
}

Json float_list(const std::vector<double>& values) {
  Json list = Json::array();
  for (const double value : values) list.push_back(float_value(value));
  return list;
}

}  // namespace

// Accepts an object with "op" among its keys, or an array with the op as first element. Fields the
// op does not use keep their default 0, so two edits read from equal input compare equal.
Read<Edit> edit_from_value(const Json& value) {
  Edit edit;
  if (value.is_object()) {
    const auto op_member = value.find("op");
    if (op_member == value.end()) return missing_field("op");
    auto op = read_op(*op_member);
    if (!op) return tl::unexpected(std::move(op.error()));
    edit.op = *op;
    const OpShape& shape = op_shape(edit.op);
    // The field reader refuses keys it does not know, so "op" has to be gone before it runs. The
    // input is const, hence the copy.
    Json fields = value;
    fields.erase("op");
    auto read = read_fields(fields, shape.name, shape.fields, edit);
    if (!read) return tl::unexpected(std::move(read.error()));
    return edit;
  }
  if (value.is_array()) {
    if (value.empty()) return missing_field("op");
    auto op = read_op(value[0]);
    if (!op) return tl::unexpected(std::move(op.error()));
    edit.op = *op;
    const OpShape& shape = op_shape(edit.op);
    // The op takes the first place and is not counted: ["gain", 1, 2] gives 2 values where gain
    // needs 3, and fails with "struct variant Edit::Gain with 3 elements".
    const std::size_t given = value.size() - 1;
    const std::size_t count = shape.fields.size();
    if (given < count) {
      return invalid_length(
          given, std::string(shape.name) + " with " + std::to_string(count) + " elements");
    }
    if (given > count) return invalid_length(given, std::to_string(count) + " elements in sequence");
    // Both length checks have passed, so given equals count and value[i + 1] stays inside the
    // array; the + 1 steps over the op.
    for (std::size_t i = 0; i < count; ++i) {
      if (auto read = shape.fields[i].read(edit, value[i + 1]); !read) {
        return tl::unexpected(std::move(read.error()));
      }
    }
    return edit;
  }
  return invalid_type(value, "internally tagged enum Edit");
}

Read<Piece> piece_from_value(const Json& value) {
  static constexpr std::array<Field<Piece>, 5> kFields = {{
      {"take", member<&Piece::take, read_text>},
      {"from", member<&Piece::from, read_f64>},
      {"to", member<&Piece::to, read_f64>},
      {"at", member<&Piece::at, read_f64>},
      {"fade", member<&Piece::fade, read_f64>},
  }};
  return read_record<Piece>(value, "struct Piece", kFields);
}

Read<Breaths> breaths_from_value(const Json& value) {
  static constexpr std::array<Field<Breaths>, 2> kFields = {{
      {"v", member<&Breaths::v, read_u32>},
      {"ranges", member<&Breaths::ranges, read_ranges>},
  }};
  return read_record<Breaths>(value, "struct Breaths", kFields);
}

Read<Tone> tone_from_value(const Json& value) {
  static constexpr std::array<Field<Tone>, 3> kFields = {{
      {"v", member<&Tone::v, read_u32>},
      {"ref", member<&Tone::ref, read_text>},
      {"gains", member<&Tone::gains, read_f64_list>},
  }};
  return read_record<Tone>(value, "struct Tone", kFields);
}

// The false in the "floor" and "snr" entries marks them as not required; the other entries leave
// that setting at its default.
Read<Qc> qc_from_value(const Json& value) {
  // "floor" and "snr" may be left out of the object form, never out of the array form.
  static constexpr std::array<Field<Qc>, 6> kFields = {{
      {"v", member<&Qc::v, read_u32>},
      {"clipped", member<&Qc::clipped, read_u32>},
      {"clips", member<&Qc::clips, read_f64_list>},
      {"floor", optional_member<&Qc::floor, read_f64>, false},
      {"snr", optional_member<&Qc::snr, read_f64>, false},
      {"plosives", member<&Qc::plosives, read_f64_list>},
  }};
  return read_record<Qc>(value, "struct Qc", kFields);
}

Json edit_to_value(const Edit& edit) {
  Json value = Json::object();
  value["op"] = kOpTexts[static_cast<std::size_t>(edit.op)];
  value["from"] = float_value(edit.from);
  value["to"] = float_value(edit.to);
  if (edit.op == EditOp::Heal) {
    value["lo"] = float_value(edit.lo);
    value["hi"] = float_value(edit.hi);
  }
  // Asks the op's shape instead of naming ops, so gain, breath and heal get "db" and a new op gets
  // it once its table ends in kDb. A mute writes just "op", "from" and "to", which matters because
  // the strict reader would refuse a "db" there.
  if (op_shape(edit.op).fields.back().key == "db") value["db"] = float_value(edit.db);
  return value;
}

Json piece_to_value(const Piece& piece) {
  Json value = Json::object();
  value["take"] = piece.take;
  value["from"] = float_value(piece.from);
  value["to"] = float_value(piece.to);
  value["at"] = float_value(piece.at);
  value["fade"] = float_value(piece.fade);
  return value;
}

Json breaths_to_value(const Breaths& breaths) {
  Json ranges = Json::array();
  // Each range becomes a two-element array, the only form read_range accepts.
  for (const auto& [from, to] : breaths.ranges) ranges.push_back(Json::array({from, to}));
  Json value = Json::object();
  value["v"] = breaths.v;
  value["ranges"] = std::move(ranges);
  return value;
}

Json tone_to_value(const Tone& tone) {
  Json value = Json::object();
  value["v"] = tone.v;
  value["ref"] = tone.ref;
  value["gains"] = float_list(tone.gains);
  return value;
}

Json qc_to_value(const Qc& qc) {
  Json value = Json::object();
  value["v"] = qc.v;
  value["clipped"] = qc.clipped;
  value["clips"] = float_list(qc.clips);
  // The test asks whether a figure is held, not whether it is zero: a measured 0 is written as a
  // number.
  value["floor"] = qc.floor ? float_value(*qc.floor) : Json(nullptr);
  value["snr"] = qc.snr ? float_value(*qc.snr) : Json(nullptr);
  value["plosives"] = float_list(qc.plosives);
  return value;
}

}  // namespace dubdesk
