#pragma once
// One face of a font file as FreeType reads it, and the facts the font store takes from it:
// name-table texts, the cap-height ratio, the weight axis, pitch, style and weight class.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <tl/expected.hpp>

namespace dubdesk {

class ParsedFace {
 public:
  struct Held;
  explicit ParsedFace(std::unique_ptr<Held> held);
  ParsedFace(ParsedFace&&) noexcept;
  ParsedFace& operator=(ParsedFace&&) noexcept;
  ~ParsedFace();
  const Held& held() const { return *held_; }

 private:
  std::unique_ptr<Held> held_;
};

// A face of a TrueType or OpenType file (a collection's face by its index); the failure is a
// short description. WOFF and WOFF2 data is refused: only the plain font formats parse here.
tl::expected<ParsedFace, std::string> parse_face(std::string bytes, long index);
// The same from a file, which FreeType maps into memory instead of reading it whole.
tl::expected<ParsedFace, std::string> open_face_file(const std::filesystem::path& path,
                                                     long index);

enum class FaceStyle { Normal, Italic, Oblique };

// The text of the first record with this name id in language 1033 or 0 that decodes, else
// of the first record that decodes in any language, else empty.
std::string face_name(const ParsedFace& face, std::uint16_t name_id);
// The family name a font database records: the typographic family (name id 16), else the
// family (name id 1), in English (United States) when the face has it; empty when none.
std::string database_family_name(const ParsedFace& face);
std::string postscript_name(const ParsedFace& face);
// The capital height over the em, from 0.3 to 1.0 (0.7 when the face gives no clue).
double cap_ratio(const ParsedFace& face);
bool has_weight_axis(const ParsedFace& face);
// The post table's fixed-pitch flag; false without a post table.
bool is_fixed_pitch(const ParsedFace& face);
FaceStyle face_style(const ParsedFace& face);
// The OS/2 weight class; 400 without a usable OS/2 table.
std::uint16_t weight_class(const ParsedFace& face);
// How many faces the file holds (1 for a single font).
long face_count(const ParsedFace& face);

}  // namespace dubdesk
