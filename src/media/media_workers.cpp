/*
 * Serves media requests on a fixed set of threads fed by one bounded queue. studio_protocol
 * answers at once when there is no library or the queue is full; otherwise a worker takes the
 * request, oldest first, and hands it to serve_. mutex_ guards the queue, closed_ and live_, and
 * wake_ tells the workers of a new request or of the end.
 */
#include "media/media_workers.hpp"

#include <exception>

#include "core/diagnostics.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {
namespace {

void report_failure(const char* what) {
  diagnostics("dubdesk::media")->error("media worker: serving a request failed: {}", what);
}

}  // namespace

MediaWorkers::~MediaWorkers() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Requests still queued are dropped with their responders uncalled; one already being served
    // runs to its end before the join.
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void MediaWorkers::studio_protocol(const Studio* studio, SchemeRequest request,
                                   MediaResponder responder) {
  auto library = studio != nullptr ? library_dir(*studio) : Unexpected(error_internal("no state"));
  if (!library) {
    responder(text_reply(404, "no library"));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (!started_) start_media_workers();
    if (queue_.size() < kMediaQueueCapacity) {
      queue_.push_back(MediaRequest{std::move(request), std::move(*library), std::move(responder)});
      wake_.notify_one();
      return;
    }
  }
  // Reached only with a full queue, so `responder` has not been moved from; it is called with the
  // lock released.
  responder(text_reply(503, "busy"));
}

std::size_t MediaWorkers::live_workers() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::size_t MediaWorkers::waiting_requests() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void MediaWorkers::start_media_workers() {
  started_ = true;
  for (std::size_t i = 0; i < kMediaWorkers; ++i) {
    threads_.emplace_back([this] { media_worker(); });
    // The caller holds mutex_, so no worker can lower live_ before it is raised here.
    ++live_;
  }
}

void MediaWorkers::media_worker() {
  while (true) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    if (closed_) break;
    MediaRequest request = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // A failure ends only its request (its responder is dropped unused); the worker is
    // kept for the next one.
    try {
      serve_(request);
    } catch (const std::exception& failure) {
      report_failure(failure.what());
    } catch (...) {
      report_failure("unknown exception");
    }
  }
  // The loop's own lock ended with its scope, so locking again here cannot deadlock.
  std::lock_guard lock(mutex_);
  --live_;
}

}  // namespace dubdesk
