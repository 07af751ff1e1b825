// uidriver.exe: drives a running installer window from the command line, one action per call.
//
//   uidriver [--pid N] [--timeout MS] COMMAND [ARGS]
//     attach                 wait for the installer window
//     page                   print the index of the visible page
//     click ID               click a button, check box or radio button
//     tick ID on|off         set a check box as a person would (clicking it when it differs)
//     type ID TEXT           replace the text of an edit field
//     text|enabled|visible|checked|progress ID
//                            print the control's text, 1/0, or position
//     dialog                 wait for a message box or dialog and print its caption and message
//     answer ok|cancel|yes|no
//                            press that button of the open message box
//     windows                list the process's top-level windows: class, visible, caption
//
// Exit code 0 on success, 1 when the action failed (the reason on stderr), 2 on wrong usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "uidriver.h"

namespace {

int usage() {
  std::fputws(L"usage: uidriver [--pid N] [--timeout MS] COMMAND [ARGS]\n", stderr);
  return 2;
}

int failed(const std::string& why) {
  std::fprintf(stderr, "uidriver: %s\n", why.c_str());
  return 1;
}

void print(const std::wstring& value) {
  // UTF-8, so the caller's shell reads it as it reads everything else.
  const int n = WideCharToMultiByte(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()), bytes.data(), n, nullptr, nullptr);
  std::printf("%s\n", bytes.c_str());
}

template <typename T>
int printOr(const std::optional<T>& value, int id) {
  if (!value) return failed("no control " + std::to_string(id));
  if constexpr (std::is_same_v<T, std::wstring>) print(*value);
  else print(std::to_wstring(static_cast<int>(*value)));
  return 0;
}

BOOL CALLBACK listWindow(HWND window, LPARAM pid) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != static_cast<DWORD>(pid)) return TRUE;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  print(std::wstring(name) + L"\t" + (IsWindowVisible(window) ? L"visible" : L"hidden") + L"\t" +
        qh::uidriver::Driver::windowCaption(window));
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  DWORD pid = 0;
  int timeout = 10000;
  size_t i = 0;
  for (; i + 1 < args.size() && args[i].rfind(L"--", 0) == 0; i += 2) {
    if (args[i] == L"--pid") pid = static_cast<DWORD>(std::wcstoul(args[i + 1].c_str(), nullptr, 10));
    else if (args[i] == L"--timeout") timeout = std::wcstol(args[i + 1].c_str(), nullptr, 10);
    else return usage();
  }
  if (i >= args.size()) return usage();
  const std::wstring command = args[i];
  auto arg = [&](size_t k) { return i + k < args.size() ? args[i + k] : std::wstring(); };
  const int id = std::wcstol(arg(1).c_str(), nullptr, 10);

  qh::uidriver::Driver driver(pid, timeout);
  if (!driver.attach()) return failed(driver.error());

  if (command == L"attach") return 0;
  if (command == L"page") return print(std::to_wstring(driver.page())), 0;
  if (command == L"click") return driver.click(id) ? 0 : failed(driver.error());
  if (command == L"tick") {
    if (arg(2) != L"on" && arg(2) != L"off") return usage();
    return driver.tick(id, arg(2) == L"on") ? 0 : failed(driver.error());
  }
  if (command == L"type") return driver.type(id, arg(2)) ? 0 : failed(driver.error());
  if (command == L"text") return printOr(driver.text(id), id);
  if (command == L"enabled") return printOr(driver.enabled(id), id);
  if (command == L"visible") return printOr(driver.visible(id), id);
  if (command == L"checked") return printOr(driver.checked(id), id);
  if (command == L"progress") return printOr(driver.progress(id), id);
  if (command == L"windows") {
    DWORD owner = 0;
    GetWindowThreadProcessId(driver.wizard(), &owner);
    EnumWindows(listWindow, static_cast<LPARAM>(owner));
    return 0;
  }
  if (command == L"dialog" || command == L"answer") {
    HWND dialog = nullptr;
    if (!driver.waitForDialog(dialog, timeout)) return failed("no dialog is open");
    if (command == L"dialog") {
      print(qh::uidriver::Driver::windowCaption(dialog));
      print(qh::uidriver::Driver::messageText(dialog));
      return 0;
    }
    const std::wstring which = arg(1);
    const int button = which == L"ok" ? IDOK : which == L"cancel" ? IDCANCEL : which == L"yes" ? IDYES
                       : which == L"no" ? IDNO : 0;
    if (!button) return usage();
    return driver.answer(dialog, button) ? 0 : failed(driver.error());
  }
  return usage();
}
