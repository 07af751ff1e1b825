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
  text message = n ? fromWide(std::wstring_view(buffer, n)) : u"WinHTTP error " + toText(long long(code));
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

text requestUrl(HINTERNET request) {
  DWORD bytes = 0;
  WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &bytes);
  if (bytes == 0) return {};
  std::wstring url(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &bytes)) return {};
  url.resize(bytes / sizeof(wchar_t));
  while (!url.empty() && url.back() == L'\0') url.pop_back();
  return fromWide(url);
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

  // WinHTTP counts no redirects; the address it reports changes only when it followed one.
  const text requested = requestUrl(req);
  const bool answered = WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
                        WinHttpReceiveResponse(req, nullptr);
  const DWORD error = GetLastError();
  if (text last = requestUrl(req); !last.empty()) {
    response.redirected = last != requested;
    if (response.redirected) response.finalUrl = last;
  }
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
