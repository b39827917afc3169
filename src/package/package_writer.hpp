#pragma once
// Writing an exchange package. The package grows under a temporary name
// (".dubdesk.<pid>.<n>.tmp") in the target's folder and one rename puts it at the target
// when it is complete, so a failure leaves neither a partial package nor the temporary
// file, and a file already at the target changes only by that rename. Members come in call
// order: bytes deflated, files stored, all with the writer's fixed date and mode.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/zip/zip_writer.hpp"
#include "package/manifest.hpp"

namespace dubdesk {

// One package being written, owned by one packing operation. Dropping it unfinished
// discards it (discard_package).
class PackageWriter {
 public:
  PackageWriter(PackageWriter&& other) noexcept;
  PackageWriter& operator=(PackageWriter&&) = delete;
  ~PackageWriter();

  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  PackageWriter(ZipWriter archive, std::filesystem::path temp, std::filesystem::path target);
  friend Result<PackageWriter> create_package(const std::filesystem::path& target);
  friend Status add_bytes_member(PackageWriter& writer, std::string_view name, std::string bytes);
  friend Status add_file_member(PackageWriter& writer, std::string_view name,
                                const std::filesystem::path& source, ZipMemberHook on_open);
  friend Status finish_package(PackageWriter& writer);
  friend void discard_package(PackageWriter& writer);

  std::optional<ZipWriter> archive_;  // none once finished
  std::filesystem::path temp_;
  std::filesystem::path target_;
};

// "file.writeFailed" ("file": the path) for a target without a folder; "folder.unwritable"
// ("folder", "detail") when the temporary file cannot be made.
Result<PackageWriter> create_package(const std::filesystem::path& target);

// Each add: "internal" "package already finished" after the finish; "file.writeFailed"
// ("file": the member, "detail") when the ZIP layer refuses the member.
Status add_bytes_member(PackageWriter& writer, std::string_view name, std::string bytes);
// "exchange.json": the manifest's pretty text without a final line feed.
Status add_manifest_member(PackageWriter& writer, const Manifest& manifest);
// A JSON value's pretty text without a final line feed; "internal" when it cannot be written.
Status add_json_member(PackageWriter& writer, std::string_view name, const Json& value);
// The source, byte for byte, its length taken from the opened file (ZIP64 past 4 GiB). The
// source is opened now ("file.unreadable" ("file": its name, "detail") when it cannot be or
// is no regular file) and again when the package is finished, `on_open` being called then,
// just before it is copied.
Status add_file_member(PackageWriter& writer, std::string_view name,
                       const std::filesystem::path& source, ZipMemberHook on_open = {});

// Writes the archive, flushes it and renames it onto the target; the writer is finished
// whatever the outcome. "internal" when it was finished already; "file.unreadable" ("file",
// "detail") for a source that vanished or changed since it was added; "file.writeFailed"
// ("file": the member when a source's read failed, else the target's name, "detail").
Status finish_package(PackageWriter& writer);

// Drops the archive unwritten and removes the temporary file (failures ignored).
void discard_package(PackageWriter& writer);

}  // namespace dubdesk
