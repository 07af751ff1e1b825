// The machine the engines' and models' tests run against: an Os whose drive-letter paths live
// under a root folder ("c:\x\y" -> ROOT/c/x/y, each component matched without regard to ASCII
// case, as on Windows), whose environment, special folders and clock are its own, set up like a
// typical Windows machine, and which records the registry, links, shell starts and processes
// for the test to look at. It is portable: built for Windows, the same tests run under Wine.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "platform/os.h"
#include "platform/recording_registry.h"

namespace qh::test {

class SandboxOs : public Os {
 public:
  // Drive paths live under `root` (created if missing).
  explicit SandboxOs(const std::filesystem::path& root);

  // ---- what tests look at and steer ----
  RecordingRegistry registry;
  std::map<int, text> shellFolders;          // CSIDL -> path text (a typical machine preset)
  std::map<text, text> environment;          // lower-cased name -> value
  text systemTempPath;                       // what tempPath() answers
  std::vector<Link> links;
  std::vector<ShellRequest> shellRequests;
  std::vector<text> processCommands;
  std::vector<text> recycled;
  int associationNotices = 0;                // notifyAssociationsChanged() calls
  // What a start gives: the exit code, or a failure to start (default: started, exit code 0).
  std::function<Result<uint32_t>(const ShellRequest&)> onShellExecute;
  std::function<Result<uint32_t>(const text&, const text&, bool)> onStartProcess;
  std::function<void()> onProcessMessages;
  // HTTP: every request is recorded; the hook answers (default: a failed request, as offline).
  // Requests may come from a worker thread; read `httpRequests` once that work has ended.
  std::vector<HttpRequest> httpRequests;
  std::function<HttpResponse(const HttpRequest&)> onHttpGet;
  int messagePumps = 0;
  // Paths (and everything below them) that refuse to be written, as a folder without rights would.
  std::vector<text> readOnlyPaths;
  // What freeSpace() answers for every folder; nothing: the system cannot tell.
  std::optional<uint64_t> freeBytes;
  // Registry roots that refuse writes (a user without administrator rights).
  std::set<RegRoot> readOnlyRoots;
  // Virtual clock: waits advance it at once. When `inputEveryMs` is set, window input "arrives"
  // at that interval during waits.
  // How the process sees Windows, and its rights. A 32-bit process on 64-bit Windows keeps the
  // registry's 64-bit view (RegRoot::LocalMachine64, ClassesRoot64) apart from its own; a
  // 64-bit process and 32-bit Windows have one view.
  ProcessKind process = ProcessKind::Wow64;
  bool isElevated = true;
  bool isAdministrator = true;
  uint32_t virtualTicks = 1000;
  uint32_t inputEveryMs = 0;

  const std::filesystem::path& root() const { return root_; }

  // ---- Os ----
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
  native_path nativePath(const text& path) override;
  // The same path as the C++ library takes it, for the sandbox's own file calls.
  std::filesystem::path fsPath(const text& path);
  std::optional<uint64_t> freeSpace(const text& path) override;
  std::vector<text> programsUsing(const text&) override { return {}; }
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

  text shellFolder(int csidl) override;
  std::optional<text> getEnv(const text& name) override;
  Result<> setEnv(const text& name, const std::optional<text>& value) override;
  text tempPath() override;

  Result<> createLink(const Link& link) override;
  Result<uint32_t> shellExecute(const ShellRequest& request) override;
  Result<uint32_t> startProcess(const text& commandLine, const text& directory, bool wait) override;
  HttpResponse httpGet(const HttpRequest& request) override;

  uint32_t tickCount() override;
  bool waitForInput(uint32_t ms) override;
  void processMessages() override;
  void notifyAssociationsChanged() override { ++associationNotices; }
  bool restoreWindow(const text&) override { return false; }
  ProcessKind processKind() override { return process; }
  bool elevated() override { return isElevated; }
  bool administrator() override { return isAdministrator || isElevated; }

 private:
  Result<> writable(const text& path);
  Result<> regWritable(RegRoot root);
  RegRoot seen(RegRoot root) const;
  Result<> regWrite(RegRoot root, const text& key, const text& name, RegValue v);

  std::filesystem::path root_;
  std::map<std::u16string, uint32_t> extraAttributes_;  // native path -> hidden/readonly/system bits
  std::mutex httpMutex_;
};

}  // namespace qh::test
