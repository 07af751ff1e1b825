// HTTP for the Windows backend, over WinHTTP: a system library that follows redirects and uses
// the system's proxy settings. Every call opens and closes its own session, so calls from
// several threads share nothing.
//
// WinHTTP's own time-outs are per phase: a server that sends a byte every few seconds never
// trips them. So each request runs on a thread of its own while the caller waits for it up to
// the request's deadline; at the deadline the caller closes the request handle (which makes a
// blocked WinHTTP call return) and goes back with a failure, whatever the request thread is
// still doing. What the two share lives on the heap and goes with whichever of them is last.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>

#include "platform/win32/dll_search.h"
#include "platform/win32/win32_os.h"

#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif

namespace qh {
namespace {

// WinHTTP is not one of the system's known DLLs, so it is not imported: a copy planted beside a
// downloaded setup.exe would be loaded in its place. It is loaded from System32 on the first
// request and stays loaded. The pointer types are those of the SDK's declarations, calling
// convention included.
struct WinHttp {
  HMODULE dll = nullptr;
  decltype(&::WinHttpOpen) open = nullptr;
  decltype(&::WinHttpCrackUrl) crackUrl = nullptr;
  decltype(&::WinHttpSetTimeouts) setTimeouts = nullptr;
  decltype(&::WinHttpConnect) connect = nullptr;
  decltype(&::WinHttpOpenRequest) openRequest = nullptr;
  decltype(&::WinHttpSetOption) setOption = nullptr;
  decltype(&::WinHttpSetStatusCallback) setStatusCallback = nullptr;
  decltype(&::WinHttpSendRequest) sendRequest = nullptr;
  decltype(&::WinHttpReceiveResponse) receiveResponse = nullptr;
  decltype(&::WinHttpQueryHeaders) queryHeaders = nullptr;
  decltype(&::WinHttpReadData) readData = nullptr;
  decltype(&::WinHttpCloseHandle) closeHandle = nullptr;
};

BOOL CALLBACK loadWinHttp(PINIT_ONCE, PVOID api, PVOID*) {
  WinHttp& w = *static_cast<WinHttp*>(api);
  HMODULE dll = loadSystemDll(L"winhttp.dll");
  if (!dll) return TRUE;  // no WinHTTP: every request fails, with the loader's reason
  w.open = systemProc<decltype(w.open)>(dll, "WinHttpOpen");
  w.crackUrl = systemProc<decltype(w.crackUrl)>(dll, "WinHttpCrackUrl");
  w.setTimeouts = systemProc<decltype(w.setTimeouts)>(dll, "WinHttpSetTimeouts");
  w.connect = systemProc<decltype(w.connect)>(dll, "WinHttpConnect");
  w.openRequest = systemProc<decltype(w.openRequest)>(dll, "WinHttpOpenRequest");
  w.setOption = systemProc<decltype(w.setOption)>(dll, "WinHttpSetOption");
  w.setStatusCallback = systemProc<decltype(w.setStatusCallback)>(dll, "WinHttpSetStatusCallback");
  w.sendRequest = systemProc<decltype(w.sendRequest)>(dll, "WinHttpSendRequest");
  w.receiveResponse = systemProc<decltype(w.receiveResponse)>(dll, "WinHttpReceiveResponse");
  w.queryHeaders = systemProc<decltype(w.queryHeaders)>(dll, "WinHttpQueryHeaders");
  w.readData = systemProc<decltype(w.readData)>(dll, "WinHttpReadData");
  w.closeHandle = systemProc<decltype(w.closeHandle)>(dll, "WinHttpCloseHandle");
  if (w.open && w.crackUrl && w.setTimeouts && w.connect && w.openRequest && w.setOption && w.setStatusCallback &&
      w.sendRequest && w.receiveResponse && w.queryHeaders && w.readData && w.closeHandle)
    w.dll = dll;
  else
    SetLastError(ERROR_PROC_NOT_FOUND);
  return TRUE;
}

// The loaded library, or null (with the reason as the last error) when it cannot be had.
const WinHttp* winHttp() {
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  static WinHttp api;
  SetLastError(ERROR_SUCCESS);
  InitOnceExecuteOnce(&once, loadWinHttp, &api, nullptr);
  if (!api.dll && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_MOD_NOT_FOUND);
  return api.dll ? &api : nullptr;
}

class Handle {
 public:
  Handle(const WinHttp& api, HINTERNET h) : api_(api), h_(h) {}
  ~Handle() {
    if (h_) api_.closeHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  operator HINTERNET() const { return h_; }

 private:
  const WinHttp& api_;
  HINTERNET h_;
};

text systemMessage(HMODULE winhttp, DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     (winhttp ? FORMAT_MESSAGE_FROM_HMODULE : 0) | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 winhttp, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  text message = n ? fromWide(std::wstring_view(buffer, n)) : u"WinHTTP error " + toText(static_cast<long long>(code));
  if (buffer) LocalFree(buffer);
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n')) message.pop_back();
  return message;
}

HINTERNET openSession(const WinHttp& api) {
  // The automatic proxy (the system's proxy settings and discovery) exists from Windows 8.1 on;
  // before that the WinHTTP default proxy configuration is what the system offers.
  HINTERNET session = api.open(L"Crateline Wizard", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session)
    session = api.open(L"Crateline Wizard", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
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

// What the caller and the request's thread share. The caller may leave at the deadline while
// the thread is still inside WinHTTP; the last of the two to let go frees it.
class Exchange {
 public:
  Exchange(const WinHttp& api, const HttpRequest& request) : api(api), request(request) {
    InitializeCriticalSection(&lock_);
    response.finalUrl = request.url;
  }
  ~Exchange() { DeleteCriticalSection(&lock_); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  void release() {
    if (InterlockedDecrement(&owners_) == 0) delete this;
  }

  // The request thread's handle, once open; false (and closed) when the caller has already left.
  bool adopt(HINTERNET request) {
    EnterCriticalSection(&lock_);
    const bool wanted = !abandoned_;
    if (wanted) handle_ = request;
    LeaveCriticalSection(&lock_);
    if (!wanted) api.closeHandle(request);
    return wanted;
  }
  // Closes the request handle unless the caller already has.
  void closeRequest() {
    EnterCriticalSection(&lock_);
    if (handle_) api.closeHandle(handle_);
    handle_ = nullptr;
    LeaveCriticalSection(&lock_);
  }
  // The caller gives up: the handle is closed under the thread's feet, which ends the WinHTTP
  // call it is blocked in (or the next one it makes). Returns the redirect followed so far.
  void abandon(HttpResponse& into) {
    EnterCriticalSection(&lock_);
    abandoned_ = true;
    if (handle_) api.closeHandle(handle_);
    handle_ = nullptr;
    into.redirected = response.redirected;
    into.finalUrl = response.finalUrl;
    LeaveCriticalSection(&lock_);
  }
  void redirectedTo(const text& location) {
    EnterCriticalSection(&lock_);
    response.finalUrl = resolveLocation(response.finalUrl, location);
    response.redirected = true;
    LeaveCriticalSection(&lock_);
  }

  const WinHttp& api;
  const HttpRequest request;
  HttpResponse response;  // the thread's; the caller reads it once the thread has ended

 private:
  CRITICAL_SECTION lock_;
  HINTERNET handle_ = nullptr;
  bool abandoned_ = false;
  LONG owners_ = 2;
};

// WinHTTP reports each redirect it follows here: that is how the address last requested is
// known, for a second attempt there.
void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_REDIRECT || !context || !info) return;
  const wchar_t* location = static_cast<const wchar_t*>(info);
  reinterpret_cast<Exchange*>(context)->redirectedTo(fromWide(std::wstring_view(location, wcsnlen(location, length))));
}

// The request itself, with WinHTTP's blocking calls; fills the exchange's response.
void perform(Exchange& x) {
  const WinHttp& api = x.api;
  HttpResponse& response = x.response;
  auto fail = [&](DWORD error) { response.error = systemMessage(api.dll, error); };

  // A fragment is the browser's business; it never goes to the server.
  std::string wire = httpWireUrl(x.request.url);
  wire = wire.substr(0, wire.find('#'));
  std::wstring url(wire.begin(), wire.end());

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = DWORD(-1);
  parts.dwUrlPathLength = DWORD(-1);
  parts.dwExtraInfoLength = DWORD(-1);
  parts.dwSchemeLength = DWORD(-1);
  if (!api.crackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) return fail(GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    response.error = u"not an http or https address";
    return;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty() || object[0] != L'/') object.insert(0, L"/");

  Handle session(api, openSession(api));
  if (!session) return fail(GetLastError());
  const int limit = int(std::max<uint32_t>(x.request.timeoutMs, 1));
  api.setTimeouts(session, limit, limit, limit, limit);
  Handle connection(api, api.connect(session, host.c_str(), parts.nPort, 0));
  if (!connection) return fail(GetLastError());
  // The address is sent exactly as built: WinHTTP's own escaping would change what the server sees.
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= WINHTTP_FLAG_SECURE;
  HINTERNET req = api.openRequest(connection, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!req) return fail(GetLastError());
  if (!x.adopt(req)) return;
  // Closed before the connection and the session, whoever closes it.
  struct CloseRequest {
    Exchange& x;
    ~CloseRequest() { x.closeRequest(); }
  } closeRequest{x};

  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&x);
  api.setOption(req, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
  api.setStatusCallback(req, onStatus, WINHTTP_CALLBACK_FLAG_REDIRECT, 0);
  // Waiting for the answer's headers has a limit of its own beside the receive time-out.
  DWORD responseLimit = DWORD(limit);
  api.setOption(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseLimit, sizeof(responseLimit));
  if (!api.sendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !api.receiveResponse(req, nullptr))
    return fail(GetLastError());

  DWORD status = 0, size = sizeof(status);
  api.queryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status,
                   &size, WINHTTP_NO_HEADER_INDEX);
  response.status = int(status);

  char buffer[8192];
  while (response.body.size() < x.request.maxBytes) {
    const DWORD want = DWORD(std::min(sizeof(buffer), x.request.maxBytes - response.body.size()));
    DWORD got = 0;
    if (!api.readData(req, buffer, want, &got)) return fail(GetLastError());
    if (got == 0) break;
    response.body.append(buffer, got);
  }
  response.ok = status >= 200 && status < 300;
  if (!response.ok) response.error = u"HTTP status " + toText(status);
}

DWORD WINAPI performOnThread(void* exchange) {
  auto* x = static_cast<Exchange*>(exchange);
  perform(*x);
  x->release();
  return 0;
}

}  // namespace

HttpResponse Win32Os::httpGet(const HttpRequest& request) {
  HttpResponse response;
  response.finalUrl = request.url;
  const WinHttp* api = winHttp();
  if (!api) {
    response.error = u"WinHTTP cannot be loaded: " + systemMessage(nullptr, GetLastError());
    return response;
  }
  auto* x = new Exchange(*api, request);
  HANDLE thread = CreateThread(nullptr, 0, performOnThread, x, 0, nullptr);
  if (!thread) {
    // No thread to be had: the request runs here, held by WinHTTP's own time-outs only.
    perform(*x);
    response = x->response;
    x->release();
    x->release();
    return response;
  }
  const DWORD waited = WaitForSingleObject(thread, std::max<uint32_t>(request.deadlineMs, 1));
  CloseHandle(thread);
  if (waited == WAIT_OBJECT_0) {
    response = std::move(x->response);
  } else {
    x->abandon(response);
    response.error = u"no complete answer within " + toText(static_cast<long long>(request.deadlineMs)) + u" ms";
  }
  x->release();
  return response;
}

}  // namespace qh
