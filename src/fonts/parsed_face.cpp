/*
 * Opens one face of a font through FreeType and derives names, metrics and style from its tables.
 * parse_face and open_face_file both end in open_held, which fills a Held that the ParsedFace then
 * owns. The query functions reach the FreeType face through ft() and fall back to an empty text,
 * false or a default where a table or name is absent. Bytes from raw tables are read only after a
 * length check, because the offsets and sizes come from the file. cap_ratio changes the face's
 * current character map and glyph, so one ParsedFace must not be used by two threads at once.
 */
#include "fonts/parsed_face.hpp"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "core/utf8.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {

// Each face owns its FreeType library object, so faces on different worker threads never
// share one (FreeType's library objects are not thread-safe).
struct ParsedFace::Held {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string bytes;  // the memory a face parsed from bytes reads
  // The face is closed before its library, since FT_Done_FreeType would discard it as well. The
  // members are destroyed after this body, so bytes still exists while the face is being closed.
  ~Held() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

// The constructor, moves and destructor are defined here because unique_ptr needs the complete
// Held to delete it, and the header only declares that type.
ParsedFace::ParsedFace(std::unique_ptr<Held> held) : held_(std::move(held)) {}
ParsedFace::ParsedFace(ParsedFace&&) noexcept = default;
ParsedFace& ParsedFace::operator=(ParsedFace&&) noexcept = default;
ParsedFace::~ParsedFace() = default;

namespace {

std::string freetype_failure(FT_Error code) {
  const char* text = FT_Error_String(code);
  // FreeType can be built without its error texts; the pointer is then null and the code number
  // stands in.
  return text != nullptr ? std::string(text) : "FreeType error " + std::to_string(code);
}

// The signatures of TrueType, OpenType and their collections.
bool is_sfnt_signature(std::string_view head) {
  if (head.size() < 4) return false;
  const std::string_view tag = head.substr(0, 4);
  // The first tag starts with a zero byte, so its length is given explicitly; read as a plain C
  // string it would be empty.
  return tag == std::string_view("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" ||
         tag == "ttcf" || tag == "typ1";
}

// A null path means that the face is read from held->bytes. FreeType does not copy that memory, so
// the string has to live as long as the face; it sits in the heap-allocated Held, whose address
// stays the same when a ParsedFace is moved. On every early return the Held goes out of scope and
// frees what was opened.
tl::expected<ParsedFace, std::string> open_held(std::unique_ptr<ParsedFace::Held> held,
                                                const std::filesystem::path* path, long index) {
  if (FT_Error code = FT_Init_FreeType(&held->library); code != 0) {
    // Null tells the destructor that there is nothing to release.
    held->library = nullptr;
    return tl::unexpected(freetype_failure(code));
  }
  FT_Error code = 0;
  if (path != nullptr) {
    code = FT_New_Face(held->library, path->c_str(), index, &held->face);
  } else {
    code = FT_New_Memory_Face(held->library,
                              reinterpret_cast<const FT_Byte*>(held->bytes.data()),
                              static_cast<FT_Long>(held->bytes.size()), index, &held->face);
  }
  if (code != 0) {
    held->face = nullptr;
    return tl::unexpected(freetype_failure(code));
  }
  // FreeType also opens formats without sfnt tables, such as Type 1, and the table readers below
  // need those tables.
  if (!FT_IS_SFNT(held->face)) return tl::unexpected(std::string("not a TrueType or OpenType font"));
  return ParsedFace(std::move(held));
}

FT_Face ft(const ParsedFace& face) { return face.held().face; }

// A table's raw bytes; empty when the face has none.
std::string raw_table(const ParsedFace& face, FT_ULong tag) {
  FT_ULong length = 0;
  // With a null buffer the call only reports the table's length; the second call fills the bytes.
  if (FT_Load_Sfnt_Table(ft(face), tag, 0, nullptr, &length) != 0 || length == 0) return {};
  std::string bytes(length, '\0');
  if (FT_Load_Sfnt_Table(ft(face), tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0) {
    return {};
  }
  return bytes;
}

// Reads a big-endian number: the bytes 0x01 and 0x90 give 400. The caller must make sure that at +
// 1 lies inside the data.
std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                    static_cast<std::uint8_t>(bytes[at + 1]));
}

// The OS/2 fields the store uses, read from the table's own bytes so that a table of any
// version and length tells what it holds.
struct Os2Fields {
  std::uint16_t version = 0;
  std::size_t length = 0;
  // Each optional stays empty when the table is too short or too old to hold the field, so a
  // stored zero can be told from a missing value.
  std::optional<std::uint16_t> weight;
  std::optional<std::uint16_t> selection;
  std::optional<std::int16_t> x_height;
  std::optional<std::int16_t> cap_height;
};

std::optional<Os2Fields> os2_fields(const ParsedFace& face) {
  const std::string table = raw_table(face, TTAG_OS2);
  if (table.size() < 2) return std::nullopt;
  Os2Fields fields;
  fields.version = u16_at(table, 0);
  fields.length = table.size();
  // Each size is the offset just past the field: the weight fills bytes 4 and 5, so 6 bytes are
  // enough. The two heights also need version 2, so a version 2 table of 88 bytes gives an
  // x-height but no cap height.
  if (table.size() >= 6) fields.weight = u16_at(table, 4);
  if (table.size() >= 64) fields.selection = u16_at(table, 62);
  if (fields.version >= 2 && table.size() >= 88) {
    fields.x_height = static_cast<std::int16_t>(u16_at(table, 86));
  }
  if (fields.version >= 2 && table.size() >= 90) {
    fields.cap_height = static_cast<std::int16_t>(u16_at(table, 88));
  }
  return fields;
}

// The table belongs to the face, so the pointer must not outlive it; it is null when the face has
// no such table.
const TT_Postscript* post_table(const ParsedFace& face) {
  return static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft(face), FT_SFNT_POST));
}

// Name records are UTF-16 (big-endian) on the Unicode and Windows platforms; the text of any
// other platform, or UTF-16 that is ill-formed, does not decode.
std::optional<std::string> decode_name(const FT_SfntName& record) {
  const bool utf16 = record.platform_id == TT_PLATFORM_APPLE_UNICODE ||
                     (record.platform_id == TT_PLATFORM_MICROSOFT &&
                      (record.encoding_id == TT_MS_ID_SYMBOL_CS ||
                       record.encoding_id == TT_MS_ID_UNICODE_CS ||
                       record.encoding_id == TT_MS_ID_UCS_4));
  if (!utf16 || record.string_len % 2 != 0) return std::nullopt;
  std::string text;
  for (FT_UInt i = 0; i < record.string_len; i += 2) {
    char32_t unit = static_cast<char32_t>((record.string[i] << 8) | record.string[i + 1]);
    // A low surrogate with no high one before it is ill-formed, and the whole name is refused.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 >= record.string_len) return std::nullopt;
      const char32_t low = static_cast<char32_t>((record.string[i + 2] << 8) | record.string[i + 3]);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200, which is 0x1F600.
      // The extra step below skips the second half.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    append_utf8(text, unit);
  }
  return text;
}

struct NameText {
  FT_UShort platform_id;
  FT_UShort language_id;
  std::string text;
};

// The decodable records of one name id, in table order.
std::vector<NameText> decoded_names(const ParsedFace& face, std::uint16_t name_id) {
  std::vector<NameText> found;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(ft(face));
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName record{};
    // Records that cannot be read or do not decode are passed over, so the callers' fallbacks
    // choose among usable texts only.
    if (FT_Get_Sfnt_Name(ft(face), i, &record) != 0 || record.name_id != name_id) continue;
    if (auto text = decode_name(record)) {
      found.push_back({record.platform_id, record.language_id, std::move(*text)});
    }
  }
  return found;
}

// The top of the "H" glyph's outline through a Unicode character map, when it is 1 or more.
std::optional<double> capital_h_top(const ParsedFace& face) {
  FT_Face f = ft(face);
  for (FT_Int i = 0; i < f->num_charmaps; ++i) {
    FT_CharMap map = f->charmaps[i];
    const bool unicode =
        map->platform_id == TT_PLATFORM_APPLE_UNICODE ||
        (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_UNICODE_CS) ||
        (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_UCS_4 &&
         (FT_Get_CMap_Format(map) == 12 || FT_Get_CMap_Format(map) == 13));
    // FT_Get_Char_Index uses the current character map, so the map has to be set first. This
    // changes the face even though it is passed as const.
    if (!unicode || FT_Set_Charmap(f, map) != 0) continue;
    // 72 is the code of "H", and glyph 0 means that the map lacks it, so the next map is tried.
    // Once a glyph is found, a failure ends the search.
    const FT_UInt glyph = FT_Get_Char_Index(f, 72);
    if (glyph == 0) continue;
    // Unscaled loading keeps the outline in font units, the same units as units_per_EM, so
    // cap_ratio can divide one by the other.
    if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
      return std::nullopt;
    }
    FT_BBox box{};
    FT_Outline_Get_CBox(&f->glyph->outline, &box);
    if (f->glyph->outline.n_points == 0 || box.yMax < 1) return std::nullopt;
    return static_cast<double>(box.yMax);
  }
  return std::nullopt;
}

}  // namespace

tl::expected<ParsedFace, std::string> parse_face(std::string bytes, long index) {
  // The check comes before FreeType sees the data, so compressed web fonts, whose signatures are
  // not in the list, are refused here.
  if (!is_sfnt_signature(bytes)) {
    return tl::unexpected(std::string("not a TrueType or OpenType font"));
  }
  auto held = std::make_unique<ParsedFace::Held>();
  held->bytes = std::move(bytes);
  return open_held(std::move(held), nullptr, index);
}

tl::expected<ParsedFace, std::string> open_face_file(const std::filesystem::path& path,
                                                     long index) {
  return open_held(std::make_unique<ParsedFace::Held>(), &path, index);
}

std::string face_name(const ParsedFace& face, std::uint16_t name_id) {
  const std::vector<NameText> names = decoded_names(face, name_id);
  for (const NameText& name : names) {
    // Both languages rank equally, so the earlier record in the table wins.
    if (name.language_id == 1033 || name.language_id == 0) return name.text;
  }
  return names.empty() ? std::string() : names.front().text;
}

std::string database_family_name(const ParsedFace& face) {
  std::vector<NameText> names = decoded_names(face, 16);
  // Name id 1 is tried only when no record of id 16 decodes. A face whose id 16 exists only in
  // German therefore gives the German name, even when id 1 has an English one.
  if (names.empty()) names = decoded_names(face, 1);
  for (const NameText& name : names) {
    if (name.platform_id == TT_PLATFORM_MICROSOFT && name.language_id == 1033) return name.text;
  }
  return names.empty() ? std::string() : names.front().text;
}

std::string postscript_name(const ParsedFace& face) {
  const char* name = FT_Get_Postscript_Name(ft(face));
  // The text is copied out of FreeType's memory, and utf8_lossy comes between because the bytes
  // need not be valid UTF-8.
  return name != nullptr ? utf8_lossy(name) : std::string();
}

double cap_ratio(const ParsedFace& face) {
  const FT_UShort declared = ft(face)->units_per_EM;
  // A face that declares no em size is divided by 1 instead of zero; the limits at the end keep
  // the result usable.
  const double em = declared == 0 ? 1.0 : declared;
  const std::optional<double> top = capital_h_top(face);
  const std::optional<Os2Fields> os2 = os2_fields(face);
  double ratio = 0.7;
  // The declared cap height comes first, then the measured "H", then an estimate from the
  // x-height. A cap height of 1456 on an em of 2048 gives about 0.711; an x-height of 500 on 1000
  // gives 0.5 * 1.4 = 0.7.
  if (os2 && os2->cap_height && *os2->cap_height >= 1) {
    ratio = *os2->cap_height / em;
  } else if (top) {
    ratio = *top / em;
  } else if (os2 && os2->x_height && *os2->x_height >= 1) {
    ratio = *os2->x_height / em * 1.4;
  }
  if (!std::isfinite(ratio)) return 0.7;
  return ratio < 0.3 ? 0.3 : ratio > 1.0 ? 1.0 : ratio;
}

bool has_weight_axis(const ParsedFace& face) {
  const std::string fvar = raw_table(face, TTAG_fvar);
  // The fvar header takes 16 bytes and holds the offset of the axis records at 4, their count at 8
  // and the size of one record at 10.
  if (fvar.size() < 16) return false;
  const std::size_t axes = u16_at(fvar, 4);
  const std::size_t count = u16_at(fvar, 8);
  const std::size_t size = u16_at(fvar, 10);
  // The size must cover at least the four-byte tag. With an offset of 16 and a size of 20, the
  // second record's tag is read at 36; a record past the end of the table stops the search.
  for (std::size_t i = 0; i < count && size >= 4; ++i) {
    const std::size_t at = axes + i * size;
    if (at + 4 > fvar.size()) break;
    if (std::string_view(fvar).substr(at, 4) == "wght") return true;
  }
  return false;
}

bool is_fixed_pitch(const ParsedFace& face) {
  const TT_Postscript* post = post_table(face);
  return post != nullptr && post->isFixedPitch != 0;
}

FaceStyle face_style(const ParsedFace& face) {
  if (const std::optional<Os2Fields> os2 = os2_fields(face); os2 && os2->selection) {
    // Bit 0 marks italic and is tested first, so a face with both bits set is Italic. Bit 9 means
    // oblique only from version 4 on. When neither applies, the post table's italic angle decides.
    if ((*os2->selection & 1u) != 0) return FaceStyle::Italic;
    if ((*os2->selection & (1u << 9)) != 0 && os2->version > 3) return FaceStyle::Oblique;
  }
  const TT_Postscript* post = post_table(face);
  if (post != nullptr && post->italicAngle != 0) return FaceStyle::Italic;
  return FaceStyle::Normal;
}

std::uint16_t weight_class(const ParsedFace& face) {
  const std::optional<Os2Fields> os2 = os2_fields(face);
  // The stored number is returned unchanged; a weight such as 950 falls outside the ranges that
  // installed_family gives to pick_face.
  return os2 && os2->weight ? *os2->weight : 400;
}

long face_count(const ParsedFace& face) { return ft(face)->num_faces; }

}  // namespace dubdesk
