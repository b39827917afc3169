#pragma once
// Tone matching: each take gets the band gains that make it sound like its role's
// reference take, fitted once per reference and kept as the take's "tone".
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

struct ProcessContext;

// Take file name -> its gains (14 values, or none when there is no reference or too little
// speech), an entry for every given take; empty at once when the recipe's "tone" is 0. A
// stored tone fitted against the current reference is reused; a changed one is fitted anew
// and one without a reference removed, in session.json and in `session` alike. Every take
// to analyse, references included, is analysed once, on one of `workers` threads.
Result<std::map<std::string, std::vector<double>>> match_tones(
    const ProcessContext& context, const std::filesystem::path& project, Json& session,
    const std::vector<std::string>& takes, std::size_t workers = 1);

}  // namespace dubdesk
