/*
 * Looks through a takes folder or package without importing anything, and reports each take as a
 * JSON item with its length, its origin and any problem. Only the head of each WAV is read, and
 * its header class decides whether the item is usable, needs converting or has a problem. Along
 * with the report goes what a later import needs to find the same audio: the raw file names of a
 * folder, or the identity of the package file.
 */
#include "exchange/inspect_items.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>
#include <span>
#include <utility>

#include "core/ascii_case.hpp"
#include "core/files.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "exchange/wav_header_class.hpp"
#include "library/project_record.hpp"
#include "package/manifest_json.hpp"
#include "package/package_reader.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// One row of the report, filled from either source. A folder file has only a name, a length, the
// convert flag and a problem; the other fields keep their defaults.
struct Item {
  std::string name;
  std::optional<std::string> line;
  bool chosen = false;
  double seconds = 0;
  std::optional<std::uint8_t> rating;
  std::optional<std::string> note;
  std::optional<std::string> text_key;
  std::optional<Variant> variant;
  bool convert = false;
  bool duplicate = false;
  std::optional<AppError> problem;
};

// Writes every key for both sources, with null for an absent value, so a reader need not tell a
// missing key from an empty one.
Json item_value(const Item& item) {
  return Json{{"name", item.name},
              {"line", or_null(item.line)},
              {"chosen", item.chosen},
              {"seconds", item.seconds},
              {"rating", item.rating ? Json(*item.rating) : Json(nullptr)},
              {"note", or_null(item.note)},
              {"textKey", or_null(item.text_key)},
              {"variant", item.variant ? Json(kVariantTexts[static_cast<std::size_t>(*item.variant)])
                                       : Json(nullptr)},
              {"convert", item.convert},
              {"duplicate", item.duplicate},
              {"problem", item.problem ? serialize_app_error(*item.problem) : Json(nullptr)}};
}

// Only a view: the string must outlive it and stay unchanged.
std::span<const std::uint8_t> as_bytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// One read of at most 4096 bytes of a regular file, opened without following a link and
// without waiting (a FIFO put there since the listing answers at once); nothing otherwise.
std::string read_head(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  // The check is made on the open descriptor, not on the path, so it concerns the very file that
  // is read next.
  if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  std::string bytes(kHeadBytes, '\0');
  ssize_t got = 0;
  do {
    got = ::read(fd.get(), bytes.data(), bytes.size());
  } while (got < 0 && errno == EINTR);
  // Cut to what really arrived: a short file gives a short head, and a failed read gives an empty
  // one, which folder_item treats as unrecognised content.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

Item folder_item(std::string name, const std::string& head) {
  Item item;
  item.name = std::move(name);
  const WavHeaderLook look = classify_wav_header(as_bytes(head));
  switch (look.kind) {
    case WavHeaderClass::Studio:
      item.seconds = rounded_seconds(look.seconds);
      break;
    case WavHeaderClass::Other:
      item.seconds = rounded_seconds(look.seconds);
      item.convert = true;
      break;
    case WavHeaderClass::Unrecognised:
      // A header that was not recognised still counts as convertible when it begins with "RIFF"
      // and has the 12 bytes of a RIFF header; its length stays 0. A file of 8 bytes, or one
      // beginning otherwise, gets the problem instead.
      if (head.size() >= 12 && head.starts_with("RIFF")) {
        item.convert = true;
      } else {
        item.problem = error_new(ErrorCode::WavCorrupt).with_detail("not a WAV");
      }
      break;
  }
  return item;
}

// Gathers the capture values of the takes in the session, against which a package's takes are
// compared to spot those already here. A missing session or an entry of another shape adds
// nothing, so it cannot make a take a duplicate.
std::set<std::string> saved_captures(const std::optional<Json>& session) {
  std::set<std::string> captures;
  if (!session || !session->is_object()) return captures;
  const auto takes = session->find("takes");
  if (takes == session->end() || !takes->is_object()) return captures;
  for (const auto& [name, meta] : takes->items()) {
    if (!meta.is_object()) continue;
    const auto capture = meta.find("capture");
    if (capture != meta.end() && capture->is_string()) captures.insert(capture->get<std::string>());
  }
  return captures;
}

}  // namespace

// Rounds to the millisecond, so 2.34567 becomes 2.346.
double rounded_seconds(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// The two lists returned run in parallel: items[i] describes the file whose raw name is names[i].
// The raw name is kept because the text shown may have had bytes replaced and then would not open
// the file.
Result<FolderItems> inspect_folder(const fs::path& folder) {
  std::error_code failed;
  fs::directory_iterator entries(folder, failed);
  if (failed) {
    return Unexpected(error_new(ErrorCode::FileUnreadable)
                          .with_string("file", file_name_text(folder))
                          .with_detail(failed));
  }
  std::vector<std::pair<std::string, std::string>> found;  // text, raw name
  for (auto it = entries; it != fs::directory_iterator(); it.increment(failed)) {
    if (failed) break;
    std::string raw = it->path().filename().native();
    std::string text = utf8_lossy(raw);
    // The size test comes before the substr, whose offset would wrap around for a name under four
    // bytes. "Line.WAV" passes, while ".wav" is dropped as a hidden name.
    if (text.starts_with(".") || text.size() < 4 ||
        !equals_ignoring_ascii_case(std::string_view(text).substr(text.size() - 4), ".wav")) {
      continue;
    }
    // Regular files only: no folder, no link, and no FIFO, socket or device to block on.
    std::error_code unread;
    if (it->symlink_status(unread).type() != fs::file_type::regular || unread) continue;
    found.emplace_back(std::move(text), std::move(raw));
  }
  if (found.empty()) return Unexpected(error_new(ErrorCode::ExchangeNoWavs));
  // Both limits are applied before a single file is opened, so a folder that is too large costs no
  // more than its listing.
  if (found.size() > kMaxFolderWavs) {
    return Unexpected(error_new(ErrorCode::ExchangeTooMany).with_number("max", kMaxFolderWavs));
  }
  // Directory order is unspecified. Sorting by text, then by raw name where two names give the
  // same text, numbers the items the same way each time for the same files.
  std::sort(found.begin(), found.end());
  FolderItems out;
  for (auto& [text, raw] : found) {
    // The text goes into the report, but the raw name opens the file; it is moved away only
    // afterwards.
    out.items.push_back(item_value(folder_item(text, read_head(folder / raw))));
    out.names.push_back(std::move(raw));
  }
  return out;
}

// A take with an unsuitable header is reported with a problem and the others go on, whereas an
// error reading the archive, the project record or the session ends the inspection.
Result<PackageItems> inspect_package(const fs::path& path, const fs::path& project) {
  auto package = open_package(path);
  if (!package) return Unexpected(std::move(package).error());
  const Manifest& manifest = package->manifest;
  if (manifest.kind == PackageKind::Roles) return Unexpected(error_new(ErrorCode::ExchangeRolesPackage));
  auto record = read_project(project / "project.json");
  if (!record) return Unexpected(std::move(record).error());
  if (!*record) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "project.json"));
  }
  // A project without a uid never counts as the same. The result is only reported here;
  // stage_package_picks compares again and refuses a different project unless forced.
  const bool same = (*record)->uid && *(*record)->uid == manifest.source.uid;
  auto session = read_json_file(project / "session.json");
  if (!session) return Unexpected(std::move(session).error());
  const std::set<std::string> captures = saved_captures(*session);

  Json items = Json::array();
  for (const ManifestTake& take : manifest.takes) {
    const std::string member = "takes/" + take.file;
    auto head = read_member_head(*package, member, kHeadBytes);
    if (!head) return Unexpected(std::move(head).error());
    Item item;
    item.name = take.file;
    // A name that does not parse leaves the line null, so the item comes without a match.
    if (const auto parsed = parse_take_name(take.file)) item.line = std::string(parsed->line);
    item.chosen = take.chosen;
    item.rating = take.meta.rating;
    item.note = take.meta.note;
    item.text_key = take.meta.text_key;
    item.variant = take.meta.variant;
    // A take that carries no capture is never marked, as there is nothing to compare.
    item.duplicate = take.meta.capture && captures.contains(*take.meta.capture);
    const WavHeaderLook look =
        *head ? classify_wav_header(as_bytes(**head)) : WavHeaderLook{};
    if (look.kind == WavHeaderClass::Unrecognised) {
      item.problem = package_corrupt(member + " is missing or not a WAV");
    } else {
      item.seconds = rounded_seconds(look.seconds);
      // Unlike a folder file of this class, which is marked for conversion, a package's take gets
      // a problem, though its length is still given.
      if (look.kind == WavHeaderClass::Other) {
        item.problem = error_new(ErrorCode::WavCorrupt).with_detail("not a take the studio records");
      }
    }
    // Takes with a problem are listed too: a pick's item number is later used as an index into
    // manifest.takes, so leaving one out would shift those after it.
    items.push_back(item_value(item));
  }

  // Device, inode, size and modification time of the opened file are kept with the path.
  // stage_package_picks compares all four, so a package replaced or rewritten since is answered as
  // stale instead of being imported by item numbers that may no longer fit.
  const struct stat& status = package->file;
  Json value = manifest_to_value(manifest);
  Json inspection{{"kind", "package"},
                  {"name", file_name_text(path)},
                  {"same", same},
                  {"source", value["source"]},
                  {"author", or_null(manifest.author)},
                  {"roles", value["roles"]},
                  {"lines", value["lines"]},
                  {"items", std::move(items)},
                  {"roomTone", manifest.room_tone}};
  return PackageItems{std::move(inspection),
                      PackageSource{path, status.st_dev, status.st_ino,
                                    static_cast<std::uint64_t>(status.st_size), status.st_mtim}};
}

}  // namespace dubdesk
