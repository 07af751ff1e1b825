// What the Windows tests that drive real programs under Wine share: the walk's time limits, the
// programs the test command hands over, a process that must not outlive its test, and a runner
// that splits a long walk into named steps, so that a failure says which step it came from.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32/win32_os.h"
#include "base/text.h"
#include "support/windows_probe.h"

namespace qh::test::e2e {

// How long one step of a person's walk (a page to show, a box to come, a program to end) may
// take under Wine on a busy machine before the test gives up on it.
inline constexpr int kStepTimeout = 20000;

inline std::wstring w(const text& t) { return toWide(t); }

// A program the test command names in the environment, as Wine shows its path; empty when unset.
inline std::filesystem::path fromEnv(const char* name) { return fromLinux(std::getenv(name)); }
// The setup.exe of the build under test.
inline std::filesystem::path setupExe() { return fromEnv("QH_SETUP_EXE"); }

// The real system, with the program's own folder where a deployment put setup.exe.
class DeploymentOs : public Win32Os {
 public:
  text exe;
  text exeFolder() override { return exe; }
};

// COM for the shell's link objects, on the test's thread.
struct ComInit {
  ComInit() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComInit() { CoUninitialize(); }
  ComInit(const ComInit&) = delete;
  ComInit& operator=(const ComInit&) = delete;
};

// A process the test started, or found, that must not outlive it: a failed walk leaves its
// window open. It may end by itself within `graceMs` of the test being done with it.
class Process {
 public:
  // Starts `command` in `folder` (empty: this program's folder).
  explicit Process(std::wstring command, const std::filesystem::path& folder = {}, DWORD graceMs = 0) : grace_(graceMs) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.wstring().c_str(), &startup, &info))
      return;
    CloseHandle(info.hThread);
    handle_ = info.hProcess;
    id_ = info.dwProcessId;
  }
  // Takes over a process found by its id (null handle when it could not be opened).
  explicit Process(DWORD id) : handle_(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                                   FALSE, id)),
                               id_(id) {}
  ~Process() {
    if (!handle_) return;
    if (WaitForSingleObject(handle_, grace_) == WAIT_TIMEOUT) {
      TerminateProcess(handle_, 99);
      WaitForSingleObject(handle_, kStepTimeout);
    }
    CloseHandle(handle_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return handle_ != nullptr; }
  HANDLE handle() const { return handle_; }
  DWORD id() const { return id_; }
  // The exit code once the process has ended within `timeoutMs`; nothing while it runs on.
  std::optional<DWORD> exitCode(DWORD timeoutMs) const {
    if (!handle_ || WaitForSingleObject(handle_, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    return code;
  }

 private:
  DWORD grace_ = 0;
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
};

// One named step of a long walk: a member function of the walk's own state.
template <class Walk>
struct Step {
  const char* name;
  void (Walk::*run)();
};

// Runs the steps in order. What fails inside a step is reported with the step's name, and a
// fatal failure (or a skip) ends the walk at that step: the later ones build on it.
template <class Walk>
void runSteps(Walk& walk, std::initializer_list<Step<Walk>> steps) {
  for (const Step<Walk>& step : steps) {
    SCOPED_TRACE(std::string("in step \"") + step.name + "\"");
    (walk.*step.run)();
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
  }
}

}  // namespace qh::test::e2e
