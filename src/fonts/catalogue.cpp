/*
 * Reads the built-in font catalogue and works out which files each family needs. A row's weights
 * are reduced to a regular and perhaps a bold one, and these, crossed with the subsets, give the
 * file names. The test for a complete download and the lookup of a single file both use that list,
 * so changing the weight choice or the subsets also changes which existing folders count as
 * downloaded. Ids are looked up in the catalogue before a family's file is read or its folder
 * removed.
 */
#include "fonts/catalogue.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <system_error>

#include "core/files.hpp"
#include "core/json/reader.hpp"
#include "fonts/font_name.hpp"
#include "fonts/parsed_face.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

// The order matters: the first subset gives a family's first file, the one `downloaded_family`
// parses for the cap ratio. `is_font_cdn_url` names the subsets itself, so a new one has to be
// added there too.
constexpr std::array<std::string_view, 2> kSubsets = {"latin", "cyrillic"};
// No file the CDN answers is larger than a download may be.
constexpr std::uintmax_t kCatalogueFileMaxBytes = 8388608;

bool is_licence(std::string_view licence) {
  return !licence.empty() && licence.size() <= 32 &&
         std::all_of(licence.begin(), licence.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-';
         });
}

// Accepts full hundreds from 100 to 900 in strictly rising order, which also rules out duplicates.
// One weight must lie in 300..500, so that a regular can be chosen; an empty list therefore fails,
// and so does 700, 900.
bool are_catalogue_weights(const std::vector<std::uint16_t>& weights) {
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] < 100 || weights[i] > 900 || weights[i] % 100 != 0) return false;
    if (i > 0 && weights[i] <= weights[i - 1]) return false;
  }
  return std::any_of(weights.begin(), weights.end(),
                     [](std::uint16_t w) { return w >= 300 && w <= 500; });
}

std::optional<Entry> catalogue_row(const Json& row) {
  static constexpr std::array<std::string_view, 6> kKeys = {"id",      "name", "category",
                                                            "weights", "mono", "licence"};
  // Equal size and the presence of each key together mean exactly these keys, so a row with an
  // extra or misspelt key is refused.
  if (!row.is_object() || row.size() != kKeys.size()) return std::nullopt;
  for (std::string_view key : kKeys) {
    if (!row.contains(key)) return std::nullopt;
  }
  if (!row["id"].is_string() || !row["name"].is_string() || !row["category"].is_string() ||
      !row["weights"].is_array() || !row["mono"].is_boolean() || !row["licence"].is_string()) {
    return std::nullopt;
  }
  Entry entry;
  entry.id = row["id"].get<std::string>();
  entry.name = row["name"].get<std::string>();
  entry.category = row["category"].get<std::string>();
  for (const Json& weight : row["weights"]) {
    // The range is tested on 64 bits before the value is narrowed to 16, where 65936 would wrap
    // round to 400.
    if (!weight.is_number_unsigned() || weight.get<std::uint64_t>() > 900) return std::nullopt;
    entry.weights.push_back(weight.get<std::uint16_t>());
  }
  entry.mono = row["mono"].get<bool>();
  entry.licence = row["licence"].get<std::string>();
  return entry;
}

// The weight in low..high closest to the target, ties going to the heavier.
std::optional<std::uint16_t> closest_weight(const std::vector<std::uint16_t>& weights,
                                            int target, int low, int high) {
  // With 300 and 500 and a target of 400 both distances are 100, and the 500 replaces the 300. The
  // result is none when no weight lies in the range.
  std::optional<std::uint16_t> best;
  for (std::uint16_t weight : weights) {
    if (weight < low || weight > high) continue;
    const int distance = std::abs(weight - target);
    if (!best || distance < std::abs(*best - target) ||
        (distance == std::abs(*best - target) && weight > *best)) {
      best = weight;
    }
  }
  return best;
}

}  // namespace

// It is all or nothing: a single bad row gives an empty catalogue, not a shorter one.
std::vector<Entry> parse_catalogue(std::string_view text) {
  auto parsed = json_parse(text);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<Entry> rows;
  std::set<std::string> seen;
  for (const Json& value : *parsed) {
    std::optional<Entry> row = catalogue_row(value);
    // `insert` reports false in `second` for an id seen before, so duplicate ids are refused as
    // well.
    if (!row || !is_family_id(row->id) || !seen.insert(row->id).second) return {};
    const std::optional<std::string> name = clean_font_name(row->name);
    // The name must already be in its cleaned form; it is refused here, not corrected.
    if (!name || *name != row->name) return {};
    static constexpr std::array<std::string_view, 4> kCategories = {"sans", "serif", "mono",
                                                                    "display"};
    if (std::find(kCategories.begin(), kCategories.end(), row->category) == kCategories.end()) {
      return {};
    }
    if (!are_catalogue_weights(row->weights) || catalogue_weights(row->weights).empty() ||
        !is_licence(row->licence)) {
      return {};
    }
    rows.push_back(std::move(*row));
  }
  return rows;
}

const std::vector<Entry>& font_catalogue() {
  // The vector lives until the program ends and does not change, so the row pointers that
  // `catalogue_family` hands out from it stay valid.
  static const std::vector<Entry> catalogue = parse_catalogue(catalogue_text());
  return catalogue;
}

bool is_family_id(std::string_view id) {
  return !id.empty() && id.size() <= 48 && id.front() != '-' &&
         std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
         });
}

std::vector<std::uint16_t> catalogue_weights(const std::vector<std::uint16_t>& weights) {
  // For 300, 500, 700 and 900 the regular is 500 by the tie rule and the bold is 700, as 900 lies
  // outside its range. For 300 and 400 the result is 400 alone.
  const std::optional<std::uint16_t> regular = closest_weight(weights, 400, 300, 500);
  if (!regular) return {};
  std::vector<std::uint16_t> chosen = {*regular};
  const std::optional<std::uint16_t> bold = closest_weight(weights, 600, 550, 800);
  if (bold && *bold != *regular) chosen.push_back(*bold);
  return chosen;
}

std::vector<DownloadedFace> family_files(const Entry& row) {
  std::vector<DownloadedFace> files;
  // Weights 400 and 700 give latin-400.ttf, cyrillic-400.ttf, latin-700.ttf and cyrillic-700.ttf,
  // in this order.
  for (std::uint16_t weight : catalogue_weights(row.weights)) {
    for (std::string_view subset : kSubsets) {
      files.push_back({weight, std::string(subset),
                       std::string(subset) + "-" + std::to_string(weight) + ".ttf"});
    }
  }
  return files;
}

fs::path catalogue_folder(const Store& store, std::string_view id) {
  return store.folder / "catalogue" / std::string(id);
}

fs::path working_folder(const Store& store, std::string_view id) {
  // A family id holds no ".", so this name cannot be the same as any family's own folder.
  return store.folder / "catalogue" / ("." + std::string(id) + ".part");
}

Result<const Entry*> catalogue_family(const std::vector<Entry>& catalogue, std::string_view id) {
  for (const Entry& row : catalogue) {
    // The pointer leads into the given vector, so it is valid only as long as that vector lives
    // unchanged.
    if (row.id == id) return &row;
  }
  return Unexpected(error_invalid("not a family of the font library"));
}

Result<const Entry*> catalogue_family(std::string_view id) {
  return catalogue_family(font_catalogue(), id);
}

std::optional<DownloadedFamily> downloaded_family(const Store& store, const Entry& row) {
  const fs::path folder = catalogue_folder(store, row.id);
  DownloadedFamily family;
  family.faces = family_files(row);
  for (std::size_t i = 0; i < family.faces.size(); ++i) {
    const fs::path file = folder / family.faces[i].file;
    // Only the first file, the regular weight's Latin subset, is read and parsed, and its cap
    // ratio stands for the whole family. The others only have to exist, which keeps the check
    // cheap when many families are listed.
    if (i > 0) {
      if (!is_existing_file(file)) return std::nullopt;
      continue;
    }
    // The limit's error goes no further: a file that is too big, unreadable or unparsable just
    // means the family is not downloaded.
    auto content = read_existing_file(
        file, ReadLimit{kCatalogueFileMaxBytes, error_new(ErrorCode::FontInvalid)});
    if (!content) return std::nullopt;
    auto face = parse_face(std::move(*content), 0);
    if (!face) return std::nullopt;
    family.cap = cap_ratio(*face);
  }
  return family;
}

bool is_font_cdn_url(std::string_view cdn_base, std::string_view url) {
  // `substr` shortens its count to what is there, so a url shorter than the base compares unequal
  // and does not throw.
  if (url.substr(0, cdn_base.size()) != cdn_base) return false;
  // The id must follow at once, so any separator has to be part of `cdn_base`. A rest of
  // "inter@latest/latin-400-normal.ttf" splits into the id "inter", the stem "latin-400", the
  // subset "latin" and the weight "400".
  const std::string_view rest = url.substr(cdn_base.size());
  constexpr std::string_view kLatest = "@latest/";
  constexpr std::string_view kEnd = "-normal.ttf";
  const std::size_t at = rest.find(kLatest);
  if (at == std::string_view::npos || !is_family_id(rest.substr(0, at))) return false;
  const std::string_view file = rest.substr(at + kLatest.size());
  if (file.size() <= 10 || file.size() < kEnd.size() ||
      file.substr(file.size() - kEnd.size()) != kEnd) {
    return false;
  }
  const std::string_view stem = file.substr(0, file.size() - kEnd.size());
  const std::size_t dash = stem.rfind('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view subset = stem.substr(0, dash);
  const std::string_view weight = stem.substr(dash + 1);
  if (subset != "latin" && subset != "cyrillic") return false;
  // Exactly three digits are required before the conversion, so `std::stoi` cannot throw. The
  // range test then refuses values such as "000" and "450".
  if (weight.size() != 3 || !std::all_of(weight.begin(), weight.end(),
                                         [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int value = std::stoi(std::string(weight));
  return value >= 100 && value <= 900 && value % 100 == 0;
}

Result<std::string> catalogue_file(const Store& store, std::string_view id, std::string_view file) {
  auto row = catalogue_family(id);
  if (!row) return Unexpected(std::move(row.error()));
  const std::vector<DownloadedFace> files = family_files(**row);
  // The name must equal one of the family's own file names before it becomes part of a path, so no
  // other text is joined to the folder.
  const bool known = std::any_of(files.begin(), files.end(),
                                 [file](const DownloadedFace& face) { return face.file == file; });
  if (!known) return Unexpected(error_invalid("not a file of this library family"));
  return read_existing_file(catalogue_folder(store, id) / std::string(file));
}

Status forget_font(const Store& store, std::string_view id) {
  auto row = catalogue_family(id);
  if (!row) return Unexpected(std::move(row.error()));
  std::error_code failure;
  // A folder that does not exist counts as forgotten. The working folder is left alone.
  fs::remove_all(catalogue_folder(store, id), failure);
  if (failure && failure != std::errc::no_such_file_or_directory) {
    return Unexpected(error_io(failure));
  }
  return {};
}

Json downloaded_family_to_value(const DownloadedFamily& family) {
  Json faces = Json::array();
  for (const DownloadedFace& face : family.faces) {
    Json value = Json::object();
    value["weight"] = face.weight;
    value["subset"] = face.subset;
    value["file"] = face.file;
    faces.push_back(std::move(value));
  }
  Json value = Json::object();
  value["cap"] = family.cap;
  value["faces"] = std::move(faces);
  return value;
}

Json catalogue_family_to_value(const Entry& row, const std::optional<DownloadedFamily>& downloaded) {
  Json value = Json::object();
  value["id"] = row.id;
  value["name"] = row.name;
  value["category"] = row.category;
  value["weights"] = row.weights;
  value["mono"] = row.mono;
  value["licence"] = row.licence;
  // Null marks a family that is not downloaded.
  value["downloaded"] = downloaded ? downloaded_family_to_value(*downloaded) : Json(nullptr);
  return value;
}

}  // namespace dubdesk
