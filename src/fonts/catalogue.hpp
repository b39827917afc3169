#pragma once
// The built-in catalogue of open-licence font families and the downloaded state of each: a
// family is downloaded exactly when its folder holds every file and the first one parses.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "fonts/store.hpp"

namespace dubdesk {

struct Entry {
  std::string id;
  std::string name;
  std::string category;
  std::vector<std::uint16_t> weights;
  bool mono = false;
  std::string licence;
};

struct DownloadedFace {
  std::uint16_t weight = 400;
  std::string subset;  // "latin" or "cyrillic"
  std::string file;
};

struct DownloadedFamily {
  double cap = 0.7;
  std::vector<DownloadedFace> faces;
};

// The catalogue's JSON text as the program carries it.
std::string_view catalogue_text();
// The rows of a catalogue text; empty when it does not parse or any row breaks a rule.
std::vector<Entry> parse_catalogue(std::string_view text);
// The built-in catalogue, parsed on first use and kept.
const std::vector<Entry>& font_catalogue();

// 1 to 48 characters of a-z, 0-9 and "-", not starting with "-".
bool is_family_id(std::string_view id);
// The regular weight (300..500, closest to 400, ties to the heavier) and, when there is
// another one, the bold (550..800, closest to 600, ties to the heavier).
std::vector<std::uint16_t> catalogue_weights(const std::vector<std::uint16_t>& weights);
// The family's files, for each downloaded weight the Latin then the Cyrillic subset.
std::vector<DownloadedFace> family_files(const Entry& row);

std::filesystem::path catalogue_folder(const Store& store, std::string_view id);
std::filesystem::path working_folder(const Store& store, std::string_view id);

// "request.invalid" "not a family of the font library" for an id outside the catalogue.
Result<const Entry*> catalogue_family(const std::vector<Entry>& catalogue, std::string_view id);
Result<const Entry*> catalogue_family(std::string_view id);

std::optional<DownloadedFamily> downloaded_family(const Store& store, const Entry& row);

// The url goes to the CDN base address and names a family's file in the form downloads use.
bool is_font_cdn_url(std::string_view cdn_base, std::string_view url);

Result<std::string> catalogue_file(const Store& store, std::string_view id, std::string_view file);
Status forget_font(const Store& store, std::string_view id);

Json downloaded_family_to_value(const DownloadedFamily& family);
Json catalogue_family_to_value(const Entry& row, const std::optional<DownloadedFamily>& downloaded);

}  // namespace dubdesk
