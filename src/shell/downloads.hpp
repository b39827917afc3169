#pragma once
// Files the page offers for download (a blob behind a link): each download asks where to
// save it in a save dialog that suggests its name; a cancelled dialog cancels the download.
// The page's blobs have an opaque origin, for which WebKit drops the link's download name,
// so the page writes the name into the blob address's fragment ("blob:null/<id>#<name>").
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace dubdesk {

void answer_downloads(WebKitWebContext* context);

// The file name a page blob's address carries in its fragment, percent-decoded and without
// any folder; empty when it carries none that can serve.
std::string offered_file_name(std::string_view uri);

}  // namespace dubdesk
