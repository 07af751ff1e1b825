// The web request helper both programs use to talk to the maker's web scripts: a GET whose
// answer is a short text. The request runs on a worker thread while the calling (window)
// thread keeps processing its window messages, and returns as soon as the request has ended.
#pragma once

#include <cstdint>

#include "platform/os.h"
#include "base/text.h"

namespace qh {

class bSource {
 public:
  explicit bSource(Os& os) : os_(os) {}

  // GETs `URL` (the scheme may be missing) and returns the answer's body as text, or "failed"
  // when two attempts failed. With `noHTML` every "<br>" of the answer (any case) becomes a line
  // feed. `INDY` chose between the HTTP client and an embedded browser; both programs use the
  // HTTP client, which is the only one there is, so it is accepted and ignored.
  text getSource(text URL, bool noHTML, bool INDY);

  // Each of connecting, sending and receiving gives up after this long without progress, and
  // each request (of the two attempts) ends after `deadlineMs` whatever the server does.
  uint32_t timeoutMs = 15000;
  uint32_t deadlineMs = 30000;
  size_t maxBytes = 64 * 1024;

 private:
  Os& os_;
};

// The address a text is requested at: "http://" in front unless it begins with "http" (exact
// case); a line feed together with the character before it becomes "<br>", a blank "%20".
text bSourceAddress(text URL);
// The answer's bytes as text: UTF-8 when they are valid UTF-8, otherwise Windows-1252.
text bSourceBodyText(const std::string& bytes);

}  // namespace qh
