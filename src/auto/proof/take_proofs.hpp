#pragma once
// The stored proofs of a line's takes that still match the takes they were made from.
#include <map>
#include <string>
#include <string_view>

#include "auto/proof/proof_record.hpp"
#include "core/error.hpp"
#include "project/project_registry.hpp"

namespace dubdesk {

// Take name to proof, in byte order of the names: every proof in "proof" of a take of the
// line still in "takes" whose digest is the one "session.json" holds for the take (the
// SHA-1 of the file's bytes when it holds none). Stale, unreadable and corrupt proofs are
// left out silently. "request.invalid" "bad line id" after the project's own errors; the
// session's read errors; no "proof" folder answers an empty map without reading anything.
Result<std::map<std::string, Proof>> take_proofs_task(const ProjectRegistry& registry,
                                                      std::string_view id, std::string_view line);

}  // namespace dubdesk
