#pragma once
// What exchange_import is asked to import, as the command layer decodes it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/command/arg_decode.hpp"

namespace dubdesk {

// An inspected item (its index in the inspection's items) and the line it becomes a take of.
struct Pick {
  std::uint64_t item = 0;
  std::string line;
};

struct ImportOptions {
  std::vector<Pick> picks;  // in the order they are worked
  bool force = false;       // a package of another project too
  bool room_tone = false;   // "roomTone": adopt the package's room tone
};

// "picks" required, "force" and "roomTone" booleans when present; no other key, and a
// pick holds exactly "item" and "line".
Decoded<ImportOptions> import_options_from_value(const Json& value);

template <>
struct ArgDecoder<ImportOptions> {
  static constexpr std::string_view kType = "TakesImportOptions";
  static Decoded<ImportOptions> decode(const Json& value) { return import_options_from_value(value); }
};

}  // namespace dubdesk
