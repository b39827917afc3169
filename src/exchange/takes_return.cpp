/*
 * Packs the recorded takes of a project that came from a roles package into a takes package. The
 * roles manifest is read once to suggest a file name and again after the dialog for the work
 * itself. Take files are grouped by line, then joined with the script's live lines, the session's
 * stars and metadata, and the roles manifest. The result is validated before the target is
 * created. The take files are copied when the package is finished, so they have to stay in place
 * until then.
 */
#include "exchange/takes_return.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/files.hpp"
#include "core/job/job.hpp"
#include "core/time_stamp.hpp"
#include "core/utf8_text.hpp"
#include "exchange/open_roles_package.hpp"
#include "exchange/package_dialog.hpp"
#include "package/manifest.hpp"
#include "package/package_file_name.hpp"
#include "package/package_reader.hpp"
#include "package/package_take_meta.hpp"
#include "package/package_writer.hpp"
#include "project/project_dir.hpp"
#include "session/project_bundle.hpp"
#include "session/session_document.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kDot = " \u00B7 ";

// A project without exchange.json did not come from a roles package, which gets an error of its
// own, apart from a file that fails to read.
Result<Manifest> read_roles_manifest(const fs::path& folder) {
  auto manifest = read_manifest(folder / "exchange.json");
  if (!manifest) return Unexpected(std::move(manifest).error());
  if (!*manifest) return Unexpected(error_new(ErrorCode::ExchangeNotExchange));
  return std::move(**manifest);
}

// Comparison follows the member order, so the number decides before the name: take 2 sorts before
// take 10, which plain text order would reverse.
struct TakeFile {
  std::uint32_t number;
  std::string name;
  auto operator<=>(const TakeFile&) const = default;
};

// The take files of the "takes" folder by line: regular files only (no folder, no link,
// nothing else), named as takes.
std::map<std::string, std::vector<TakeFile>> list_takes(const fs::path& folder) {
  std::map<std::string, std::vector<TakeFile>> takes;
  std::error_code failed;
  fs::directory_iterator entries(folder, failed);
  // A missing or unreadable folder counts as having no takes, which exchange_return later reports
  // as "exchange.noTakes".
  if (failed) return takes;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(failed)) {
    if (failed) break;
    std::error_code unread;
    // The regular-file test follows links and would accept a link to a file, hence the separate
    // link test.
    if (!it->is_regular_file(unread) || it->is_symlink(unread) || unread) continue;
    std::string name = it->path().filename().string();
    const auto parsed = parse_take_name(name);
    if (!parsed) continue;
    takes[std::string(parsed->line)].push_back({parsed->number, std::move(name)});
  }
  return takes;
}

// Accepts 1 to 16 ASCII letters or digits. The ranges are spelled out so that the locale has no
// say.
bool is_role_id(const std::string& id) {
  return !id.empty() && id.size() <= 16 &&
         std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// Points into the given object, so the result holds only while that object lives unchanged. Null
// when the member is absent or no text.
const std::string* text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// Roles of the script the package did not carry whose names may travel: id to trimmed name.
std::map<std::string, std::string> addable_roles(const Json& script, const std::set<std::string>& sent) {
  std::map<std::string, std::string> roles;
  const auto all = script.is_object() ? script.find("roles") : script.end();
  if (!script.is_object() || all == script.end() || !all->is_array()) return roles;
  for (const Json& role : *all) {
    if (!role.is_object()) continue;
    const std::string* id = text_member(role, "id");
    const std::string* name = text_member(role, "name");
    if (id == nullptr || name == nullptr || !is_role_id(*id) || sent.contains(*id)) continue;
    std::string trimmed(trim_white_space(*name));
    // A role whose name fails this test is left out of the map, and collect then writes its lines
    // without a role.
    if (is_one_line_name(trimmed)) roles[*id] = std::move(trimmed);
  }
  return roles;
}

std::int64_t window_end(const Json& window, std::size_t index, std::int64_t otherwise) {
  if (!window.is_array() || window.size() <= index) return otherwise;
  const Json& end = window[index];
  // An unsigned value above INT64_MAX, such as 9223372036854775808, would not survive the
  // conversion, so it gives the fallback, as a fraction like 12.5 does.
  if (end.is_number_integer() && (end.is_number_unsigned() ? end.get<std::uint64_t>() <= INT64_MAX : true)) {
    return end.get<std::int64_t>();
  }
  return otherwise;
}

// The takes manifest's roles, lines and takes from the script, the session and the files.
void collect(Manifest& out, const Manifest& roles_manifest, const Json& script,
             const Session& session, std::map<std::string, std::vector<TakeFile>> files, bool all) {
  std::set<std::string> sent;
  for (const ManifestRole& role : roles_manifest.roles) sent.insert(role.id);
  const auto addable = addable_roles(script, sent);
  std::set<std::string> added;
  // Starts with the roles that were sent, whether or not they have takes; roles added later are
  // appended behind them.
  out.roles = roles_manifest.roles;
  const auto lines = script.is_object() ? script.find("lines") : script.end();
  if (!script.is_object() || lines == script.end() || !lines->is_array()) return;
  for (const Json& line : *lines) {
    if (!line.is_object()) continue;
    // A cut line is passed over together with its takes, even when their files are still in the
    // folder.
    if (const auto cut = line.find("cut"); cut != line.end() && !cut->is_null()) continue;
    const std::string* id_text = text_member(line, "id");
    const std::string id = id_text ? *id_text : "";
    std::optional<std::string> star;
    if (const auto state = session.lines.find(id); state != session.lines.end()) star = state->second.star;
    std::vector<TakeFile> group;
    if (auto found = files.find(id); found != files.end()) {
      group = std::move(found->second);
      // Taken out of the map, so a second line with the same id finds no files and no take is
      // listed twice.
      files.erase(found);
    }
    // A folder listing has no guaranteed order; sorting makes the manifest's order follow the take
    // numbers.
    std::sort(group.begin(), group.end());
    std::vector<ManifestTake> takes;
    for (TakeFile& file : group) {
      // Compared before the name is moved away below. With takes 1, 2 and 3 and the star on 2, all
      // three go along when everything is asked for, and otherwise just take 2; it is marked as
      // chosen in both cases.
      const bool chosen = star && *star == file.name;
      if (!all && !chosen) continue;
      const auto meta = session.takes.find(file.name);
      // A file the session knows nothing about still travels, with default metadata.
      takes.push_back({std::move(file.name), chosen,
                       meta != session.takes.end() ? package_take_meta(meta->second) : TakeMeta{}});
    }
    // Comes before the role is looked at, so a line without takes neither appears in the manifest
    // nor brings in a new role.
    if (takes.empty()) continue;

    std::optional<std::string> role;
    if (const std::string* role_id = text_member(line, "roleId")) {
      if (sent.contains(*role_id)) {
        role = *role_id;
      } else if (const auto addable_role = addable.find(*role_id); addable_role != addable.end()) {
        role = *role_id;
        // The insert succeeds only the first time, which gives an added role one entry however
        // many of its lines have takes. The last field is true here, where select_roles writes
        // false.
        if (added.insert(*role_id).second) out.roles.push_back({*role_id, addable_role->second, std::nullopt, true});
      }
    }
    // The key stored when the roles package was made, set beside the line's present text. A line
    // that package did not carry has none.
    std::optional<std::string> sent_key;
    for (const ManifestLine& sent_line : roles_manifest.lines) {
      if (sent_line.id == id) {
        sent_key = sent_line.sent;
        break;
      }
    }
    const std::string* text = text_member(line, "text");
    const auto window = line.find("window");
    const Json no_window;
    const Json& window_value = window != line.end() ? *window : no_window;
    // A missing window, or an end that is no usable integer, falls back by position: 0 for the
    // first and 1 for the second.
    out.lines.push_back({id, role, sent_key, text ? *text : "",
                         std::array<std::int64_t, 2>{window_end(window_value, 0, 0),
                                                     window_end(window_value, 1, 1)}});
    // Appended line by line, so takes follow script order and, within a line, their numbers. The
    // packing loop and its progress use the same order.
    for (ManifestTake& take : takes) out.takes.push_back(std::move(take));
  }
}

}  // namespace

Result<Json> exchange_return(AppHandle& app, Studio& studio, const std::string& id,
                             const ReturnOptions& options, std::string title) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto first = read_roles_manifest(*folder);
  if (!first) return Unexpected(std::move(first).error());
  const std::string author(trim_white_space(options.author));
  std::string name = std::string(trim_white_space(first->source.title)) + std::string(kDot) +
                     join_role_names(first->roles);
  // An empty author adds nothing, so the suggested name does not end in a separator. Whether the
  // author is acceptable is decided after the dialog.
  if (!author.empty()) name += std::string(kDot) + author;
  auto target = save_package_dialog(app.dialogs, std::move(title), package_file_name(name));
  if (!target) return Unexpected(std::move(target).error());
  if (!*target) return Json(nullptr);

  // Everything is read afresh, as the project may have changed while the dialog was open; the
  // first manifest served only the file name.
  folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto roles_manifest = read_roles_manifest(*folder);
  if (!roles_manifest) return Unexpected(std::move(roles_manifest).error());
  if (auto valid = validate_manifest(*roles_manifest); !valid) return Unexpected(std::move(valid).error());
  if (!is_one_line_name(author)) return Unexpected(error_new(ErrorCode::ExchangeAuthor).with_number("max", 60));
  auto bundle = load_project_bundle(*folder);
  if (!bundle) return Unexpected(std::move(bundle).error());
  auto session = session_from_value(bundle->session);
  if (!session) return Unexpected(error_from_json(session.error()));

  Manifest manifest;
  manifest.format = 1;
  manifest.kind = PackageKind::Takes;
  manifest.created = utc_timestamp();
  // Copied from the roles manifest, so the package names the project the roles came from and not
  // the one opened here.
  manifest.source = roles_manifest->source;
  manifest.author = author;
  manifest.all = options.all;
  collect(manifest, *roles_manifest, bundle->script, *session, list_takes(*folder / "takes"), options.all);
  // Reached when there are no take files, when they belong to cut or unknown lines, or when
  // starred takes alone were asked for and none is there. It also keeps the divisor of the
  // progress above 0.
  if (manifest.takes.empty()) return Unexpected(error_new(ErrorCode::ExchangeNoTakes));
  manifest.room_tone = is_existing_file(*folder / "room-tone.wav");
  if (auto valid = validate_manifest(manifest); !valid) return Unexpected(std::move(valid).error());

  const JobCounter uncancelled;  // packing cannot be cancelled
  Job job(app.emitter, id, "export", uncancelled.join());
  auto writer = create_package(**target);
  if (!writer) return Unexpected(std::move(writer).error());
  if (auto added = add_manifest_member(*writer, manifest); !added) return Unexpected(std::move(added).error());
  const double count = static_cast<double>(manifest.takes.size());
  // The callbacks run later, inside finish_package, so they copy the index and the count and
  // borrow the job, which is declared before the writer. Four takes send 0, 0.25, 0.5 and 0.75,
  // then the final 1.
  for (std::size_t i = 0; i < manifest.takes.size(); ++i) {
    const std::string& file = manifest.takes[i].file;
    // The copy happens when the package is finished: each take's event comes just before it.
    auto added = add_file_member(*writer, "takes/" + file, *folder / "takes" / file,
                                 [&job, i, count] { job.send("pack", static_cast<double>(i) / count); });
    if (!added) return Unexpected(std::move(added).error());
  }
  if (manifest.room_tone) {
    if (auto added = add_file_member(*writer, "room-tone.wav", *folder / "room-tone.wav"); !added) {
      return Unexpected(std::move(added).error());
    }
  }
  if (auto finished = finish_package(*writer); !finished) return Unexpected(std::move(finished).error());
  job.send("pack", 1.0);
  return Json{{"file", file_name_text(**target)},
              {"takes", manifest.takes.size()},
              {"lines", manifest.lines.size()}};
}

}  // namespace dubdesk
