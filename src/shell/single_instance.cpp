#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

namespace dubdesk {
namespace {

// How long a later copy waits for a first copy that holds the lock but does not listen yet.
constexpr auto kConnectPatience = std::chrono::seconds(10);

AppError gio_error(GError* error) {
  AppError failure = error_internal(error != nullptr ? error->message : "socket failure");
  g_clear_error(&error);
  return failure;
}

Status tell_primary(const std::string& socket_path) {
  const auto give_up = std::chrono::steady_clock::now() + kConnectPatience;
  while (true) {
    GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
    GSocketClient* client = g_socket_client_new();
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
    g_object_unref(client);
    g_object_unref(address);
    // The running copy answers the connection itself and reads nothing from it, often
    // closing it at once: the connection is the whole message, and writing into it could
    // only fail with a broken pipe after the running copy had already come forward.
    if (connection != nullptr) {
      g_object_unref(connection);
      return {};
    }
    if (std::chrono::steady_clock::now() >= give_up) return Unexpected(gio_error(error));
    g_clear_error(&error);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

struct SingleInstance::Listener {
  GSocketService* service = nullptr;
  std::string path;
  std::function<void()> on_second_start;

  ~Listener() {
    if (service != nullptr) {
      g_socket_service_stop(service);
      g_socket_listener_close(G_SOCKET_LISTENER(service));
      g_object_unref(service);
      ::unlink(path.c_str());
    }
  }

  static gboolean on_incoming(GSocketService*, GSocketConnection*, GObject*, gpointer data) {
    static_cast<Listener*>(data)->on_second_start();
    return TRUE;  // the connection is closed when the service drops it
  }
};

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(
    const std::filesystem::path& folder, std::string_view name,
    std::function<void()> on_second_start) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Unexpected(error_io(ec));
  const std::string lock_path = (folder / (std::string(name) + ".lock")).string();
  const std::string socket_path = (folder / (std::string(name) + ".sock")).string();
  if (socket_path.size() >= sizeof(sockaddr_un::sun_path)) {
    return Unexpected(error_internal("socket path too long: " + socket_path));
  }

  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  instance->lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (instance->lock_fd_ < 0) return Unexpected(error_io({errno, std::system_category()}));
  if (::flock(instance->lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return Unexpected(error_io({errno, std::system_category()}));
    instance->role_ = Role::Secondary;
    if (auto told = tell_primary(socket_path); !told) return Unexpected(told.error());
    return instance;
  }

  // The lock is ours: a socket file left by a copy that died is stale.
  ::unlink(socket_path.c_str());
  auto listener = std::make_unique<Listener>();
  listener->path = socket_path;
  listener->on_second_start = std::move(on_second_start);
  listener->service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(
      G_SOCKET_LISTENER(listener->service), address, G_SOCKET_TYPE_STREAM,
      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!listening) return Unexpected(gio_error(error));
  g_signal_connect(listener->service, "incoming", G_CALLBACK(Listener::on_incoming),
                   listener.get());
  g_socket_service_start(listener->service);
  instance->listener_ = std::move(listener);
  return instance;
}

SingleInstance::~SingleInstance() {
  listener_.reset();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace dubdesk
