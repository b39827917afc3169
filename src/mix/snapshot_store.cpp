/*
 * Reads and writes the file of stored mix versions. Reading goes from text to JSON, with its rule
 * for repeated keys, then to records through field tables, and last to the check of the format
 * version; writing builds the same keys by hand. A field added to a record therefore has to be
 * added to both its table and write_snapshots. Neither function takes the project's lock, which is
 * up to the caller.
 */
#include "mix/snapshot_store.hpp"

#include <array>
#include <span>
#include <utility>

#include "core/files.hpp"
#include "core/utf8.hpp"
#include "core/json/record_reader.hpp"

namespace dubdesk {
namespace {

Read<Snap> read_snap(const Json& value) {
  static constexpr std::array<Field<Snap>, 4> kFields = {{
      {"id", member<&Snap::id, read_text>},
      {"name", member<&Snap::name, read_text>},
      {"at", member<&Snap::at, read_text>},
      {"mix", member<&Snap::mix, read_mix>},
  }};
  return read_record<Snap>(value, "struct Snap", kFields, RecordForms::ObjectOnly);
}

// The list has its own lambda because read_list needs read_snap to read the elements.
Read<SnapStore> read_store(const Json& value) {
  static constexpr std::array<Field<SnapStore>, 3> kFields = {{
      {"v", member<&SnapStore::v, read_u32>},
      {"next", member<&SnapStore::next, read_u64>},
      {"list", [](SnapStore& store, const Json& v) { return assign(store.list, read_list<Snap>(v, read_snap)); }},
  }};
  return read_record<SnapStore>(value, "struct SnapStore", kFields, RecordForms::ObjectOnly);
}

// Every key of the store and its versions is unique; inside a version's mix the rules of
// mix.json hold (a role or clip given twice keeps the later one).
JsonReadOptions store_read_options() {
  JsonReadOptions options;
  // The callback outlives this function, so it owns a copy of the mix rules.
  options.refuse_duplicates = [mix = mix_read_options()](std::span<const std::string> path) {
    // A path inside a version runs "list", the element, "mix" and on. The first three steps are
    // cut off, so the mix rules see the path as if the mix were a document of its own.
    if (path.size() >= 3 && path[0] == "list" && path[2] == "mix") {
      return mix.refuse_duplicates(path.subspan(3));
    }
    return true;
  };
  return options;
}

}  // namespace

Result<SnapStore> read_snapshots(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kSnapshotsFile;
  auto value = read_json_file(file, store_read_options());
  if (!value) {
    AppError failure = std::move(value).error();
    // These two errors name the file by its full path; other failures pass unchanged.
    if (failure.code == ErrorCode::FileUnreadable || failure.code == ErrorCode::FileCorrupt) {
      failure.params["file"] = utf8_lossy(file.native());
    }
    return Unexpected(std::move(failure));
  }
  // No file yet means no versions, with `next` at 1, so the first save becomes "s1".
  if (!*value) return SnapStore{};
  auto store = read_store(**value);
  if (!store) {
    return Unexpected(error_new(ErrorCode::FileCorrupt)
                          .with_string("file", utf8_lossy(file.native()))
                          .with_detail(store.error()));
  }
  // Checked after the records are read, so a file of another version whose shape does not fit
  // these records is reported as corrupt instead.
  if (store->v != 1) {
    return Unexpected(error_new(ErrorCode::ProjectFileInvalid)
                          .with_string("file", std::string(kSnapshotsFile))
                          .with_detail("unknown version " + std::to_string(store->v)));
  }
  return std::move(*store);
}

// `next` is stored beside the list because it cannot be worked out from the versions left: once
// the newest is deleted, its number would be given again.
Status write_snapshots(const std::filesystem::path& file, const SnapStore& store) {
  Json list = Json::array();
  for (const Snap& snap : store.list) {
    Json value = Json::object();
    value["id"] = snap.id;
    value["name"] = snap.name;
    value["at"] = snap.at;
    value["mix"] = mix_to_value(snap.mix);
    list.push_back(std::move(value));
  }
  Json value = Json::object();
  value["v"] = store.v;
  value["next"] = store.next;
  value["list"] = std::move(list);
  return write_json_pretty(file, value);
}

}  // namespace dubdesk
