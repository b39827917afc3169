#pragma once
// The media server's workers: four threads that share one bounded queue of waiting
// requests, started by the first request that finds a library chosen. The caller never
// waits for file work; a full queue is answered at once.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "library/studio.hpp"
#include "media/serve_media.hpp"

namespace dubdesk {

inline constexpr std::size_t kMediaWorkers = 4;
inline constexpr std::size_t kMediaQueueCapacity = 64;

class MediaWorkers {
 public:
  // What a worker does with each request (serve_media in the product). When serving
  // throws, the failure is reported, the request's responder is dropped unused and the
  // worker goes on with the next request.
  using Serve = std::function<void(MediaRequest&)>;

  explicit MediaWorkers(Serve serve) : serve_(std::move(serve)) {}
  ~MediaWorkers();  // closes the queue; waiting requests are dropped, workers joined
  MediaWorkers(const MediaWorkers&) = delete;
  MediaWorkers& operator=(const MediaWorkers&) = delete;

  // Answers 404 "no library" without a library folder (or before the library state
  // exists: null) and 503 "busy" when 64 requests already wait; otherwise queues the
  // request for a worker.
  void studio_protocol(const Studio* studio, SchemeRequest request, MediaResponder responder);

  // Workers running now (0 until the first request with a library).
  std::size_t live_workers() const;
  // Requests waiting for a worker now.
  std::size_t waiting_requests() const;

 private:
  void start_media_workers();  // under mutex_
  void media_worker();

  Serve serve_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<MediaRequest> queue_;
  bool started_ = false;
  bool closed_ = false;
  std::size_t live_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace dubdesk
