/*
 * Builds small TrueType fonts in memory, with a function for each table that appends big-endian
 * fields to a Bytes buffer. font_tables gathers the finished tables by tag, and test_font_bytes
 * writes the table directory, with checksums and offsets, followed by the padded bodies.
 * woff_wrapped starts from that finished byte string and copies its tables into another container.
 * The tables repeat facts about each other, such as the two glyphs in maxp, hhea, loca and hmtx or
 * the top of "H" in head and glyf, so a change to one usually needs a change to the others.
 */
#include "support/test_fonts.hpp"

#include <algorithm>
#include <map>

#include "core/utf8_text.hpp"

namespace dubdesk::testing {
namespace {

// A big-endian writer. u16 takes 32 bits but writes only the low 16, so a larger value wraps
// without notice: 0x12345 comes out as 23 45.
struct Bytes {
  std::string data;
  void u8(std::uint8_t v) { data += static_cast<char>(v); }
  void u16(std::uint32_t v) {
    u8(static_cast<std::uint8_t>(v >> 8));
    u8(static_cast<std::uint8_t>(v));
  }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  // Four bytes are read whatever the text holds, so `t` must have at least four characters.
  void tag(const char* t) { data.append(t, 4); }
  void zeros(std::size_t n) { data.append(n, '\0'); }
};

std::string utf16_be(const std::string& text) {
  Bytes out;
  // The loop has no step of its own; next_char moves `pos` past the character it returns.
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    // Code points from 0x10000 up need a surrogate pair. For U+1F600 the remainder is 0xF600,
    // which gives 0xD83D and then 0xDE00.
    if (c >= 0x10000) {
      out.u16(0xD800 + ((c - 0x10000) >> 10));
      out.u16(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out.u16(c);
    }
  }
  return out.data;
}

std::string head_table(const TestFont& font) {
  Bytes t;
  t.u32(0x00010000);
  t.u32(0x00010000);
  t.u32(0);
  t.u32(0x5F0F3CF5);
  t.u16(0x000B);
  t.u16(font.units_per_em);
  t.zeros(16);  // created, modified
  t.u16(0);
  t.u16(0);
  t.u16(600);
  // The fallback of 700 must match the one in font_tables, so that the bounding box here agrees
  // with the outline in glyf.
  t.u16(static_cast<std::uint16_t>(font.h_top.value_or(700)));
  t.u16(0);  // macStyle
  t.u16(8);
  t.u16(2);
  t.u16(0);  // short offsets in loca
  t.u16(0);
  return t.data;
}

std::string hhea_table() {
  Bytes t;
  t.u32(0x00010000);
  t.u16(800);
  t.u16(static_cast<std::uint16_t>(-200));
  t.u16(0);
  t.u16(600);
  t.u16(0);
  t.u16(0);
  t.u16(600);
  t.u16(1);
  t.u16(0);
  t.u16(0);
  t.zeros(8);
  t.u16(0);
  t.u16(2);  // both glyphs have metrics
  return t.data;
}

std::string maxp_table() {
  Bytes t;
  t.u32(0x00010000);
  t.u16(2);  // glyphs: .notdef and "H"
  t.u16(4);
  t.u16(1);
  t.zeros(22);
  return t.data;
}

// Glyph 0 is empty; glyph 1 is a rectangle from the baseline to the "H" height.
std::string glyf_table(std::int16_t top) {
  Bytes t;
  t.u16(1);
  t.u16(50);
  t.u16(0);
  t.u16(550);
  t.u16(static_cast<std::uint16_t>(top));
  t.u16(3);  // last point of the contour
  t.u16(0);  // no instructions
  // Each flag marks a point on the curve and leaves the short and repeat bits clear, so every
  // delta below takes two full bytes.
  for (int i = 0; i < 4; ++i) t.u8(0x01);
  // Each delta counts from the previous point: x runs 50, 50, 550, 550 and y runs 0, top, top, 0.
  // That is the bounding box written above.
  for (int dx : {50, 0, 500, 0}) t.u16(static_cast<std::uint16_t>(dx));
  for (int dy : {0, int(top), 0, -int(top)}) t.u16(static_cast<std::uint16_t>(dy));
  return t.data;
}

// Short offsets are stored halved, so `glyph_bytes` must be even. The 34-byte rectangle gives 0,
// 0, 17; the two equal offsets at the start are what make glyph 0 empty.
std::string loca_table(std::size_t glyph_bytes) {
  Bytes t;
  t.u16(0);
  t.u16(0);
  t.u16(static_cast<std::uint32_t>(glyph_bytes / 2));
  return t.data;
}

std::string hmtx_table() {
  Bytes t;
  for (int i = 0; i < 2; ++i) {
    t.u16(600);
    t.u16(50);
  }
  return t.data;
}

std::string cmap_table(bool maps_h) {
  Bytes sub;
  // A format 4 map must close with a segment for 0xFFFF, so that one is present even when "H" is
  // not mapped.
  const std::uint16_t segments = maps_h ? 2 : 1;
  sub.u16(4);
  // 16 fixed bytes, counting the padding word between the end and start codes, plus four 16-bit
  // values a segment: 32 bytes with "H", 24 without.
  sub.u16(16 + 8 * segments);
  sub.u16(0);
  sub.u16(segments * 2);
  sub.u16(maps_h ? 4 : 2);
  sub.u16(maps_h ? 1 : 0);
  sub.u16(0);
  if (maps_h) sub.u16('H');
  sub.u16(0xFFFF);
  sub.u16(0);
  if (maps_h) sub.u16('H');
  sub.u16(0xFFFF);
  // The delta is added modulo 65536. 'H' is 72, so 1 - 72 is stored as 65465, and 72 + 65465 wraps
  // to glyph 1. The closing segment's delta of 1 takes 0xFFFF to glyph 0 in the same way.
  if (maps_h) sub.u16(static_cast<std::uint16_t>(1 - 'H'));
  sub.u16(1);
  for (int i = 0; i < segments; ++i) sub.u16(0);
  Bytes t;
  t.u16(0);
  t.u16(1);
  t.u16(3);
  t.u16(1);
  t.u32(12);
  return t.data + sub.data;
}

// Records keep the caller's order and duplicates stay. Text offsets count from the start of the
// string storage, which follows the 6-byte header and the 12-byte records: with four names it
// begins at byte 54.
std::string name_table(const std::vector<TestName>& names) {
  Bytes records;
  std::string strings;
  for (const TestName& name : names) {
    const std::string text = utf16_be(name.text);
    records.u16(name.platform);
    records.u16(name.encoding);
    records.u16(name.language);
    records.u16(name.name_id);
    records.u16(static_cast<std::uint32_t>(text.size()));
    records.u16(static_cast<std::uint32_t>(strings.size()));
    strings += text;
  }
  Bytes t;
  t.u16(0);
  t.u16(static_cast<std::uint32_t>(names.size()));
  t.u16(static_cast<std::uint32_t>(6 + 12 * names.size()));
  return t.data + records.data + strings;
}

std::string post_table(const TestFont& font) {
  Bytes t;
  t.u32(0x00030000);
  t.u32(static_cast<std::uint32_t>(font.italic_angle));
  t.u16(static_cast<std::uint16_t>(-100));
  t.u16(50);
  t.u32(font.fixed_pitch ? 1 : 0);
  t.zeros(16);
  return t.data;
}

// The version decides the length: 78 bytes for 0, 86 for 1, 96 for 2 to 4 and 100 from 5 on.
std::string os2_table(const TestOs2& os2) {
  Bytes t;
  t.u16(os2.version);
  t.u16(500);
  t.u16(os2.weight);
  t.u16(5);
  t.zeros(2 + 20 + 2 + 10 + 16 + 4);  // fsType .. achVendID
  t.u16(os2.selection);
  t.u16(32);
  t.u16(0xFFFF);
  t.u16(800);
  t.u16(static_cast<std::uint16_t>(-200));
  t.u16(0);
  t.u16(800);
  t.u16(200);  // 78 bytes: version 0 ends here
  if (os2.version >= 1) t.zeros(8);
  if (os2.version >= 2) {
    t.u16(static_cast<std::uint16_t>(os2.x_height));
    t.u16(static_cast<std::uint16_t>(os2.cap_height));
    t.u16(0);
    t.u16(32);
    t.u16(1);
  }
  if (os2.version >= 5) t.zeros(4);
  // The version field keeps its value, so a case can claim version 4 and still end early. A length
  // beyond the natural one pads with zeros.
  if (os2.length) t.data.resize(*os2.length);
  return t.data;
}

std::string fvar_table() {
  Bytes t;
  t.u16(1);
  t.u16(0);
  t.u16(16);
  t.u16(2);
  t.u16(1);
  t.u16(20);
  t.u16(0);
  t.u16(8);
  t.tag("wght");
  // Axis limits are 16.16 fixed point, so 100 is written as 0x00640000. The order is minimum,
  // default, maximum.
  t.u32(100 << 16);
  t.u32(400 << 16);
  t.u32(900 << 16);
  t.u16(0);
  t.u16(256);
  return t.data;
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow. A short last word is filled
// with zeros in a copy: the bytes 01 00 00 00 02 give 0x03000000.
std::uint32_t checksum(const std::string& table) {
  std::string padded = table;
  padded.resize((padded.size() + 3) / 4 * 4, '\0');
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < padded.size(); i += 4) {
    sum += (std::uint32_t(std::uint8_t(padded[i])) << 24) |
           (std::uint32_t(std::uint8_t(padded[i + 1])) << 16) |
           (std::uint32_t(std::uint8_t(padded[i + 2])) << 8) | std::uint8_t(padded[i + 3]);
  }
  return sum;
}

std::map<std::string, std::string> font_tables(const TestFont& font) {
  std::map<std::string, std::string> tables;  // std::map keeps the tags in byte order
  const std::string glyf = glyf_table(font.h_top.value_or(700));
  tables["head"] = head_table(font);
  tables["hhea"] = hhea_table();
  tables["maxp"] = maxp_table();
  tables["glyf"] = glyf;
  tables["loca"] = loca_table(glyf.size());
  tables["hmtx"] = hmtx_table();
  // Without `h_top` only the mapping goes; the glyph itself stays in glyf.
  tables["cmap"] = cmap_table(font.h_top.has_value());
  tables["name"] = name_table(font.names);
  tables["post"] = post_table(font);
  if (font.os2) tables["OS/2"] = os2_table(*font.os2);
  if (font.weight_axis) tables["fvar"] = fvar_table();
  return tables;
}

}  // namespace

TestFont named_test_font(const std::string& family, std::uint16_t weight,
                         const std::string& style) {
  TestFont font;
  std::string postscript = family + "-" + style;
  // The PostScript name loses its spaces: "Test Sans" with "Bold Italic" becomes
  // "TestSans-BoldItalic".
  postscript.erase(std::remove(postscript.begin(), postscript.end(), ' '), postscript.end());
  font.names = {{1, family}, {2, style}, {4, family + " " + style}, {6, postscript}};
  // A fresh TestFont already holds a TestOs2, so this dereference is valid.
  font.os2->weight = weight;
  return font;
}

std::string test_font_bytes(const TestFont& font) {
  const std::map<std::string, std::string> tables = font_tables(font);
  const auto count = static_cast<std::uint16_t>(tables.size());
  std::uint16_t power = 1;
  std::uint16_t log = 0;
  // Finds the largest power of two that is not above the table count. Ten tables give 8 and a log
  // of 3, so the search fields below become 128, 3 and 32.
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  Bytes out;
  out.u32(0x00010000);
  out.u16(count);
  out.u16(power * 16);
  out.u16(log);
  out.u16(count * 16 - power * 16);
  std::string body;
  std::size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, table] : tables) {
    out.tag(tag.c_str());
    out.u32(checksum(table));
    // The offset is taken before the table is appended. The length stays unpadded, while the
    // padding after each body keeps the next table on a four-byte boundary.
    out.u32(static_cast<std::uint32_t>(offset + body.size()));
    out.u32(static_cast<std::uint32_t>(table.size()));
    body += table;
    body.resize((body.size() + 3) / 4 * 4, '\0');
  }
  return out.data + body;
}

// `sfnt` must be a complete font such as test_font_bytes returns, because the count, offsets and
// lengths are read from it as they stand.
std::string woff_wrapped(const std::string& sfnt) {
  const auto read32 = [&sfnt](std::size_t at) {
    return (std::uint32_t(std::uint8_t(sfnt[at])) << 24) |
           (std::uint32_t(std::uint8_t(sfnt[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(sfnt[at + 2])) << 8) | std::uint8_t(sfnt[at + 3]);
  };
  const std::uint16_t count = static_cast<std::uint16_t>((std::uint8_t(sfnt[4]) << 8) | std::uint8_t(sfnt[5]));
  Bytes directory;
  std::string body;
  const std::size_t first = 44 + 20 * count;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t record = 12 + 16 * i;
    const std::uint32_t offset = read32(record + 8);
    const std::uint32_t length = read32(record + 12);
    directory.data.append(sfnt, record, 4);
    directory.u32(static_cast<std::uint32_t>(first + body.size()));
    // Equal stored and original lengths are how WOFF marks a table as uncompressed.
    directory.u32(length);
    directory.u32(length);
    directory.u32(read32(record + 4));
    body.append(sfnt, offset, length);
    body.resize((body.size() + 3) / 4 * 4, '\0');
  }
  Bytes header;
  header.tag("wOFF");
  header.u32(0x00010000);
  header.u32(static_cast<std::uint32_t>(first + body.size()));
  header.u16(count);
  header.u16(0);
  header.u32(static_cast<std::uint32_t>(sfnt.size()));
  header.u16(1);
  header.u16(0);
  header.zeros(20);
  return header.data + directory.data + body;
}

}  // namespace dubdesk::testing
