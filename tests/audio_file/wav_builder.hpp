#pragma once
// Builds WAV file images byte by byte, including broken ones, for the reader's tests and
// the fuzzer's seeds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dubdesk::test {

using Bytes = std::vector<std::uint8_t>;

inline void put_u16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void put_u32(Bytes& out, std::uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

// The first `count` bytes, as a file cut short holds them.
inline Bytes first_bytes(Bytes bytes, std::size_t count) {
  bytes.resize(count);
  return bytes;
}

inline void put_tag(Bytes& out, const std::string& tag) { out.insert(out.end(), tag.begin(), tag.end()); }

struct Chunk {
  std::string id;
  Bytes body;
  std::optional<std::uint32_t> declared_size = {};  // a size field that lies about the body
  bool pad = true;                                  // the pad byte after an odd body
};

struct FmtFields {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 48000;
  std::uint16_t bits = 24;
  std::optional<std::uint32_t> byte_rate = {};    // default: rate x block align
  std::optional<std::uint16_t> block_align = {};  // default: channels x bits / 8
};

inline Bytes fmt_body(const FmtFields& f) {
  const std::uint16_t align = f.block_align.value_or(static_cast<std::uint16_t>(f.channels * f.bits / 8));
  Bytes body;
  put_u16(body, f.tag);
  put_u16(body, f.channels);
  put_u32(body, f.rate);
  put_u32(body, f.byte_rate.value_or(f.rate * align));
  put_u16(body, align);
  put_u16(body, f.bits);
  return body;
}

inline const Bytes kPcmSubFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline const Bytes kFloatSubFormat = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The extensible form: the plain fields with tag 0xFFFE, then extension size, valid bits,
// channel mask and sub-format; `size` cuts the body short (40 is complete).
inline Bytes extensible_body(FmtFields f, const Bytes& sub_format = kPcmSubFormat,
                             std::uint16_t extension_size = 22, std::size_t size = 40) {
  f.tag = 0xFFFE;
  Bytes body = fmt_body(f);
  put_u16(body, extension_size);
  put_u16(body, f.bits);
  put_u32(body, 4);  // front centre
  body.insert(body.end(), sub_format.begin(), sub_format.end());
  body.resize(size);
  return body;
}

inline Chunk fmt_chunk(const FmtFields& f = {}) { return {"fmt ", fmt_body(f)}; }
inline Chunk data_chunk(std::size_t bytes, std::uint8_t fill = 0) { return {"data", Bytes(bytes, fill)}; }

// RIFF/WAVE around the chunks; `riff_delta` is added to the true RIFF size field.
inline Bytes wav_image(const std::vector<Chunk>& chunks, std::int64_t riff_delta = 0) {
  Bytes out;
  put_tag(out, "RIFF");
  put_u32(out, 0);
  put_tag(out, "WAVE");
  for (const Chunk& chunk : chunks) {
    put_tag(out, chunk.id);
    put_u32(out, chunk.declared_size.value_or(static_cast<std::uint32_t>(chunk.body.size())));
    out.insert(out.end(), chunk.body.begin(), chunk.body.end());
    if (chunk.pad && chunk.body.size() % 2 == 1) out.push_back(0);
  }
  const auto riff = static_cast<std::uint32_t>(static_cast<std::int64_t>(out.size()) - 8 + riff_delta);
  out[4] = static_cast<std::uint8_t>(riff);
  out[5] = static_cast<std::uint8_t>(riff >> 8);
  out[6] = static_cast<std::uint8_t>(riff >> 16);
  out[7] = static_cast<std::uint8_t>(riff >> 24);
  return out;
}

}  // namespace dubdesk::test
