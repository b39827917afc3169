#pragma once
// Where a mix export writes: the chosen name with the format's extension, the hidden file
// the encode fills beside it, and the refusal of an output that would overwrite what the
// user did not choose or what the project itself reads.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

// The chosen path with its extension replaced by the format ("mix.wav" as "mix.mp3"); a
// name without one gets it appended.
std::filesystem::path mix_output_path(const std::filesystem::path& chosen, std::string_view format);

// ".<output's name>.<process id>.part.<format>" beside the output.
std::filesystem::path mix_part_path(const std::filesystem::path& output, std::string_view format);

// "delivery.ownFolder" for an output inside the project folder or at the plan's media (the
// picture an MP4 reads, which may lie outside); then "mix.targetExists" ("file": the
// output's name) when the output differs from the chosen file, whose replacement the
// dialog confirmed, and something is there. The folder's resolution errors of
// outside_project.
Status check_mix_output(const std::filesystem::path& chosen, const std::filesystem::path& output,
                        const std::filesystem::path& project, const std::filesystem::path& media);

}  // namespace dubdesk
