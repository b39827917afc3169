/*
 * Collects a line's stored proofs that still belong to the current take files. It walks the proof
 * folder, derives each take name from the file name, and keeps a proof only if its digest equals
 * the expected one. The session is read once before the walk and consulted for each candidate;
 * hashing the take is the fallback.
 */
#include "auto/proof/take_proofs.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/digest.hpp"
#include "core/files.hpp"
#include "project/project_dir.hpp"
#include "takes/line_lookup.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// The digest the session holds for the take, else that of the take file's bytes; none when
// the file cannot be read.
std::optional<std::string> expected_digest(const Json& session, const fs::path& take,
                                           const std::string& name) {
  // Each level is checked for its type, so a session of another shape falls through to hashing the
  // file.
  if (session.is_object()) {
    const auto takes = session.find("takes");
    if (takes != session.end() && takes->is_object()) {
      const auto entry = takes->find(name);
      if (entry != takes->end() && entry->is_object()) {
        const auto digest = entry->find("digest");
        if (digest != entry->end() && digest->is_string()) return digest->get<std::string>();
      }
    }
  }
  auto bytes = read_existing_file(take);
  if (!bytes) return std::nullopt;
  return sha1_hex(*bytes);
}

}  // namespace

Result<std::map<std::string, Proof>> take_proofs_task(const ProjectRegistry& registry,
                                                      std::string_view id, std::string_view line) {
  auto project = project_dir(registry, id);
  if (!project) return Unexpected(std::move(project).error());
  if (!is_line_id(line)) return Unexpected(error_invalid("bad line id"));
  std::map<std::string, Proof> found;
  std::error_code ec;
  fs::directory_iterator entries(*project / "proof", ec);
  // Returning before the session is read means a project without proofs cannot fail on its session
  // file.
  if (ec) return found;
  auto session = read_json_file(*project / "session.json");
  if (!session) return Unexpected(std::move(session).error());
  // Without a session file this is null, and every expected digest comes from the take's bytes.
  const Json session_value = *session ? std::move(**session) : Json();
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) break;
    const fs::path& entry = entries->path();
    std::string take = proof_take_name(file_name_text(entry));
    const fs::path take_file = *project / "takes" / take;
    // The name and existence checks precede read_proof, so other lines' proofs are not opened.
    if (!is_take_of_line(take, line) || !is_existing_file(take_file)) continue;
    auto proof = read_proof(entry);
    if (!proof || !*proof) continue;
    const auto expected = expected_digest(session_value, take_file, take);
    // An unreadable take yields no expected digest, and its proof is left out.
    if (expected && (*proof)->digest == *expected) found.insert_or_assign(std::move(take), std::move(**proof));
  }
  return found;
}

}  // namespace dubdesk
