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
  std::function<ShellResult(const ShellRequest&)> onShellExecute;         // default: started, exit 0
  std::function<ShellResult(const text&, const text&, bool)> onStartProcess;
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
  bool createDir(const text& path) override;
  bool removeDir(const text& path) override;
  bool deleteFile(const text& path) override;
  bool copyFile(const text& from, const text& to, bool failIfExists) override;
  bool moveFile(const text& from, const text& to) override;
  bool readFile(const text& path, std::string& bytes) override;
  bool writeFile(const text& path, std::string_view bytes) override;
  std::optional<uint64_t> fileSize(const text& path) override;
  std::optional<uint32_t> getAttributes(const text& path) override;
  bool setAttributes(const text& path, uint32_t attributes) override;
  std::vector<DirEntry> listDir(const text& folder, const text& mask) override;
  std::vector<Drive> drives() override;
  bool recycle(const text& path) override;
  native_path nativePath(const text& path) override;
  // The same path as the C++ library takes it, for the sandbox's own file calls.
  std::filesystem::path fsPath(const text& path);
  std::optional<uint64_t> freeSpace(const text& path) override;
  std::vector<text> programsUsing(const text&) override { return {}; }
  text exeFolder() override;

  bool regKeyExists(RegRoot root, const text& key) override;
  bool regCreateKey(RegRoot root, const text& key) override;
  std::optional<text> regReadString(RegRoot root, const text& key, const text& name) override;
  std::optional<uint32_t> regReadDword(RegRoot root, const text& key, const text& name) override;
  bool regWriteString(RegRoot root, const text& key, const text& name, const text& value) override;
  bool regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) override;
  bool regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) override;
  bool regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) override;
  bool regDeleteValue(RegRoot root, const text& key, const text& name) override;
  bool regDeleteKeyTree(RegRoot root, const text& key) override;
  bool regDeleteEmptyKey(RegRoot root, const text& key) override;
  std::vector<text> regSubKeys(RegRoot root, const text& key) override;

  text shellFolder(int csidl) override;
  std::optional<text> getEnv(const text& name) override;
  bool setEnv(const text& name, const std::optional<text>& value) override;
  text tempPath() override;

  bool createLink(const Link& link) override;
  ShellResult shellExecute(const ShellRequest& request) override;
  ShellResult startProcess(const text& commandLine, const text& directory, bool wait) override;
  HttpResponse httpGet(const HttpRequest& request) override;

  uint32_t tickCount() override;
  bool waitForInput(uint32_t ms) override;
  void processMessages() override;
  void notifyAssociationsChanged() override { ++associationNotices; }
  bool restoreWindow(const text&) override { return false; }
  text lastError() override { return lastError_; }
  ProcessKind processKind() override { return process; }
  bool elevated() override { return isElevated; }
  bool administrator() override { return isAdministrator || isElevated; }

 private:
  bool fail(const text& message);
  bool failCode(const std::error_code& ec);
  bool writable(const text& path);
  bool regWritable(RegRoot root);
  RegRoot seen(RegRoot root) const;
  bool regWrite(RegRoot root, const text& key, const text& name, RegValue v);

  std::filesystem::path root_;
  std::map<std::u16string, uint32_t> extraAttributes_;  // native path -> hidden/readonly/system bits
  text lastError_;
  std::mutex httpMutex_;
};

}  // namespace qh::test
