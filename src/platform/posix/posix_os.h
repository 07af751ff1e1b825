// The posix backend of the Os interface. Its rooted mode is portable, so the tests of the
// engines and models run against it natively and, built for Windows, under Wine too.
//
// Two modes:
//  - rooted (tests): drive-letter paths map onto a root folder ("c:\x\y" -> ROOT/c/x/y, each
//    component matched without regard to ASCII case, as on Windows); the environment, special
//    folders and the clock are the backend's own, set up like a typical Windows machine; the
//    registry, links, shell execution and processes are recorded.
//  - native (the Linux console builder): plain POSIX paths pass through, the environment is the
//    process's, "appdata" is $XDG_CONFIG_HOME or ~/.config, processes really run.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "platform/os.h"

namespace qh {

struct RegValue {
  enum class Type { String, ExpandString, Dword, Binary } type = Type::String;
  text str;
  uint32_t dword = 0;
  std::string binary;
};

// A registry kept in memory: keys by their full path, compared without ASCII case.
class RecordingRegistry {
 public:
  struct Key {
    text path;                                          // as first created
    std::map<text, std::pair<text, RegValue>> values;   // lower-cased name -> (name, value)
  };

  bool keyExists(RegRoot root, const text& key) const;
  void createKey(RegRoot root, const text& key);
  void setValue(RegRoot root, const text& key, const text& name, RegValue value);
  const RegValue* value(RegRoot root, const text& key, const text& name) const;
  bool deleteValue(RegRoot root, const text& key, const text& name);
  bool deleteTree(RegRoot root, const text& key);
  const std::map<text, Key>& keys() const { return keys_; }
  // Lines "ROOT\key\name=value" for every value, sorted; handy in test assertions.
  std::vector<text> dump() const;

 private:
  static text id(RegRoot root, const text& key);
  std::map<text, Key> keys_;
};

class PosixOs : public Os {
 public:
  // Native mode (Linux).
  PosixOs();
  // Rooted mode: drive paths live under `root` (created if missing).
  explicit PosixOs(const std::filesystem::path& root);

  // ---- what tests look at and steer ----
  RecordingRegistry registry;
  std::map<int, text> shellFolders;          // CSIDL -> path text (rooted defaults preset)
  std::map<text, text> environment;          // lower-cased name -> value (rooted mode)
  text systemTempPath;                       // what tempPath() answers (rooted mode)
  std::vector<Link> links;
  std::vector<ShellRequest> shellRequests;
  std::vector<text> processCommands;
  std::vector<text> recycled;
  std::function<ShellResult(const ShellRequest&)> onShellExecute;         // default: started, exit 0
  std::function<ShellResult(const text&, const text&, bool)> onStartProcess;
  std::function<void()> onProcessMessages;
  int messagePumps = 0;
  // Paths (and everything below them) that refuse to be written, as a folder without rights would.
  std::vector<text> readOnlyPaths;
  // Registry roots that refuse writes (a user without administrator rights).
  std::set<RegRoot> readOnlyRoots;
  // Virtual clock (rooted mode): waits advance it at once. When `inputEveryMs` is set, window
  // input "arrives" at that interval during waits.
  uint32_t virtualTicks = 1000;
  uint32_t inputEveryMs = 0;

  bool rooted() const { return rooted_; }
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
  std::filesystem::path nativePath(const text& path) override;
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

  text shellFolder(int csidl) override;
  std::optional<text> getEnv(const text& name) override;
  bool setEnv(const text& name, const std::optional<text>& value) override;
  text tempPath() override;

  bool createLink(const Link& link) override;
  ShellResult shellExecute(const ShellRequest& request) override;
  ShellResult startProcess(const text& commandLine, const text& directory, bool wait) override;

  uint32_t tickCount() override;
  bool waitForInput(uint32_t ms) override;
  void processMessages() override;
  text lastError() override { return lastError_; }

 private:
  bool fail(const text& message);
  bool failCode(const std::error_code& ec);
  bool writable(const text& path);
  bool regWritable(RegRoot root);
  bool regWrite(RegRoot root, const text& key, const text& name, RegValue v);

  bool rooted_ = false;
  std::filesystem::path root_;
  std::map<std::u16string, uint32_t> extraAttributes_;  // native path -> hidden/readonly/system bits
  text lastError_;
};

}  // namespace qh
