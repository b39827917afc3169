/*
 * Registers the take and spool commands and adapts their input to the services that do the work.
 * Uploads carry their fields in request headers and the audio as the body, while the other
 * commands take named arguments. Handlers that work on a project turn its id into a folder through
 * project_dir first, and the Studio and Spool they share come from the command table as state. The
 * first failure is returned as it is, so the order of the checks decides which error a caller
 * sees.
 */
#include "takes/commands.hpp"

#include <initializer_list>
#include <string>
#include <utility>

#include "core/command/raw_body.hpp"
#include "core/json/reader.hpp"
#include "library/studio.hpp"
#include "project/project_dir.hpp"
#include "takes/spool.hpp"
#include "takes/spool_actions.hpp"
#include "takes/store_take.hpp"
#include "takes/take_meta_text.hpp"
#include "takes/take_qc.hpp"
#include "takes/take_trash.hpp"

namespace dubdesk {

namespace {

// A header that carries JSON text; "request.invalid" "<header>: <reader's message>".
template <class T, class F>
Result<T> header_json(const Invocation& call, std::string_view name, F&& read) {
  // A header that cannot be read keeps its own error; only a failure of `read` gets the header's
  // name as a prefix.
  auto text = request_header(call, name);
  if (!text) return Unexpected(std::move(text.error()));
  auto value = read(*text);
  if (!value) {
    return Unexpected(error_invalid(std::string(name) + ": " + json_error_text(value.error())));
  }
  return std::move(*value);
}

// Each header into its text, in the order given; the first failure ends the reading.
Status read_headers(const Invocation& call,
                    std::initializer_list<std::pair<std::string_view, std::string*>> headers) {
  // Texts before the failing header are already filled in by then, so callers have to drop them
  // all on an error.
  for (const auto& [name, text] : headers) {
    auto value = request_header(call, name);
    if (!value) return Unexpected(std::move(value.error()));
    *text = std::move(*value);
  }
  return {};
}

Result<TakeMeta> meta_header(const Invocation& call) {
  return header_json<TakeMeta>(call, "x-meta", take_meta_from_json);
}

// Trash and restore share this path and differ just in `direction`.
Result<Json> move_take(Studio& studio, const std::string& id, const std::string& file,
                       TrashMove direction) {
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project.error()));
  return null_or_error(move_take_file(*project, file, direction));
}

// Headers, metadata and body are checked before the project is looked up, so a malformed upload is
// refused without touching the project folder.
Result<Json> save_take(CommandEnv& env, Studio& studio) {
  const Invocation& call = env.call;
  std::string project_id;
  std::string line;
  std::string capture;
  if (auto read = read_headers(
          call, {{"x-project", &project_id}, {"x-line", &line}, {"x-capture", &capture}});
      !read) {
    return Unexpected(std::move(read.error()));
  }
  auto meta = meta_header(call);
  if (!meta) return Unexpected(std::move(meta.error()));
  auto wav = require_wav_body(call);
  if (!wav) return Unexpected(std::move(wav.error()));
  auto project = project_dir(studio, project_id);
  if (!project) return Unexpected(std::move(project.error()));
  return store_take(*project, line, capture, std::move(*meta), *wav);
}

// Unlike save_take, this does not resolve the project: its id is passed to the spool as text,
// along with the error the client sends in "x-error". The metadata is read first, so a bad
// "x-meta" is reported ahead of a bad "x-project".
Result<Json> spool_take_command(CommandEnv& env, Spool& spool) {
  const Invocation& call = env.call;
  auto meta = meta_header(call);
  if (!meta) return Unexpected(std::move(meta.error()));
  SpoolUpload upload;
  upload.meta = std::move(*meta);
  if (auto read = read_headers(call, {{"x-project", &upload.project},
                                      {"x-title", &upload.title},
                                      {"x-line", &upload.line},
                                      {"x-capture", &upload.capture}});
      !read) {
    return Unexpected(std::move(read.error()));
  }
  // Parsed as JSON with no check of its shape here, so an object, a text or null all pass.
  auto error = header_json<Json>(call, "x-error",
                                 [](std::string_view text) { return json_parse(text); });
  if (!error) return Unexpected(std::move(error.error()));
  upload.error = std::move(*error);
  auto wav = require_wav_body(call);
  if (!wav) return Unexpected(std::move(wav.error()));
  upload.wav = *wav;
  auto spooled = spool_take(spool, std::move(upload));
  if (!spooled) return Unexpected(std::move(spooled.error()));
  return spooled_to_value(*spooled);
}

}  // namespace

// In each registration the Arg and State entries stand in the order of the handler's parameters
// after CommandEnv&. Keep the two in step: "id" and "file" are both strings, so swapping them
// would not show up as a type error.
void install_takes(CommandTable& table) {
  table.light(
      "trash_take",
      [](CommandEnv&, const std::string& id, const std::string& file, Studio& studio) {
        return move_take(studio, id, file, TrashMove::ToTrash);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"file"}, State<Studio>{"studio"});
  table.light(
      "restore_take",
      [](CommandEnv&, const std::string& id, const std::string& file, Studio& studio) {
        return move_take(studio, id, file, TrashMove::Restore);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"file"}, State<Studio>{"studio"});
  // The return type is spelled out because the body returns both Unexpected and a JSON value, from
  // which a lambda cannot deduce one type.
  table.blocking(
      "take_qc",
      [](CommandEnv&, const std::string& id, const std::string& file,
         Studio& studio) -> Result<Json> {
        auto project = project_dir(studio, id);
        if (!project) return Unexpected(std::move(project.error()));
        auto qc = take_qc_task(*project, file);
        if (!qc) return Unexpected(std::move(qc.error()));
        return qc_to_value(*qc);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"file"}, State<Studio>{"studio"});
  table.blocking("save_take", save_take, State<Studio>{"studio"});
  table.blocking("spool_take", spool_take_command, State<Spool>{"spool"});
  table.light(
      "list_spool",
      [](CommandEnv&, Spool& spool) -> Result<Json> {
        Json list = Json::array();
        for (const Spooled& record : list_spooled(spool)) list.push_back(spooled_to_value(record));
        return list;
      },
      State<Spool>{"spool"});
  // The caller names just the capture. save_spooled gets a lookup from project id to folder
  // instead of a folder, so this handler need not know which project the capture belongs to.
  table.blocking(
      "save_spooled",
      [](CommandEnv&, const std::string& capture, Spool& spool, Studio& studio) {
        return save_spooled(
            spool, [&studio](std::string_view id) { return project_dir(studio, id); }, capture);
      },
      Arg<std::string>{"capture"}, State<Spool>{"spool"}, State<Studio>{"studio"});
  // The title is taken by value so it can be moved on; the dialogs come from the application in
  // the command environment.
  table.blocking(
      "export_spooled",
      [](CommandEnv& env, const std::string& capture, std::string title,
         Spool& spool) {
        return optional_text(export_spooled(spool, env.app.dialogs, capture, std::move(title)));
      },
      Arg<std::string>{"capture"}, Arg<std::string>{"title"}, State<Spool>{"spool"});
  table.light(
      "drop_spool",
      [](CommandEnv&, const std::string& capture, Spool& spool) {
        return null_or_error(remove_spooled(spool.folder, capture));
      },
      Arg<std::string>{"capture"}, State<Spool>{"spool"});
}

}  // namespace dubdesk
