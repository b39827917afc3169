#include "display/x11_probe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

namespace dubdesk::testing {
namespace {

Display* x(void* display) { return static_cast<Display*>(display); }

// The values of a window property of 32-bit items (windows, atoms, cardinals).
std::vector<unsigned long> property(Display* display, Window window, const char* name,
                                    Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                         type, &actual_type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

std::string title_of(Display* display, Window window) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display, "UTF8_STRING", False), &actual_type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}

}  // namespace

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

X11Probe::X11Probe() : display_(XOpenDisplay(nullptr)) {}

X11Probe::~X11Probe() {
  if (display_ != nullptr) XCloseDisplay(x(display_));
}

std::vector<unsigned long> X11Probe::windows_titled(const std::string& title) {
  Display* display = x(display_);
  std::vector<unsigned long> found;
  for (unsigned long window :
       property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (title_of(display, window) == title) found.push_back(window);
  }
  return found;
}

std::optional<unsigned long> X11Probe::wait_for_window(const std::string& title,
                                                       std::chrono::milliseconds patience) {
  std::optional<unsigned long> window;
  wait_until(
      [&] {
        const auto found = windows_titled(title);
        if (!found.empty()) window = found.front();
        return window.has_value();
      },
      patience);
  return window;
}

bool X11Probe::minimized(unsigned long window) {
  Display* display = x(display_);
  const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  for (unsigned long state : property(display, window, "_NET_WM_STATE", XA_ATOM)) {
    if (state == hidden) return true;
  }
  return false;
}

unsigned long X11Probe::active_window() {
  Display* display = x(display_);
  const auto active =
      property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : active.front();
}

void X11Probe::minimize(unsigned long window) {
  Display* display = x(display_);
  XIconifyWindow(display, window, DefaultScreen(display));
  XFlush(display);
}

X11Probe::Geometry X11Probe::geometry(unsigned long window) {
  Display* display = x(display_);
  XWindowAttributes attributes{};
  Geometry geometry;
  if (!XGetWindowAttributes(display, window, &attributes)) return geometry;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x,
                        &geometry.y, &child);
  geometry.width = attributes.width;
  geometry.height = attributes.height;
  return geometry;
}

void X11Probe::request_resize(unsigned long window, int width, int height) {
  Display* display = x(display_);
  XResizeWindow(display, window, width, height);
  XFlush(display);
}

void X11Probe::request_close(unsigned long window) {
  Display* display = x(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // a pager or taskbar asks
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

bool X11Probe::window_manager_running() {
  Display* display = x(display_);
  return !property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
              .empty();
}

}  // namespace dubdesk::testing
