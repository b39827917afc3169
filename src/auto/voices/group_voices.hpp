#pragma once
// Voices for the draft lines: the lines' speaker embeddings clustered by average linkage, the
// clusters numbered by first appearance, and lines of uncertain voice flagged "low".
#include <cstdint>
#include <optional>
#include <vector>

#include "auto/lines/draft_line.hpp"
#include "auto/voices/line_embeddings.hpp"
#include "core/error.hpp"

namespace dubdesk {

// Rewrites each line's speaker (the diarization speaker on entry) to its voice 0, 1, 2 ...
// With speakers given, max(speakers, 1) voices remain (or one per embedded line when there
// are fewer); without, clusters closer than a cosine distance of 0.7 join. A line without an
// embedding takes the voice most lines of its diarization speaker got (else that of its
// nearest embedded line) and "low"; so does an embedded line closer than 0.1 to another
// voice's centre than to its own. No embedding at all changes nothing. Failure: "internal"
// with "an embedding per line" when the counts differ.
Status group_voices(std::vector<DraftLine>& lines, const LineEmbeddings& embeddings,
                    std::optional<std::uint32_t> speakers);

}  // namespace dubdesk
