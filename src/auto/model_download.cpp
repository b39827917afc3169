#include "auto/model_download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <optional>
#include <utility>

#include "auto/auto_jobs.hpp"
#include "auto/model_stream.hpp"
#include "auto/models_folder.hpp"
#include "core/file_names.hpp"
#include "core/http_request.hpp"
#include "core/job/job.hpp"
#include "core/last_error.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr long kMostRedirects = 10;
// A connection that brings no byte for this long is given up (the job's cancel is noticed
// meanwhile all the same).
constexpr std::chrono::seconds kSilentFor{120};

AppError io_failure(const std::error_code& failure) {
  return error_new(ErrorCode::Io).with_detail(failure);
}

// One file of the run and the run's byte counts.
struct Fetch {
  const ModelFile& file;
  fs::path partial;
  Sha256 digest;
  std::uint64_t offset = 0;
  bool resume = false;
};

struct Counts {
  std::uint64_t done = 0;
  double total = 1;
  Job& job;
  void report() { job.report("download", static_cast<double>(done) / total); }
};

// Brings the digest up to the end of a partial file an earlier run left, or deletes one
// that is longer than the file.
Status pick_up_partial(Fetch& fetch, Counts& counts) {
  struct stat info {};
  if (::stat(fetch.partial.c_str(), &info) != 0) return {};
  const auto length = static_cast<std::uint64_t>(info.st_size);
  if (length > fetch.file.size) {
    if (::unlink(fetch.partial.c_str()) != 0) return Unexpected(io_failure(last_error()));
    return {};
  }
  if (length == 0) return {};
  UniqueFd partial(::open(fetch.partial.c_str(), O_RDONLY | O_CLOEXEC));
  if (!partial) return Unexpected(io_failure(last_error()));
  auto read = digest_file_into(partial.get(), fetch.digest);
  if (!read) return Unexpected(io_failure(read.error()));
  fetch.offset = *read;
  fetch.resume = true;
  counts.done += fetch.offset;
  counts.report();
  return {};
}

// Receives the answer's body into the partial file: opened once the answer's status is
// known, so a failed request leaves the partial as it was.
class Receiver {
 public:
  Receiver(Fetch& fetch, Counts& counts, const JobTicket& ticket)
      : fetch_(fetch), counts_(counts), ticket_(ticket) {}

  Status open(long status) {
    partial_.reset(::open(fetch_.partial.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!partial_) return Unexpected(io_failure(last_error()));
    if (fetch_.resume && status != 206) {
      // The server sent the whole file in place of the range.
      if (::ftruncate(partial_.get(), 0) != 0) return Unexpected(io_failure(last_error()));
      fetch_.digest = Sha256();
      counts_.done -= fetch_.offset;
      fetch_.offset = 0;
    }
    stream_.emplace(partial_.get(), fetch_.digest, fetch_.file.size - fetch_.offset, ticket_,
                    [this](std::uint64_t bytes) {
                      counts_.done += bytes;
                      counts_.report();
                    });
    return {};
  }
  bool opened() const { return stream_.has_value(); }
  Status take(std::string_view piece) { return stream_->take(piece); }

  Status flush_and_close() {
    if (::fsync(partial_.get()) != 0) return Unexpected(io_failure(last_error()));
    if (partial_.close() != 0) return Unexpected(io_failure(last_error()));
    return {};
  }

 private:
  Fetch& fetch_;
  Counts& counts_;
  const JobTicket& ticket_;
  UniqueFd partial_;
  std::optional<ModelStream> stream_;
};

Status fetch_rest(Fetch& fetch, Counts& counts, const JobTicket& ticket) {
  Receiver receiver(fetch, counts, ticket);
  std::optional<AppError> failure;  // the receiver's own, which ends the request
  const auto keep = [&failure](Status status) {
    if (!status) failure = std::move(status).error();
    return !failure;
  };
  HttpRequest request;
  request.url = fetch.file.url;
  if (fetch.resume) request.headers = {{"Range", "bytes=" + std::to_string(fetch.offset) + "-"}};
  request.timeout = std::chrono::seconds(0);
  request.body_limit = std::numeric_limits<std::uint64_t>::max();  // the stream's own limit rules
  request.slowest_bytes = 1;
  request.slow_for = kSilentFor;
  request.max_redirects = kMostRedirects;
  request.fail_on_error_status = true;
  request.on_status = [&](long status) { return keep(receiver.open(status)); };
  request.on_body = [&](std::string_view piece) { return keep(receiver.take(piece)); };
  request.proceed = [&ticket] { return !ticket.stale(); };
  auto answer = http_send(request);
  if (failure) return Unexpected(std::move(*failure));
  if (!answer) {
    if (ticket.stale()) return Unexpected(error_cancelled());
    return Unexpected(error_new(ErrorCode::ModelsDownload).with_detail(answer.error().message));
  }
  // The end of the body is a read too: a job cancelled by then puts nothing in place.
  if (ticket.stale()) return Unexpected(error_cancelled());
  if (!receiver.opened()) {
    // An answer without a body.
    if (auto opened = receiver.open(answer->status); !opened) return opened;
  }
  return receiver.flush_and_close();
}

}  // namespace

Status auto_download_task(Auto& automation, Emitter& emitter, const std::vector<std::string>& packs) {
  std::vector<CataloguePack> chosen;
  for (const std::string& id : packs) {
    auto pack = model_pack(automation.catalogue, id);
    if (!pack) return Unexpected(std::move(pack).error());
    chosen.push_back(std::move(*pack));
  }
  auto access = models_folder(automation);
  if (!access) return Unexpected(std::move(access).error());
  const fs::path& folder = access->path();
  Job job(emitter, "", "models", begin_job(automation));

  const ModelFiles files = missing_model_files(folder, chosen);
  std::uint64_t sum = 0;
  for (const auto& file : files) sum += file->size;
  Counts counts{0, sum == 0 ? 1.0 : static_cast<double>(sum), job};
  for (const auto& file : files) {
    if (const std::error_code made = create_folder_all(folder)) {
      return Unexpected(error_new(ErrorCode::ModelsFolder).with_detail(made));
    }
    Fetch fetch{*file, partial_path(folder, *file), Sha256()};
    if (auto picked = pick_up_partial(fetch, counts); !picked) return picked;
    if (fetch.offset != file->size) {
      if (auto fetched = fetch_rest(fetch, counts, job.ticket()); !fetched) return fetched;
    }
    if (auto finished = finish_model_file(folder, *file, fetch.partial, fetch.digest); !finished) {
      return finished;
    }
  }
  job.report("download", 1.0);
  return {};
}

}  // namespace dubdesk
