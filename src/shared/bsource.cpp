#include "shared/bsource.h"

#include "platform/background.h"
#include "shared/text_fields.h"
#include "shared/text_file.h"

namespace qh {
namespace {

// The request on the worker thread: a second attempt after a failure, at the address the first
// one was last redirected to, since that is where the server wants to be asked.
text fetch(Os& os, HttpRequest request, bool noHTML) {
  HttpResponse response = os.httpGet(request);
  if (!response.ok) {
    if (response.redirected) request.url = response.finalUrl;
    response = os.httpGet(request);
    if (!response.ok) return u"failed";
  }
  text result = bSourceBodyText(response.body);
  if (noHTML) result = replaceStr(std::move(result), u"<br>", u"\n");
  return result;
}

}  // namespace

text bSourceAddress(text URL) {
  if (URL.compare(0, 4, u"http") != 0 || URL.size() < 4) URL = u"http://" + URL;
  for (size_t i = URL.size(); i-- > 0;) {
    if (URL[i] == u'\n') {
      // The line feed takes the character before it along: the carriage return of a line break.
      const size_t from = i > 0 ? i - 1 : 0;
      URL.replace(from, i - from + 1, u"<br>");
      if (i > 0) --i;
    } else if (URL[i] == u' ') {
      URL.replace(i, 1, u"%20");
    }
  }
  return URL;
}

text bSourceBodyText(const std::string& bytes) {
  return isValidUtf8(bytes) ? fromUtf8(bytes) : fromAnsi(bytes);
}

text bSource::getSource(text URL, bool noHTML, bool INDY) {
  (void)INDY;
  HttpRequest request;
  request.url = bSourceAddress(std::move(URL));
  request.timeoutMs = timeoutMs;
  request.deadlineMs = deadlineMs;
  request.maxBytes = maxBytes;

  // The window stays live while the request runs: the wait ends the moment the request does.
  text result;
  Os& os = os_;
  runWhilePumping(os_, [&os, &request, noHTML, &result] { result = fetch(os, request, noHTML); });
  return result;
}

}  // namespace qh
