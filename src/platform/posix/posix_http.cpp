// HTTP for the Linux backend, over libcurl. Each call has its own easy handle, so calls from
// several threads never share state; the library's global set-up happens once.
#include <curl/curl.h>

#include <mutex>

#include "platform/posix/posix_os.h"

namespace qh {
namespace {

struct Sink {
  std::string* body;
  size_t maxBytes;
  bool capped = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  const size_t room = sink->maxBytes - std::min(sink->maxBytes, sink->body->size());
  if (bytes > room) {
    // The rest of the answer is not wanted: keep what fits and stop the transfer here.
    sink->body->append(data, room);
    sink->capped = true;
    return 0;
  }
  sink->body->append(data, bytes);
  return bytes;
}

}  // namespace

HttpResponse PosixOs::httpGet(const HttpRequest& request) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpResponse response;
  response.finalUrl = request.url;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = u"the HTTP client could not be created";
    return response;
  }
  const std::string url = httpWireUrl(request.url);
  Sink sink{&response.body, request.maxBytes};
  const long timeoutMs = long(std::max<uint32_t>(request.timeoutMs, 1));
  char errorText[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 15L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: we may be on any thread
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // A connection that goes quiet for the time limit, while sending or receiving, is given up.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeoutMs + 999) / 1000));
  // ... and one that never goes quiet (a byte now and then) is given up at the deadline.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(std::max<uint32_t>(request.deadlineMs, 1)));
  // The loopback never goes through a proxy; other addresses use the environment's proxy settings.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = int(status);
  if (char* effective = nullptr; curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    response.finalUrl = fromUtf8(effective);
  long redirects = 0;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
  response.redirected = redirects > 0;
  const bool transferred = result == CURLE_OK || (result == CURLE_WRITE_ERROR && sink.capped);
  response.ok = transferred && status >= 200 && status < 300;
  if (!transferred) response.error = fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
  else if (!response.ok) response.error = u"HTTP status " + toText(status);
  curl_easy_cleanup(curl);
  return response;
}

}  // namespace qh
