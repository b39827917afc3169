#pragma once
// The application context: the one immutable value the shell is built from. The build
// generates its configuration, policy and grants from config/ and its assets from the web
// build; at run time it is only assembled and read.
#include <string>
#include <string_view>

#include "core/command/grants.hpp"
#include "core/error.hpp"
#include "shell/assets.hpp"

namespace dubdesk {

struct MainWindowConfig {
  std::string_view label;
  std::string_view url;  // the page, relative to the application's origin
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  std::string_view theme;       // "dark" or "light"
  std::string_view background;  // "#rrggbb"
};

struct AppContext {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  MainWindowConfig main_window;
  std::string content_security_policy;
  Grants grants;
  const AssetTable* assets = nullptr;
};

// Assembles the context over an asset table (the product's, or a test page's). Fails when
// the table has no "/index.html", which every unknown path falls back to. With the origin
// of this run's media server, the policy admits it in place of the media scheme's
// sources; without one (pages that play no project media) the policy is as configured.
Result<AppContext> build_context(const AssetTable& assets, std::string_view media_origin = {});

}  // namespace dubdesk
