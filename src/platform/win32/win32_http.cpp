// HTTP for the Windows backend, over WinHTTP: a system library that follows redirects and uses
// the system's proxy settings. Every call opens and closes its own session, so calls from
// several threads share nothing.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>

#include "platform/win32/win32_os.h"

#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif

namespace qh {
namespace {

class Handle {
 public:
  explicit Handle(HINTERNET h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_) WinHttpCloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  operator HINTERNET() const { return h_; }

 private:
  HINTERNET h_;
};

text systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                 nullptr);
  text message = n ? fromWide(std::wstring_view(buffer, n)) : u"WinHTTP error " + toText(static_cast<long long>(code));
  if (buffer) LocalFree(buffer);
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n')) message.pop_back();
  return message;
}

HINTERNET openSession() {
  // The automatic proxy (the system's proxy settings and discovery) exists from Windows 8.1 on;
  // before that the WinHTTP default proxy configuration is what the system offers.
  HINTERNET session = WinHttpOpen(L"Crateline Wizard", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session)
    session = WinHttpOpen(L"Crateline Wizard", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  return session;
}

// Where a redirect led, resolved against the address it came from.
text resolveLocation(const text& from, const text& location) {
  if (location.find(u"://") != text::npos) return location;
  const size_t scheme = from.find(u"://");
  const size_t pathStart = scheme == text::npos ? text::npos : from.find(u'/', scheme + 3);
  const text origin = pathStart == text::npos ? from : from.substr(0, pathStart);
  if (!location.empty() && location[0] == u'/') return origin + location;
  const text path = pathStart == text::npos ? text(u"/") : from.substr(pathStart, from.find_first_of(u"?#", pathStart) - pathStart);
  return origin + path.substr(0, path.rfind(u'/') + 1) + location;
}

struct Redirects {
  text last;       // the address last requested
  bool followed = false;
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_REDIRECT || !context || !info) return;
  auto* redirects = reinterpret_cast<Redirects*>(context);
  const wchar_t* location = static_cast<const wchar_t*>(info);
  redirects->last = resolveLocation(redirects->last, fromWide(std::wstring_view(location, wcsnlen(location, length))));
  redirects->followed = true;
}

}  // namespace

HttpResponse Win32Os::httpGet(const HttpRequest& request) {
  HttpResponse response;
  response.finalUrl = request.url;
  auto fail = [&response] {
    response.error = systemMessage(GetLastError());
    return response;
  };

  // A fragment is the browser's business; it never goes to the server.
  std::string wire = httpWireUrl(request.url);
  wire = wire.substr(0, wire.find('#'));
  std::wstring url(wire.begin(), wire.end());

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = DWORD(-1);
  parts.dwUrlPathLength = DWORD(-1);
  parts.dwExtraInfoLength = DWORD(-1);
  parts.dwSchemeLength = DWORD(-1);
  if (!WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) return fail();
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    response.error = u"not an http or https address";
    return response;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty() || object[0] != L'/') object.insert(0, L"/");

  Handle session(openSession());
  if (!session) return fail();
  const int limit = int(std::max<uint32_t>(request.timeoutMs, 1));
  WinHttpSetTimeouts(session, limit, limit, limit, limit);
  Handle connection(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
  if (!connection) return fail();
  // The address is sent exactly as built: WinHTTP's own escaping would change what the server sees.
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= WINHTTP_FLAG_SECURE;
  Handle req(WinHttpOpenRequest(connection, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!req) return fail();

  // WinHTTP reports each redirect it follows to a status callback; that is how the address
  // last requested is known, for a second attempt there.
  Redirects redirects{fromWide(url)};
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&redirects);
  WinHttpSetOption(req, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
  WinHttpSetStatusCallback(req, onStatus, WINHTTP_CALLBACK_FLAG_REDIRECT, 0);
  // Waiting for the answer's headers has a limit of its own beside the receive time-out.
  DWORD responseLimit = DWORD(limit);
  WinHttpSetOption(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseLimit, sizeof(responseLimit));
  const bool answered = WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
                        WinHttpReceiveResponse(req, nullptr);
  const DWORD error = GetLastError();
  response.redirected = redirects.followed;
  if (redirects.followed) response.finalUrl = redirects.last;
  if (!answered) {
    SetLastError(error);
    return fail();
  }

  DWORD status = 0, size = sizeof(status);
  WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  response.status = int(status);

  char buffer[8192];
  while (response.body.size() < request.maxBytes) {
    const DWORD want = DWORD(std::min(sizeof(buffer), request.maxBytes - response.body.size()));
    DWORD got = 0;
    if (!WinHttpReadData(req, buffer, want, &got)) return fail();
    if (got == 0) break;
    response.body.append(buffer, got);
  }
  response.ok = status >= 200 && status < 300;
  if (!response.ok) response.error = u"HTTP status " + toText(status);
  return response;
}

}  // namespace qh
