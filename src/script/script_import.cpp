/*
 * Picks a reader by file extension and turns a script file's bytes into a finished preview.
 * import_script drives the flow: the extension is looked up in kFormats, text formats are decoded,
 * read_rows calls the reader and finish_grid cleans its rows. The same table also feeds the
 * extension list and the label shown in the refusal. A new extension therefore needs an entry
 * there, and a case in read_rows if its reader is new.
 */
#include "script/script_grid.hpp"

#include <array>
#include <cctype>

#include "core/ascii_case.hpp"
#include "script/documents/read_docx.hpp"
#include "script/documents/read_fdx.hpp"
#include "script/sheets/read_delimited.hpp"
#include "script/sheets/read_spreadsheet.hpp"
#include "script/subtitle_readers.hpp"
#include "script/text_decoding.hpp"
#include "script/timed_lines.hpp"

namespace dubdesk {
namespace {

enum class Reader { SrtVtt, Ass, Delimited, TimedLines, Fdx, Spreadsheet, Docx };

// `extension` is matched against lower-cased text, so it must be written in lower case; `label` is
// what the preview reports, which lets "xls" and "ods" both show as "xlsx".
struct Format {
  std::string_view extension;
  std::string_view label;
  Reader reader;
};

// In the order the open dialog and the format refusal list them.
constexpr std::array<Format, 13> kFormats{{
    {"srt", "srt", Reader::SrtVtt},
    {"vtt", "vtt", Reader::SrtVtt},
    {"ass", "ass", Reader::Ass},
    {"ssa", "ass", Reader::Ass},
    {"csv", "csv", Reader::Delimited},
    {"tsv", "csv", Reader::Delimited},
    {"txt", "txt", Reader::TimedLines},
    {"xlsx", "xlsx", Reader::Spreadsheet},
    {"xlsm", "xlsx", Reader::Spreadsheet},
    {"xls", "xlsx", Reader::Spreadsheet},
    {"ods", "xlsx", Reader::Spreadsheet},
    {"docx", "docx", Reader::Docx},
    {"fdx", "fdx", Reader::Fdx},
}};

// The text after the last "." of the final path component, ASCII lower-cased; none for a
// component without a dot, with a leading dot only, or "..".
std::optional<std::string> extension_of(std::string_view name) {
  // Cutting at the last slash first keeps a dot in a folder name from counting: "v1.2/Scene.SRT"
  // gives "srt" and "v1.2/Scene" gives none.
  const std::size_t slash = name.rfind('/');
  const std::string_view component =
      slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = component.rfind('.');
  if (component == ".." || dot == std::string_view::npos || dot == 0) return std::nullopt;
  return ascii_lower(component.substr(dot + 1));
}

AppError format_error() {
  return error_new(ErrorCode::ScriptImportFormat).with_string("formats", script_formats_label());
}

// The pointer refers to an entry of the constant table, so it stays valid for the whole run; null
// stands for a missing or unlisted extension.
const Format* format_of(std::string_view name) {
  const auto extension = extension_of(name);
  if (!extension) return nullptr;
  for (const auto& format : kFormats) {
    if (format.extension == *extension) return &format;
  }
  return nullptr;
}

// Must agree with the cases of read_rows that take `bytes`: import_script skips decoding for these
// readers, so one that wanted `text` would get an empty string.
bool reads_bytes(Reader reader) {
  return reader == Reader::Spreadsheet || reader == Reader::Docx;
}

// `cleaned` is passed only to the two subtitle readers; for the others it keeps its zeros.
Result<ScriptRows> read_rows(const Format& format, std::string_view bytes,
                             const std::string& text, CleanedCounts& cleaned) {
  switch (format.reader) {
    case Reader::SrtVtt:
      return read_srt_vtt(text,
                          format.extension == "vtt" ? SubtitleSyntax::WebVtt : SubtitleSyntax::Srt,
                          cleaned);
    case Reader::Ass:
      return read_ass(text, cleaned);
    case Reader::TimedLines:
      return read_timed_lines(text);
    case Reader::Fdx:
      return read_fdx(text);
    case Reader::Docx:
      return read_docx(bytes);
    case Reader::Delimited:
      // "tsv" fixes the separator to a tab, while "csv" passes none.
      return read_delimited(text, format.extension == "tsv" ? std::optional<char>('\t')
                                                            : std::nullopt);
    case Reader::Spreadsheet:
      return read_spreadsheet(bytes);
  }
  // Reached only by a value outside the cases above; leaving out a default lets the compiler warn
  // when a new Reader has no case.
  return Unexpected(error_internal("no reader for the format"));
}

}  // namespace

std::vector<std::string> script_extensions() {
  std::vector<std::string> extensions;
  for (const auto& format : kFormats) extensions.emplace_back(format.extension);
  return extensions;
}

std::string script_formats_label() {
  std::vector<std::string> shown = script_extensions();
  for (auto& text : shown) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return join_comma(shown);
}

Json script_preview_json(const ScriptPreview& preview) {
  Json rows = Json::array();
  for (const auto& row : preview.rows) rows.push_back(row);
  Json json = Json::object();
  json["name"] = preview.name;
  json["format"] = preview.format;
  json["encoding"] = preview.encoding ? Json(*preview.encoding) : Json(nullptr);
  json["rows"] = std::move(rows);
  json["cleaned"] = Json{{"tags", preview.cleaned.tags},
                         {"drawings", preview.cleaned.drawings},
                         {"comments", preview.cleaned.comments}};
  return json;
}

Result<ScriptPreview> import_script(std::string_view name, std::string_view bytes,
                                    EncodingChoice encoding) {
  const Format* format = format_of(name);
  if (format == nullptr) {
    return Unexpected(format_error());
  }
  ScriptPreview preview;
  preview.name = std::string(name);
  preview.format = std::string(format->label);
  std::string text;
  if (!reads_bytes(format->reader)) {
    // Only automatic detection refuses UTF-32; a forced encoding goes straight to the decoder.
    if (encoding == EncodingChoice::Automatic && is_utf32_text(bytes)) {
      return Unexpected(error_new(ErrorCode::ScriptImportEncoding).with_string("encoding", "UTF-32"));
    }
    DecodedText decoded = decode_script_text(bytes, encoding);
    text = std::move(decoded.text);
    preview.encoding = std::move(decoded.label);
  }
  // The counts are taken while reading, so they also cover markup from rows that finish_grid drops
  // afterwards.
  auto rows = read_rows(*format, bytes, text, preview.cleaned);
  if (!rows) return Unexpected(std::move(rows.error()));
  auto grid = finish_grid(std::move(*rows));
  if (!grid) return Unexpected(std::move(grid.error()));
  preview.rows = std::move(*grid);
  return preview;
}

}  // namespace dubdesk
