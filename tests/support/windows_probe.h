// What the Windows tests read of the real machine after a run: registry values, the system's
// folders, and the Linux paths the test command hands over, as Wine shows them.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/text.h"

namespace qh::test {

// A Linux path from the test's environment as Wine shows it (the Linux root is drive Z:).
inline std::filesystem::path fromLinux(const char* path) {
  std::string s = path ? path : "";
  if (!s.empty() && s[0] == '/') s = "Z:" + s;
  return std::filesystem::path(s);
}

inline text shellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return fromWide(path);
}

// A string value (an empty name: the key's default value); nothing when it is missing. `view`
// KEY_WOW64_64KEY reads the 64-bit registry from a 32-bit program.
inline std::optional<text> regString(HKEY root, const text& key, const text& name, REGSAM view = 0) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, toWide(key).c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return std::nullopt;
  wchar_t buffer[2048];
  DWORD size = sizeof(buffer);
  const LSTATUS r = RegGetValueW(opened, nullptr, name.empty() ? nullptr : toWide(name).c_str(), RRF_RT_REG_SZ,
                                 nullptr, buffer, &size);
  RegCloseKey(opened);
  if (r != ERROR_SUCCESS) return std::nullopt;
  return fromWide(buffer);
}

inline std::optional<DWORD> regDword(HKEY root, const text& key, const text& name, REGSAM view = 0) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, toWide(key).c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0, size = sizeof(value);
  const LSTATUS r = RegGetValueW(opened, nullptr, toWide(name).c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size);
  RegCloseKey(opened);
  if (r != ERROR_SUCCESS) return std::nullopt;
  return value;
}

}  // namespace qh::test

#endif  // _WIN32
