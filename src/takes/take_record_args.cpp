/*
 * Passes command arguments to the record readers and flattens a reader's structured error into
 * text, the only form of failure these decoders return.
 */
#include "takes/take_record_args.hpp"

#include <utility>

namespace dubdesk {

Decoded<Edit> ArgDecoder<Edit>::decode(const Json& value) {
  auto edit = edit_from_value(value);
  if (!edit) return tl::unexpected(json_error_text(edit.error()));
  return *edit;
}

Decoded<Piece> ArgDecoder<Piece>::decode(const Json& value) {
  auto piece = piece_from_value(value);
  if (!piece) return tl::unexpected(json_error_text(piece.error()));
  return std::move(*piece);
}

}  // namespace dubdesk
