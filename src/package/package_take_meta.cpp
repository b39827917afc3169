/*
 * Copies a take's metadata and clears eleven optional fields, so whatever is not reset here
 * travels in the package.
 */
#include "package/package_take_meta.hpp"

namespace dubdesk {

TakeMeta package_take_meta(const TakeMeta& meta) {
  TakeMeta out = meta;
  out.kind.reset();
  out.recipe.reset();
  out.parts.reset();
  out.source.reset();
  out.edits.reset();
  out.digest.reset();
  out.breaths.reset();
  out.tone.reset();
  out.qc.reset();
  out.author.reset();
  out.batch.reset();
  return out;
}

}  // namespace dubdesk
