#include "screenshot.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "uidriver.h"

namespace qh::uidriver {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::wstring wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

}  // namespace

bool screenshot(const std::string& folder, const std::string& name) {
  const std::string display = env("DISPLAY"), build = env("QH_BINARY_DIR");
  const std::string importer = env("QH_IMPORT").empty() ? "/usr/bin/import" : env("QH_IMPORT");
  if (display.empty() || build.empty() || build[0] != '/') return false;

  // The build folder is a Linux path; Wine shows the Linux root as drive Z:.
  const std::string unixFolder = build + "/screenshots/" + folder;
  const std::string unixFile = unixFolder + "/" + name + ".png";
  const std::filesystem::path windowsFile = std::filesystem::path(L"Z:" + wide(unixFile));
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(L"Z:" + wide(unixFolder)), ec);
  std::filesystem::remove(windowsFile, ec);
  if (!std::filesystem::exists(std::filesystem::path(L"Z:" + wide(importer)), ec)) return false;

  // Let the window finish painting first.
  Sleep(300);
  // Beside the picture, where the foreground window stands on it ("WxH+X+Y", ImageMagick's crop
  // geometry), so that a picture of that window alone can be cut from it later.
  const std::filesystem::path rectFile = std::filesystem::path(L"Z:" + wide(unixFolder + "/" + name + ".rect"));
  std::filesystem::remove(rectFile, ec);
  RECT r{};
  if (HWND front = GetForegroundWindow(); front && IsWindowVisible(front) && GetWindowRect(front, &r) &&
                                          r.right > r.left && r.bottom > r.top) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    if (FILE* f = _wfopen(rectFile.c_str(), L"wb")) {
      std::fprintf(f, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
      std::fclose(f);
    }
  }
  std::wstring command = L"\"Z:" + wide(importer) + L"\" -window root \"" + wide(unixFile) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  WaitForSingleObject(process.hProcess, 20000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A Linux child may not report its end to Wine; the finished file does.
  return waitFor(
      [&] {
        std::error_code e;
        return std::filesystem::exists(windowsFile, e) && std::filesystem::file_size(windowsFile, e) > 0;
      },
      20000);
}

}  // namespace qh::uidriver
