#pragma once
// Take metadata as JSON text: the strict reader of one whole text (an upload's "x-meta", a
// spool record's member) and the pretty and compact writers.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/json/writer.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

// One TakeMeta, optionally surrounded by blanks. Besides the value reader's failures, a
// key given twice in any object of the record is refused ("duplicate field `k`") and an
// array longer than its record allows gives "trailing characters". Every failure carries a
// position: a syntax fault where it was noticed, a fault of a member's value at the end of
// the record.
JsonResult<TakeMeta> take_meta_from_json(std::string_view text);

// The record's text; in the pretty layout `level` is the nesting level it starts at. Fails
// only on a text member that is not valid UTF-8 (a record read from JSON has none).
JsonResult<std::string> take_meta_text(const TakeMeta& meta, JsonLayout layout, std::size_t level = 0);

}  // namespace dubdesk
