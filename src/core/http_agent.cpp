/*
 * Gives a curl handle the program's shared user-agent text and hands it back.
 */
#include "core/http_agent.hpp"

namespace dubdesk {

CURL* http_agent(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  return handle;
}

}  // namespace dubdesk
