/*
 * Cuts a legacy workbook stream into records and reads typed values and strings out of them.
 * BiffRecords joins a record with the CONTINUE records behind it as a list of parts, and
 * BiffReader walks those parts as one sequence, with `part_` and `at_` as its position. CodePage
 * decodes the 8-bit strings of BIFF5, so its code page must be chosen before they are read. Parts
 * are views into the stream and the reader refers to the record's list, so both must outlive the
 * reader.
 */
#include "script/sheets/biff_records.hpp"

#include <bit>
#include <cstring>

#include <unicode/ucnv.h>

#include "core/utf8_text.hpp"
#include "script/text_decoding.hpp"

namespace dubdesk {
namespace {

constexpr std::uint16_t kContinue = 0x003C;

// Little-endian; the caller must make sure that two bytes are there.
std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The ICU name of a code page a legacy workbook names; none for an unknown number.
std::optional<std::string> converter_name(std::uint16_t number) {
  // 1251 gives "windows-1251" and 866 gives "ibm-866". A number inside the ranges may still have
  // no ICU converter, which shows only when it is opened.
  switch (number) {
    case 367:
      return "US-ASCII";
    case 10000:
    case 32768:
      return "macintosh";
    case 32769:
      return "windows-1252";
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
      return "windows-" + std::to_string(number);
    default:
      break;
  }
  if (number >= 1250 && number <= 1258) return "windows-" + std::to_string(number);
  if (number >= 437 && number <= 869) return "ibm-" + std::to_string(number);
  return std::nullopt;
}

// The caller owns the converter and must close it; null means ICU could not open that name.
UConverter* open_converter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.c_str(), &status);
  return U_SUCCESS(status) ? converter : nullptr;
}

}  // namespace

BiffRecords::BiffRecords(std::string_view stream, std::size_t offset)
    : stream_(stream), at_(offset) {}

// A record is a two-byte id, a two-byte length and the data: 3C 00 02 00 41 42 is id 0x3C with
// data "AB", and at_ moves on by 6. When a record is cut, at_ stays put, so later calls give none
// again.
std::optional<std::pair<std::uint16_t, std::string_view>> BiffRecords::take() {
  if (at_ >= stream_.size()) return std::nullopt;
  if (at_ + 4 > stream_.size()) {
    cut_ = true;
    return std::nullopt;
  }
  const std::uint16_t id = u16_at(stream_, at_);
  const std::size_t length = u16_at(stream_, at_ + 2);
  if (at_ + 4 + length > stream_.size()) {
    cut_ = true;
    return std::nullopt;
  }
  const std::string_view data = stream_.substr(at_ + 4, length);
  at_ += 4 + length;
  return std::pair{id, data};
}

// Looks at the next id before taking it, so a record that is not a CONTINUE is left for the
// following call. If a CONTINUE itself is cut, the record gathered so far is still returned and
// cut() turns true.
std::optional<BiffRecord> BiffRecords::next() {
  auto first = take();
  if (!first) return std::nullopt;
  BiffRecord record{first->first, {first->second}};
  while (at_ + 4 <= stream_.size() && u16_at(stream_, at_) == kContinue) {
    auto more = take();
    if (!more) break;
    record.parts.push_back(more->second);
  }
  return record;
}

CodePage::CodePage() { converter_ = open_converter("windows-1252"); }

CodePage::~CodePage() {
  if (converter_ != nullptr) ucnv_close(static_cast<UConverter*>(converter_));
}

void CodePage::choose(std::uint16_t number) {
  const auto name = converter_name(number);
  if (!name) return;
  // The new converter is opened before the old one is closed, so a failure keeps the code page in
  // use.
  if (UConverter* chosen = open_converter(*name)) {
    if (converter_ != nullptr) ucnv_close(static_cast<UConverter*>(converter_));
    converter_ = chosen;
  }
}

// Although const, this changes the converter's state, so one CodePage must not decode on two
// threads at once. Without a converter each byte becomes the code point of the same value.
std::string CodePage::decode(std::string_view bytes) const {
  std::string out;
  if (converter_ == nullptr) {
    for (const char byte : bytes) append_utf8(out, static_cast<std::uint8_t>(byte));
    return out;
  }
  auto* converter = static_cast<UConverter*>(converter_);
  // Each string starts from a clean state, so an unfinished multi-byte character of an earlier
  // string cannot affect it.
  ucnv_reset(converter);
  // Undecodable bytes become U+FFFD; no byte gives more than four bytes of UTF-8.
  out.resize(4 * bytes.size() + 4);
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t length = ucnv_toAlgorithmic(
      UCNV_UTF8, converter, out.data(), static_cast<std::int32_t>(out.size()), bytes.data(),
      static_cast<std::int32_t>(bytes.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

bool BiffReader::next_part() {
  if (part_ + 1 >= parts_.size()) return false;
  ++part_;
  at_ = 0;
  return true;
}

// Flag bytes at the start of CONTINUE parts are counted too, so this can exceed the number of
// characters left.
std::size_t BiffReader::remaining() const {
  if (failed_) return 0;
  std::size_t count = parts_[part_].size() - at_;
  for (std::size_t i = part_ + 1; i < parts_.size(); ++i) count += parts_[i].size();
  return count;
}

// Takes bytes across part borders as if the parts were joined, with no flag byte expected at a
// border; a null `out` skips them. The loop also passes over empty parts. The record needs at
// least one part, which BiffRecords::next supplies.
bool BiffReader::raw(std::size_t count, std::string* out) {
  if (failed_) return false;
  while (count > 0) {
    if (at_ == parts_[part_].size() && !next_part()) {
      failed_ = true;
      return false;
    }
    const std::size_t piece = std::min(count, parts_[part_].size() - at_);
    if (out != nullptr) out->append(parts_[part_].substr(at_, piece));
    at_ += piece;
    count -= piece;
  }
  return true;
}

bool BiffReader::u8(std::uint8_t& value) {
  std::string bytes;
  if (!raw(1, &bytes)) return false;
  value = static_cast<std::uint8_t>(bytes[0]);
  return true;
}

bool BiffReader::u16(std::uint16_t& value) {
  std::string bytes;
  if (!raw(2, &bytes)) return false;
  value = u16_at(bytes, 0);
  return true;
}

bool BiffReader::u32(std::uint32_t& value) {
  std::string bytes;
  if (!raw(4, &bytes)) return false;
  value = static_cast<std::uint32_t>(u16_at(bytes, 0)) |
          static_cast<std::uint32_t>(u16_at(bytes, 2)) << 16;
  return true;
}

bool BiffReader::f64(double& value) {
  std::string bytes;
  if (!raw(8, &bytes)) return false;
  std::uint64_t bits = 0;
  // Starts at the last byte because the value is little-endian; building the bits by shifts gives
  // the same result on any host byte order.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<std::uint8_t>(bytes[i]);
  value = std::bit_cast<double>(bits);
  return true;
}

bool BiffReader::skip(std::size_t count) { return raw(count, nullptr); }

// `keep` is compared with the UTF-16 gathered, two bytes a unit, so a `keep` of 8 holds four
// units. Further characters are still stepped over to leave the position at the end of the string.
bool BiffReader::characters(std::size_t count, bool wide, std::size_t keep, std::string& out) {
  std::string utf16;  // little-endian; one-byte characters are the first 256 code points
  while (count > 0) {
    if (failed_) return false;
    if (at_ == parts_[part_].size()) {
      // Characters cut by a CONTINUE go on with the flags of that record.
      std::uint8_t flags = 0;
      if (!next_part() || !u8(flags)) return failed_ = true, false;
      // The width can change in mid-string: one-byte characters may go on as two-byte ones in the
      // next part.
      wide = (flags & 0x01) != 0;
    }
    const std::string_view part = parts_[part_];
    const std::size_t size = wide ? 2 : 1;
    const std::size_t fit = std::min(count, (part.size() - at_) / size);
    if (fit == 0) return failed_ = true, false;  // half a wide character before the cut
    for (std::size_t i = 0; i < fit; ++i, at_ += size) {
      if (utf16.size() >= keep) continue;  // read on, keep no more
      utf16 += part[at_];
      utf16 += wide ? part[at_ + 1] : '\0';
    }
    count -= fit;
  }
  // Converted only once the pieces are joined, so a surrogate pair split between two parts still
  // forms one character.
  out += utf16_text(utf16, true);
  return true;
}

bool BiffReader::string(BiffVersion version, std::size_t length_bytes,
                        const CodePage& code_page, std::size_t keep, std::string& out) {
  out.clear();
  std::size_t length = 0;
  if (length_bytes == 1) {
    std::uint8_t count = 0;
    if (!u8(count)) return false;
    length = count;
  } else {
    std::uint16_t count = 0;
    if (!u16(count)) return false;
    length = count;
  }
  if (version == BiffVersion::Biff5) {
    std::string bytes;
    if (!raw(length, &bytes)) return false;
    out = code_page.decode(bytes.substr(0, keep));
    return true;
  }
  // In BIFF8 the sizes of the formatting runs and phonetic data stand before the characters and
  // the data itself after them. Both are skipped, four bytes a run, so that the next read starts
  // behind the string; three runs skip 12 bytes.
  std::uint8_t flags = 0;
  if (!u8(flags)) return false;
  std::uint16_t runs = 0;
  std::uint32_t phonetic_bytes = 0;
  if ((flags & 0x08) != 0 && !u16(runs)) return false;
  if ((flags & 0x04) != 0 && !u32(phonetic_bytes)) return false;
  if (!characters(length, (flags & 0x01) != 0, keep, out)) return false;
  return skip(4 * std::size_t{runs}) && skip(phonetic_bytes);
}

}  // namespace dubdesk
