#pragma once
// The media server's transport: a loopback HTTP listener on 127.0.0.1, on a free port, with
// a secret made for this run as the first path piece of every address. The web view's
// media player cannot play from a custom scheme, so media goes over plain HTTP; the
// secret and the exact Host keep other local programs and rebinding pages out: a
// request without them gets 404 "not found" before anything else is looked at, and its
// connection is closed. A connection must send its first request head within a few
// seconds; connections still waiting for it have places of their own, apart from those of
// connections that have sent the secret, so silent connections never crowd out the page.
//
// Pages learn the base address from the shell; a media address is the base followed by
// "<project id>/<relative path>".
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/error.hpp"
#include "library/studio.hpp"
#include "media/media_workers.hpp"

namespace dubdesk {

struct HttpRequestHead;

class MediaServer {
 public:
  // Listening at once; each request is handed to `serve` on a media worker.
  static Result<std::unique_ptr<MediaServer>> start(MediaWorkers::Serve serve);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // The library state the requests read; until it is given every request gets 404
  // "no library".
  void use_studio(std::shared_ptr<const Studio> studio);

  const std::string& base_address() const { return base_; }  // "http://127.0.0.1:P/S/"
  const std::string& origin() const { return origin_; }      // "http://127.0.0.1:P"
  // The secret of this run, for the redaction of texts that leave the machine only.
  const std::string& secret() const { return secret_; }
  // Requests whose heads were read and that wait for a media worker now.
  std::size_t waiting_requests() const { return workers_->waiting_requests(); }

 private:
  struct Connection;
  MediaServer(int listener, int port, std::string secret, MediaWorkers::Serve serve);
  void accept_loop();
  void make_room_to_wait();  // under mutex_
  void run_connection(Connection& connection);
  bool has_secret_and_host(const HttpRequestHead& head) const;
  // Whether the connection holds, or may now take, one of the places of connections that
  // have sent the secret.
  bool admit(Connection& connection);
  MediaReply answer(const HttpRequestHead& head);

  int listener_;
  std::string host_;  // "127.0.0.1:P"
  std::string secret_;
  std::string origin_;
  std::string base_;
  std::unique_ptr<MediaWorkers> workers_;
  std::mutex mutex_;
  std::shared_ptr<const Studio> studio_;
  std::list<std::unique_ptr<Connection>> connections_;
  bool stopping_ = false;
  std::thread acceptor_;
};

}  // namespace dubdesk
