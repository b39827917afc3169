#pragma once
// An imported take checked, measured and written to the takes folder, waiting for the
// commit that names it. Its audio is on disk, so many staged takes cost no memory.
#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

// Owns its staged file: one let go before the commit moved it removes the file.
class StagedTake {
 public:
  StagedTake(TakeMeta meta, std::filesystem::path staged, std::string line, double seconds,
             bool chosen);
  StagedTake(StagedTake&& other) noexcept;
  StagedTake& operator=(StagedTake&& other) noexcept;
  StagedTake(const StagedTake&) = delete;
  StagedTake& operator=(const StagedTake&) = delete;
  ~StagedTake();

  TakeMeta meta;  // final: rate, digest and qc filled in
  std::string line;
  double seconds = 0;  // rounded to the millisecond
  bool chosen = false;

  const std::filesystem::path& staged() const { return staged_; }
  // The staged file was moved into place: it is no longer this one's to remove.
  void committed() { staged_.clear(); }

 private:
  std::filesystem::path staged_;
};

// The WAV bytes staged as a take of the line, nothing written before every check passed:
// "take.tooBig" past 128 MiB; the WAV reader's error; the metadata check's (with rate,
// digest and qc in place); "take.notSaved" ("detail") when the file cannot be written.
Result<StagedTake> stage_take(const std::filesystem::path& takes, const std::string& line, TakeMeta meta,
                              std::string bytes, bool chosen);

}  // namespace dubdesk
