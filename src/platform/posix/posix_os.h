// The Linux backend of the Os interface, which the console builder runs on.
//
// Paths: the engines build Windows path texts, so drive-letter paths are mapped the way Wine
// maps them: "Z:\" is the Linux root ("Z:\home\a\b.txt" is "/home/a/b.txt"), other letters
// are folders given with mapDrive(), and a letter nobody mapped fails cleanly. Plain POSIX paths
// pass through. Components are matched exactly (Linux names are case sensitive); only the drive
// letter is not. The places the system reports (program folder, temporary folder, AppData) come
// back in the Windows form, so that the engines can keep appending "\"-separated parts.
//
// Linux has no registry, shortcuts or recycle bin: the registry is kept in memory for the
// run, links and recycling fail with a message saying so.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "platform/os.h"
#include "platform/recording_registry.h"

namespace qh {

class PosixOs : public Os {
 public:
  PosixOs();

  // Maps drive `letter` (any case) onto the folder `root`; "Z:" is always the Linux root.
  void mapDrive(char16_t letter, const std::filesystem::path& root);
  // "Z:\..." with "\" for an absolute POSIX path ("/" is "Z:\").
  static text windowsPath(const std::filesystem::path& absolutePosixPath);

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
  // Empty when the path names a drive that is not mapped.
  native_path nativePath(const text& path) override;
  std::optional<uint64_t> freeSpace(const text& path) override;
  std::vector<text> programsUsing(const text&) override { return {}; }  // Linux cannot tell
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
  HttpResponse httpGet(const HttpRequest& request) override;  // posix_http.cpp

  uint32_t tickCount() override;
  bool waitForInput(uint32_t ms) override;
  void processMessages() override {}
  // No windows, no shell, and the console builder runs with the rights it has.
  bool restoreWindow(const text&) override { return false; }
  void notifyAssociationsChanged() override {}
  ProcessKind processKind() override { return ProcessKind::Native64; }
  bool elevated() override { return true; }
  bool administrator() override { return true; }

 private:
  // The mapped path; fails, saying which, for an unmapped drive or a network path.
  Result<std::filesystem::path> resolve(const text& path);
  bool readOnly(const std::filesystem::path& p);
  Result<uint32_t> spawn(const std::vector<std::string>& argv, const text& directory, bool wait);

  std::map<char16_t, std::filesystem::path> drives_;  // lower-case letter -> folder
  RecordingRegistry registry_;
};

// Splits a parameter text into arguments the way a shell splits words: on blanks, with double
// quotes grouping (and removed); "" is an empty argument.
std::vector<text> splitArguments(text_view parameters);

}  // namespace qh
