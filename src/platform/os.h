// The operating-system interface. Engines and window models take an `Os&` and never call the
// system directly, so the same code runs against the real Windows API (win32 backend), the
// Linux backend of the console builder (posix backend) and the tests' sandbox machine
// (tests/support/sandbox_os.h: drive paths under a scratch folder, a recording registry).
//
// An Os is four interfaces, one per concern: FileSystem, Registry, Shell and Clock. Code that
// needs one concern may take only that one. Every function is pure, so a backend that misses one
// does not build; a wrapper derives from ForwardingOs and overrides only the concerns it changes.
//
// Paths are Windows path texts ("c:\program files\app\x.exe"). The win32 backend hands them to
// the wide-character API; the posix backend maps drive letters the way Wine does ("Z:\" is "/")
// and passes plain POSIX paths through.
//
// A call that changes something returns a Result: on failure it carries the system's message,
// for the places that show it to the user. What only asks (does it exist, what does it hold)
// answers with a bool or an empty optional, as "no" is not a failure there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/native_path.h"
#include "base/result.h"
#include "base/text.h"

namespace qh {

// The 64-bit roots are the same keys seen through the 64-bit registry view (KEY_WOW64_64KEY):
// what a 32-bit program on 64-bit Windows must use for a 64-bit program's values. Elsewhere
// they are the plain roots.
enum class RegRoot { ClassesRoot, LocalMachine, CurrentUser, ClassesRoot64, LocalMachine64 };

// How the running process sees Windows: 32-bit Windows, a 32-bit process on 64-bit Windows
// (whose "system32" and HKLM\Software are redirected to 32-bit copies), or a 64-bit process.
enum class ProcessKind { Windows32, Wow64, Native64 };

// Shell folder identifiers (the Windows CSIDL numbers).
namespace csidl {
constexpr int Desktop = 0x00;
constexpr int Programs = 0x02;
constexpr int Favorites = 0x06;
constexpr int Startup = 0x07;
constexpr int DesktopDirectory = 0x10;
constexpr int LocalAppData = 0x1c;
constexpr int CommonDesktop = 0x19;
constexpr int AppData = 0x1a;
constexpr int CommonPrograms = 0x17;
constexpr int CommonStartup = 0x18;
constexpr int Windows = 0x24;
constexpr int System = 0x25;
constexpr int ProgramFiles = 0x26;
}  // namespace csidl

// File attribute bits, as Windows numbers them.
namespace attr {
constexpr uint32_t ReadOnly = 0x01;
constexpr uint32_t Hidden = 0x02;
constexpr uint32_t System = 0x04;
constexpr uint32_t Directory = 0x10;
constexpr uint32_t Archive = 0x20;
constexpr uint32_t Normal = 0x80;
}  // namespace attr

struct DirEntry {
  text name;          // bare name
  bool isDir = false;
  uint64_t size = 0;
  uint32_t attributes = 0;
};

enum class DriveKind { Unknown, Removable, Fixed, Remote, CdRom, RamDisk };

struct Drive {
  text root;          // "c:\"
  DriveKind kind = DriveKind::Unknown;
  text label;
};

// A shell link (.lnk) as the installer creates it.
struct Link {
  text linkPath;      // the .lnk file
  text target;
  text arguments;
  text workingDir;
  text description;
  text iconPath;
  int iconIndex = 0;
};

// How a program is started through the shell.
struct ShellRequest {
  text verb;          // "open", "runas" or empty for the default verb
  text file;
  text parameters;
  text directory;
  bool wait = false;  // wait for the process to end and give its exit code
  int show = 1;       // SW_SHOWNORMAL (0 hides the window)
  // Start with the file-system redirection of 32-bit programs on 64-bit Windows switched off
  // (restored right after the start), so "system32" means the real one.
  bool noRedirect = false;
  // While waiting: called whenever window input arrives for the calling thread, so the window
  // stays live. The wait itself ends as soon as the process does. Unset: the Os's own
  // processMessages().
  std::function<void()> whileWaiting;
};

// One HTTP GET. Redirects are followed; connecting, sending and receiving each give up after
// `timeoutMs` of silence, and the whole request, redirects included, ends after `deadlineMs`
// whatever the server does: one that answers a byte at a time never goes silent for long, yet
// cannot hold the caller past the deadline either.
struct HttpRequest {
  // An "http://" or "https://" address. Characters outside printable ASCII are sent as their
  // UTF-8 bytes percent-encoded; everything else goes out as it stands.
  text url;
  uint32_t timeoutMs = 15000;
  uint32_t deadlineMs = 30000;
  size_t maxBytes = 64 * 1024;  // the body is read up to this size; the rest is left unread
};

struct HttpResponse {
  bool ok = false;     // a complete answer with a success status (2xx)
  int status = 0;      // the last status received, 0 when none came
  std::string body;    // the bytes of the answer's body, at most maxBytes
  text finalUrl;       // the address last requested, after any redirects
  bool redirected = false;  // at least one redirect was followed
  text error;          // why it failed, for diagnostics
};

class FileSystem {
 public:
  virtual bool fileExists(const text& path) = 0;        // a file, not a folder
  virtual bool dirExists(const text& path) = 0;
  virtual Result<> createDir(const text& path) = 0;  // one level; succeeds if it exists afterwards
  virtual Result<> removeDir(const text& path) = 0;  // an empty folder
  virtual Result<> deleteFile(const text& path) = 0;
  virtual Result<> copyFile(const text& from, const text& to, bool failIfExists) = 0;
  virtual Result<> moveFile(const text& from, const text& to) = 0;
  virtual Result<std::string> readFile(const text& path) = 0;
  virtual Result<> writeFile(const text& path, std::string_view bytes) = 0;
  virtual std::optional<uint64_t> fileSize(const text& path) = 0;
  virtual std::optional<uint32_t> getAttributes(const text& path) = 0;
  virtual Result<> setAttributes(const text& path, uint32_t attributes) = 0;
  // Entries of `folder` whose names match the wildcard `mask` ("*", "*.dll", "data?.bin"),
  // without "." and "..".
  virtual std::vector<DirEntry> listDir(const text& folder, const text& mask) = 0;
  virtual std::vector<Drive> drives() = 0;
  // Moves a file or folder tree to the recycle bin (no confirmation, no UI).
  virtual Result<> recycle(const text& path) = 0;
  // Bytes free for the caller on the volume that holds the existing folder `path`; nothing when
  // the system cannot tell.
  virtual std::optional<uint64_t> freeSpace(const text& path) = 0;
  // The programs that hold the file `path` open, by their names, where the system can tell
  // (empty otherwise).
  virtual std::vector<text> programsUsing(const text& path) = 0;
  // A shell link file (.lnk). Made through the shell, but what it leaves is a file, and it is
  // recorded and taken back like one.
  virtual Result<> createLink(const Link& link) = 0;
  // The path as the C++ library and third-party code open it (archives do their own I/O).
  virtual native_path nativePath(const text& path) = 0;
  // The folder that holds the running executable, with a trailing "\" (or "/").
  virtual text exeFolder() = 0;

 protected:
  ~FileSystem() = default;  // an object is owned, and deleted, as the Os or the class it is
};

class Registry {
 public:
  // Keys are paths below the root separated by "\"; an empty value name is the default value.
  virtual bool regKeyExists(RegRoot root, const text& key) = 0;
  virtual Result<> regCreateKey(RegRoot root, const text& key) = 0;
  virtual std::optional<text> regReadString(RegRoot root, const text& key, const text& name) = 0;
  virtual std::optional<uint32_t> regReadDword(RegRoot root, const text& key, const text& name) = 0;
  // Writes create the key when it is missing.
  virtual Result<> regWriteString(RegRoot root, const text& key, const text& name, const text& value) = 0;
  virtual Result<> regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) = 0;
  virtual Result<> regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) = 0;
  virtual Result<> regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) = 0;
  virtual Result<> regDeleteValue(RegRoot root, const text& key, const text& name) = 0;
  virtual Result<> regDeleteKeyTree(RegRoot root, const text& key) = 0;
  // The names of the keys directly below `key` (empty when it has none or is not there).
  virtual std::vector<text> regSubKeys(RegRoot root, const text& key) = 0;
  // Deletes `key` only when it holds no values and no sub keys; fails when it is not empty or
  // not there (so a caller can climb towards the root and stop at the first key still in use).
  virtual Result<> regDeleteEmptyKey(RegRoot root, const text& key) = 0;

 protected:
  ~Registry() = default;  // an object is owned, and deleted, as the Os or the class it is
};

// The system's places, the processes it starts, the web and what the process may do.
class Shell {
 public:
  // The folder the shell reports for a CSIDL number, or empty when it has none.
  virtual text shellFolder(int csidl) = 0;
  virtual std::optional<text> getEnv(const text& name) = 0;
  virtual Result<> setEnv(const text& name, const std::optional<text>& value) = 0;
  // The system's temporary path (normally ending with "\"), or empty.
  virtual text tempPath() = 0;

  // Both give the process's exit code when they waited for it, 0 otherwise; they fail when the
  // process could not be started.
  virtual Result<uint32_t> shellExecute(const ShellRequest& request) = 0;
  // Starts a command line without the shell; waits when asked.
  virtual Result<uint32_t> startProcess(const text& commandLine, const text& directory, bool wait) = 0;
  // Tells the shell that file associations changed, so Explorer and "Open with" read them again.
  virtual void notifyAssociationsChanged() = 0;
  // Finds a top-level window by its exact title, brings it to the front and restores it; false
  // when there is none. Safe to call from another thread.
  virtual bool restoreWindow(const text& title) = 0;

  // Safe to call from a worker thread; it touches nothing else of the Os.
  virtual HttpResponse httpGet(const HttpRequest& request) = 0;

  virtual ProcessKind processKind() = 0;
  // The process has administrator rights now.
  virtual bool elevated() = 0;
  // The user is an administrator: elevated, or able to become so when asked (a split token).
  virtual bool administrator() = 0;

 protected:
  ~Shell() = default;  // an object is owned, and deleted, as the Os or the class it is
};

// Time and the message pump.
class Clock {
 public:
  virtual uint32_t tickCount() = 0;
  // Waits up to `ms` milliseconds for window input to the calling thread; true if input came.
  virtual bool waitForInput(uint32_t ms) = 0;
  // Lets the application process all pending window messages.
  virtual void processMessages() = 0;

 protected:
  ~Clock() = default;  // an object is owned, and deleted, as the Os or the class it is
};

// The whole machine.
class Os : public FileSystem, public Registry, public Shell, public Clock {
 public:
  virtual ~Os() = default;
};

// An Os that passes every call on to `machine`. A wrapper that changes one concern derives from
// it and overrides that concern's functions only; everything else reaches the machine without a
// forwarder of its own that could be missed.
class ForwardingOs : public Os {
 public:
  explicit ForwardingOs(Os& machine) : machine_(machine) {}
  // The machine behind the wrapper, for what must not go through it.
  Os& machine() { return machine_; }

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
  std::optional<uint64_t> freeSpace(const text& path) override;
  std::vector<text> programsUsing(const text& path) override;
  Result<> createLink(const Link& link) override;
  native_path nativePath(const text& path) override;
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
  std::vector<text> regSubKeys(RegRoot root, const text& key) override;
  Result<> regDeleteEmptyKey(RegRoot root, const text& key) override;

  text shellFolder(int csidl) override;
  std::optional<text> getEnv(const text& name) override;
  Result<> setEnv(const text& name, const std::optional<text>& value) override;
  text tempPath() override;
  Result<uint32_t> shellExecute(const ShellRequest& request) override;
  Result<uint32_t> startProcess(const text& commandLine, const text& directory, bool wait) override;
  void notifyAssociationsChanged() override;
  bool restoreWindow(const text& title) override;
  HttpResponse httpGet(const HttpRequest& request) override;
  ProcessKind processKind() override;
  bool elevated() override;
  bool administrator() override;

  uint32_t tickCount() override;
  bool waitForInput(uint32_t ms) override;
  void processMessages() override;

 private:
  Os& machine_;
};

// Splits a registry path "HKEY_LOCAL_MACHINE\Software\X" style root names.
std::optional<RegRoot> regRootFromName(text_view name);
text regRootName(RegRoot root);

// True when `name` matches the wildcard `mask` (* and ?), compared case-insensitively
// (ASCII letters only, as Windows file names compare for our purposes).
bool wildcardMatch(text_view mask, text_view name);

// The address as it goes on the wire: UTF-8, with blanks, control characters and bytes outside
// ASCII percent-encoded; every other character is left as it is.
std::string httpWireUrl(text_view url);

}  // namespace qh
