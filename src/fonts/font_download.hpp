#pragma once
// Downloading a catalogue family from the font CDN into its folder, file by file, with a
// "font-download" event after each stored file.
#include <string_view>

#include "core/error.hpp"
#include "core/host/emitter.hpp"
#include "fonts/catalogue.hpp"
#include "fonts/store.hpp"

namespace dubdesk {

// The family as downloaded; a family already downloaded is answered without any request.
// Two calls for one family never share the working folder: a second call waits for the first
// to end and then answers the family it downloaded (or tries again when that one failed).
Result<DownloadedFamily> download_font(const Store& store, Emitter& emitter, std::string_view id);

}  // namespace dubdesk
