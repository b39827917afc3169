#pragma once
// Files the page offers for download (a blob behind a link): each download asks where to
// save it in a save dialog that suggests its name; a cancelled dialog cancels the download.
typedef struct _WebKitWebContext WebKitWebContext;

namespace dubdesk {

void answer_downloads(WebKitWebContext* context);

}  // namespace dubdesk
