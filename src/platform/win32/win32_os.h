// The Windows backend of the Os interface: the real API, wide-character throughout.
#pragma once

#include "platform/os.h"

namespace qh {

// Each override maps one Os call onto the Windows API with no state of its own; all calls are made
// on the caller's thread.
class Win32Os : public Os {
 public:
  bool fileExists(const text& path) override;
  bool dirExists(const text& path) override;
  Result<> createDir(const text& path) override;
  Result<> removeDir(const text& path) override;
  Result<> deleteFile(const text& path) override;
  Result<> copyFile(const text& from, const text& to, bool failIfExists) override;
  Result<> moveFile(const text& from, const text& to) override;
  Result<std::string> readFile(const text& path) override;
  Result<> writeFile(const text& path, std::string_view bytes) override;
  std::optional<uint64_t> fileSize(const text& path) override;
  std::optional<uint32_t> getAttributes(const text& path) override;
  Result<> setAttributes(const text& path, uint32_t attributes) override;
  std::vector<DirEntry> listDir(const text& folder, const text& mask) override;
  std::vector<Drive> drives() override;
  Result<> recycle(const text& path) override;
  // Returns the path as a wide string, the form the Windows API takes.
  native_path nativePath(const text& path) override;
  std::optional<uint64_t> freeSpace(const text& path) override;
  std::vector<text> programsUsing(const text& path) override;
  text exeFolder() override;

  bool regKeyExists(RegRoot root, const text& key) override;
  Result<> regCreateKey(RegRoot root, const text& key) override;
  std::optional<text> regReadString(RegRoot root, const text& key, const text& name) override;
  std::optional<uint32_t> regReadDword(RegRoot root, const text& key, const text& name) override;
  Result<> regWriteString(RegRoot root, const text& key, const text& name, const text& value) override;
  Result<> regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) override;
  Result<> regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) override;
  Result<> regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) override;
  Result<> regDeleteValue(RegRoot root, const text& key, const text& name) override;
  Result<> regDeleteKeyTree(RegRoot root, const text& key) override;
  Result<> regDeleteEmptyKey(RegRoot root, const text& key) override;
  std::vector<text> regSubKeys(RegRoot root, const text& key) override;

  // csidl is a CSIDL constant; a failed lookup returns empty text.
  text shellFolder(int csidl) override;
  std::optional<text> getEnv(const text& name) override;
  Result<> setEnv(const text& name, const std::optional<text>& value) override;
  text tempPath() override;

  Result<> createLink(const Link& link) override;
  Result<uint32_t> shellExecute(const ShellRequest& request) override;
  // When wait is true the call blocks without pumping window messages; without a wait the result
  // is 0.
  Result<uint32_t> startProcess(const text& commandLine, const text& directory, bool wait) override;
  HttpResponse httpGet(const HttpRequest& request) override;  // win32_http.cpp

  uint32_t tickCount() override;
  // True when window input arrived within ms, false on timeout.
  bool waitForInput(uint32_t ms) override;
  void processMessages() override;
  bool restoreWindow(const text& title) override;
  void notifyAssociationsChanged() override;
  ProcessKind processKind() override;
  bool elevated() override;
  // Also true for an administrator whose token is filtered under UAC, even though elevated() is
  // false then.
  bool administrator() override;

 private:
  // process is a process handle carried as void*; while waiting, queued input goes to pump, or to
  // processMessages when pump is empty.
  void waitForProcess(void* process, const std::function<void()>& pump);
};

}  // namespace qh
