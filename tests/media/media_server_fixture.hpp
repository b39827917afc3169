#pragma once
// A media server started by a test over a studio in the test's own folder, and what a
// client needs to reach it: its port, the secret path prefix and the exact Host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http_exchange.hpp"
#include "media/media_server.hpp"
#include "support/folder_studio.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::testing {

class MediaServerFixture : public ::testing::Test {
 protected:
  // Replaces the running server by one that serves with `serve`.
  void start_server(MediaWorkers::Serve serve) {
    server_.reset();
    auto started = MediaServer::start(std::move(serve));
    ASSERT_TRUE(started);
    server_ = std::move(*started);
    server_->use_studio(studio_);
    const std::string& base = server_->base_address();
    const std::size_t port_at = base.rfind(':') + 1;
    const std::size_t path_at = base.find('/', port_at);
    port_ = static_cast<std::uint16_t>(std::stoi(base.substr(port_at, path_at - port_at)));
    prefix_ = base.substr(path_at, base.size() - path_at - 1);  // "/<secret>"
  }

  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_); }

  // The request for a path under the secret prefix, with the Host first.
  std::string request(std::string_view method, std::string_view path,
                      std::vector<std::string> headers = {}) const {
    headers.insert(headers.begin(), host());
    return request_text(method, prefix_ + std::string(path), headers);
  }

  TempFolder temp_;
  std::shared_ptr<Studio> studio_ = folder_studio(temp_.path());
  std::unique_ptr<MediaServer> server_;
  std::uint16_t port_ = 0;
  std::string prefix_;
};

}  // namespace dubdesk::testing
