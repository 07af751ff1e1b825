// The system's ANSI and console (OEM) code pages through the Windows code-page API.
#include <windows.h>

#include "shared/text_file.h"

namespace qh {

std::string toAnsi(text_view s) {
  if (s.empty()) return {};
  std::wstring w = toWide(s);
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::string> toOem(text_view s) {
  if (s.empty()) return std::string();
  std::wstring w = toWide(s);
  const UINT cp = GetOEMCP();
  // UTF-8 takes neither flag nor default character; it fails on a lone surrogate instead. Every
  // other code page reports a character it had to replace, and with WC_NO_BEST_FIT_CHARS a
  // look-alike ("a" for "\u0101") counts as replaced too.
  const bool utf8 = cp == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  int n = WideCharToMultiByte(cp, flags, w.data(), int(w.size()), nullptr, 0, nullptr, used);
  if (n <= 0 || usedDefault) return std::nullopt;
  std::string out(size_t(n), '\0');
  if (WideCharToMultiByte(cp, flags, w.data(), int(w.size()), out.data(), n, nullptr, used) != n || usedDefault)
    return std::nullopt;
  return out;
}

text fromOem(std::string_view bytes) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), int(bytes.size()), out.data(), n);
  return fromWide(out);
}

text fromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), out.data(), n);
  return fromWide(out);
}

}  // namespace qh
