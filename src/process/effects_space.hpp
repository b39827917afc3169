#pragma once
// Character effects and a generated room, each one render after the voice chain; both
// pass the input on untouched, running nothing, when their parameters are neutral.
#include <filesystem>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "ffmpeg/filter_forms.hpp"
#include "process/voice_recipe.hpp"

namespace dubdesk {

struct ProcessContext;

// The effects chain of the recipe; empty when no effect is on.
std::string effects_filter(const Recipe& recipe);

struct SpaceGraph {
  std::string graph;   // the filter graph of the convolution and the mix
  double tail = 0;     // the seconds of padding the room adds
};

// The room's filter graph; none when "space" is 0.
std::optional<SpaceGraph> space_graph(const Recipe& recipe,
                                      const FilterForms& forms = kCurrentFilterForms);

// The file to continue from: the output after a render, the input when no effect is on.
Result<std::filesystem::path> render_effects(const ProcessContext& context,
                                             const std::filesystem::path& input,
                                             const std::filesystem::path& output);

// The file to continue from and the seconds the room added at its end.
Result<std::pair<std::filesystem::path, double>> render_space(
    const ProcessContext& context, const std::filesystem::path& input,
    const std::filesystem::path& output);

}  // namespace dubdesk
