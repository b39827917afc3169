#include "takes/take_records.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace dubdesk {

namespace {

constexpr std::array<std::string_view, 8> kOpTexts = {"gain",    "mute", "cut",    "breath",
                                                      "declick", "heal", "fadein", "fadeout"};

struct OpShape {
  std::string_view name;  // "struct variant Edit::Gain"
  std::array<std::string_view, 5> key_store;
  std::size_t count;
  Names keys() const { return Names(key_store.data(), count); }
};

const OpShape& op_shape(EditOp op) {
  static const std::array<OpShape, 8> shapes = {{
      {"struct variant Edit::Gain", {"from", "to", "db"}, 3},
      {"struct variant Edit::Mute", {"from", "to"}, 2},
      {"struct variant Edit::Cut", {"from", "to"}, 2},
      {"struct variant Edit::Breath", {"from", "to", "db"}, 3},
      {"struct variant Edit::Declick", {"from", "to"}, 2},
      {"struct variant Edit::Heal", {"from", "to", "lo", "hi", "db"}, 5},
      {"struct variant Edit::FadeIn", {"from", "to"}, 2},
      {"struct variant Edit::FadeOut", {"from", "to"}, 2},
  }};
  return shapes[static_cast<std::size_t>(op)];
}

// The member of the edit that a variant's field at `index` fills.
double& edit_field(Edit& edit, std::size_t index) {
  switch (index) {
    case 0:
      return edit.from;
    case 1:
      return edit.to;
    case 2:
      return edit.op == EditOp::Heal ? edit.lo : edit.db;
    case 3:
      return edit.hi;
    default:
      return edit.db;
  }
}

Read<EditOp> read_op(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  const std::string& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kOpTexts.size(); ++i) {
    if (kOpTexts[i] == text) return static_cast<EditOp>(i);
  }
  return unknown_variant(text, kOpTexts);
}

constexpr std::uint64_t all_of(std::size_t count) { return (std::uint64_t{1} << count) - 1; }

Read<std::array<std::uint64_t, 2>> read_range(const Json& value) {
  constexpr std::string_view kPair = "an array of length 2";
  if (!value.is_array()) return invalid_type(value, kPair);
  if (value.size() < 2) return invalid_length(value.size(), kPair);
  if (value.size() > 2) return invalid_length(value.size(), "fewer elements in array");
  auto from = read_u64(value[0]);
  if (!from) return tl::unexpected(std::move(from.error()));
  auto to = read_u64(value[1]);
  if (!to) return tl::unexpected(std::move(to.error()));
  return std::array<std::uint64_t, 2>{*from, *to};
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

Read<Edit> edit_from_value(const Json& value) {
  Edit edit;
  if (value.is_object()) {
    const auto op_member = value.find("op");
    if (op_member == value.end()) return missing_field("op");
    auto op = read_op(*op_member);
    if (!op) return tl::unexpected(std::move(op.error()));
    edit.op = *op;
    const OpShape& shape = op_shape(edit.op);
    Json fields = value;
    fields.erase("op");
    const RecordShape record{shape.name, shape.keys(), all_of(shape.count), shape.count};
    auto read = read_fields(fields, record, [&edit](std::size_t index, const Json& member) {
      return assign(edit_field(edit, index), read_f64(member));
    });
    if (!read) return tl::unexpected(std::move(read.error()));
    return edit;
  }
  if (value.is_array()) {
    if (value.empty()) return missing_field("op");
    auto op = read_op(value[0]);
    if (!op) return tl::unexpected(std::move(op.error()));
    edit.op = *op;
    const OpShape& shape = op_shape(edit.op);
    const std::size_t given = value.size() - 1;
    if (given < shape.count) {
      return invalid_length(
          given, std::string(shape.name) + " with " + std::to_string(shape.count) + " elements");
    }
    if (given > shape.count) {
      return invalid_length(given, std::to_string(shape.count) + " elements in sequence");
    }
    for (std::size_t i = 0; i < shape.count; ++i) {
      if (auto read = assign(edit_field(edit, i), read_f64(value[i + 1])); !read) {
        return tl::unexpected(std::move(read.error()));
      }
    }
    return edit;
  }
  return invalid_type(value, "internally tagged enum Edit");
}

Read<Piece> piece_from_value(const Json& value) {
  static constexpr std::array<std::string_view, 5> kKeys = {"take", "from", "to", "at", "fade"};
  Piece piece;
  auto read = read_fields(value, {"struct Piece", kKeys, all_of(5), 5},
                          [&piece](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(piece.take, read_text(member));
                              case 1:
                                return assign(piece.from, read_f64(member));
                              case 2:
                                return assign(piece.to, read_f64(member));
                              case 3:
                                return assign(piece.at, read_f64(member));
                              default:
                                return assign(piece.fade, read_f64(member));
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return piece;
}

Read<Breaths> breaths_from_value(const Json& value) {
  static constexpr std::array<std::string_view, 2> kKeys = {"v", "ranges"};
  Breaths breaths;
  auto read = read_fields(
      value, {"struct Breaths", kKeys, all_of(2), 2},
      [&breaths](std::size_t index, const Json& member) -> Read<void> {
        if (index == 0) return assign(breaths.v, read_u32(member));
        return assign(breaths.ranges, read_list<std::array<std::uint64_t, 2>>(member, read_range));
      });
  if (!read) return tl::unexpected(std::move(read.error()));
  return breaths;
}

Read<Tone> tone_from_value(const Json& value) {
  static constexpr std::array<std::string_view, 3> kKeys = {"v", "ref", "gains"};
  Tone tone;
  auto read = read_fields(value, {"struct Tone", kKeys, all_of(3), 3},
                          [&tone](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(tone.v, read_u32(member));
                              case 1:
                                return assign(tone.ref, read_text(member));
                              default:
                                return assign(tone.gains, read_f64_list(member));
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return tone;
}

Read<Qc> qc_from_value(const Json& value) {
  static constexpr std::array<std::string_view, 6> kKeys = {"v",     "clipped", "clips",
                                                            "floor", "snr",     "plosives"};
  // "floor" and "snr" may be left out of the object form, never out of the array form.
  constexpr std::uint64_t kRequired = 0b100111;
  Qc qc;
  auto read = read_fields(value, {"struct Qc", kKeys, kRequired, 6},
                          [&qc](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign(qc.v, read_u32(member));
                              case 1:
                                return assign(qc.clipped, read_u32(member));
                              case 2:
                                return assign(qc.clips, read_f64_list(member));
                              case 3:
                                return assign_optional(qc.floor, member, read_f64);
                              case 4:
                                return assign_optional(qc.snr, member, read_f64);
                              default:
                                return assign(qc.plosives, read_f64_list(member));
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return qc;
}

Json edit_to_value(const Edit& edit) {
  Json value = Json::object();
  value["op"] = kOpTexts[static_cast<std::size_t>(edit.op)];
  const OpShape& shape = op_shape(edit.op);
  Edit copy = edit;
  for (std::size_t i = 0; i < shape.count; ++i) {
    value[std::string(shape.key_store[i])] = float_value(edit_field(copy, i));
  }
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
  value["floor"] = qc.floor ? float_value(*qc.floor) : Json(nullptr);
  value["snr"] = qc.snr ? float_value(*qc.snr) : Json(nullptr);
  value["plosives"] = float_list(qc.plosives);
  return value;
}

}  // namespace dubdesk
