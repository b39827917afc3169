#pragma once
// A test library with the project "film-1" (lines L1 and L2, script revision 3), its
// journal root, and the calls of the journal commands through the in-process harness.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "journal/journal.hpp"
#include "support/invoke_harness.hpp"
#include "takes/take_store_fixture.hpp"

namespace dubdesk::journal_test {

using takes_test::kCapture;
using takes_test::kOtherCapture;
using takes_test::refused;

// The bytes of the samples as a raw body carries them.
inline std::string float_bytes(const std::vector<float>& samples) {
  std::string bytes(samples.size() * 4, '\0');
  if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// A block file as an append writes it: the position, then the samples.
inline void write_block(const std::filesystem::path& folder, std::uint32_t seq, std::uint64_t at,
                        const std::vector<float>& samples) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(at >> (8 * i)));
  bytes += float_bytes(samples);
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(write_file_atomic(folder / block_file_name(seq), bytes));
}

inline std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The 24-bit samples after a WAV's 44-byte header, sign-extended.
inline std::vector<std::int32_t> pcm24(const std::string& wav) {
  std::vector<std::int32_t> samples;
  for (std::size_t p = 44; p + 3 <= wav.size(); p += 3) {
    std::uint32_t v = 0;
    for (int i = 2; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(wav[p + i]);
    if (v & 0x800000U) v |= 0xFF000000U;
    samples.push_back(static_cast<std::int32_t>(v));
  }
  return samples;
}

// The minimal head of a capture of film-1's line L1 at 48 kHz.
inline Json head_of(std::string capture, std::uint32_t rate = 48000) {
  return Json{
      {"capture", std::move(capture)}, {"project", "film-1"}, {"line", "L1"}, {"rate", rate}};
}

// journal_append through the harness with the headers as given (a missing one left out).
inline Json append_raw_on(testing::InvokeHarness& harness, std::vector<Header> headers,
                          std::string body) {
  testing::ShellCall request;
  request.name = "journal_append";
  request.body = std::vector<std::uint8_t>(body.begin(), body.end());
  request.headers = std::move(headers);
  return testing::reply_json(harness.invoke(std::move(request)));
}

inline Json append_on(testing::InvokeHarness& harness, const std::string& capture,
                      std::uint64_t seq, std::uint64_t at, const std::vector<float>& samples) {
  return append_raw_on(
      harness,
      {{"x-capture", capture}, {"x-seq", std::to_string(seq)}, {"x-at", std::to_string(at)}},
      float_bytes(samples));
}

struct Journaled : takes_test::Project {
  Journaled() : journal(std::make_shared<Journal>(temp / "data" / "recovery" / "journal")) {
    harness.state().manage(studio);
    harness.state().manage(journal);
  }

  Json call(std::string name, Json args = Json::object()) {
    return testing::reply_json(harness.invoke(std::move(name), std::move(args)));
  }

  Json open(Json meta) { return call("journal_open", {{"meta", std::move(meta)}}); }

  Json append_raw(std::vector<Header> headers, std::string body) {
    return append_raw_on(harness, std::move(headers), std::move(body));
  }

  Json append(const std::string& capture, std::uint64_t seq, std::uint64_t at,
              const std::vector<float>& samples) {
    return append_on(harness, capture, seq, at, samples);
  }

  std::filesystem::path folder(std::string_view capture = kCapture) const {
    return journal->root_folder / capture;
  }

  std::shared_ptr<Journal> journal;
  testing::InvokeHarness harness;
};

inline const Json kOk = Json{{"ok", nullptr}};

}  // namespace dubdesk::journal_test
