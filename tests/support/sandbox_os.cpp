/*
 * Implements the test machine on a real folder: every path text goes through fsPath, which maps a
 * drive letter, a UNC prefix or a driveless path onto a subfolder of the root and matches each
 * component against the names already on disk. Write-type file calls first check writable against
 * readOnlyPaths. Attributes beyond Directory and Archive live only in extraAttributes_, keyed by
 * the normalized mapped path. Registry calls fold the root through seen, check readOnlyRoots on
 * writes and defer to the RecordingRegistry. Shell starts, processes and HTTP requests are
 * recorded and answered by the test's hooks, and the clock advances only when a wait asks it to.
 */
#include "support/sandbox_os.h"

#include <errno.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <strings.h>
#endif

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace qh::test {
namespace {
// A key for a native path that compares the same however it was spelled.
std::u16string pathKey(const fs::path& p) { return p.lexically_normal().generic_u16string(); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

SandboxOs::SandboxOs(const fs::path& root) : root_(root) {
  // Drive c must exist from the start: drives() lists only existing letter folders, and driveless
  // paths land under c.
  fs::create_directories(root_ / "c");
  // A typical Windows machine with one user, "user".
  shellFolders = {
      {csidl::Desktop, u"C:\\Users\\user\\Desktop"},
      {csidl::DesktopDirectory, u"C:\\Users\\user\\Desktop"},
      {csidl::LocalAppData, u"C:\\Users\\user\\AppData\\Local"},
      {csidl::Programs, u"C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {csidl::Favorites, u"C:\\Users\\user\\Favorites"},
      {csidl::Startup, u"C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {csidl::CommonDesktop, u"C:\\Users\\Public\\Desktop"},
      {csidl::AppData, u"C:\\Users\\user\\AppData\\Roaming"},
      {csidl::CommonPrograms, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {csidl::CommonStartup, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
      {csidl::Windows, u"C:\\Windows"},
      {csidl::System, u"C:\\Windows\\system32"},
      {csidl::ProgramFiles, u"C:\\Program Files (x86)"},
  };
  // Keys are lower-case because getEnv and setEnv look names up through asciiLower; a key spelled
  // with capitals here could never be found.
  environment = {
      {u"windir", u"C:\\Windows"},
      {u"temp", u"C:\\Users\\user\\AppData\\Local\\Temp"},
      {u"tmp", u"C:\\Users\\user\\AppData\\Local\\Temp"},
      {u"userprofile", u"C:\\Users\\user"},
      {u"appdata", u"C:\\Users\\user\\AppData\\Roaming"},
      {u"localappdata", u"C:\\Users\\user\\AppData\\Local"},
      {u"programw6432", u"C:\\Program Files"},
      {u"public", u"C:\\Users\\Public"},
      {u"homedrive", u"C:"},
      {u"homepath", u"\\Users\\user"},
      {u"programdata", u"C:\\ProgramData"},
  };
  // Kept with its trailing backslash; tempPath() returns this text unchanged.
  systemTempPath = u"C:\\Users\\user\\AppData\\Local\\Temp\\";
}

namespace {
Error fail(text message) { return Error{std::move(message)}; }
// The error's system message is converted from UTF-8 into the failure text.
Error failCode(const std::error_code& ec) { return fail(fromUtf8(ec.message())); }
}  // namespace

// Both sides go through fsPath and pathKey, so case, separators and ".." compare alike. The "/"
// suffix makes "c:\data" block "c:\data\x" but not "c:\database". An empty list returns before any
// path mapping.
Result<> SandboxOs::writable(const text& path) {
  if (readOnlyPaths.empty()) return {};
  const std::u16string target = pathKey(fsPath(path));
  for (const text& ro : readOnlyPaths) {
    const std::u16string base = pathKey(fsPath(ro));
    if (target == base || target.starts_with(base + u"/")) return fail(u"Access is denied.");
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

// ASCII letters only, so "1:" or a non-Latin letter followed by a colon is not taken as a drive.
bool isDriveLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Finds an existing entry of `dir` equal to `name` without regard to ASCII case. A Windows file
// system already compares names so. Elsewhere the folder is read with readdir and compared as
// bytes: installs of thousands of files ask for one missing name per file, and converting every
// entry of a large folder to UTF-16 on each of those lookups made such tests quadratic in time.
fs::path matchCase(const fs::path& dir, const text& name) {
#ifdef _WIN32
  // Returned as given; the Windows file system resolves the case itself.
  return fs::path(name);
#else
  const fs::path wanted(name);
  std::error_code ec;
  // Fast path: an exact match needs no folder scan.
  if (fs::exists(dir / wanted, ec)) return wanted;
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened, such as one not yet created, keeps the caller's spelling, so
  // new files and folders get the name as asked.
  if (!d) return wanted;
  fs::path found = wanted;
  while (const dirent* e = readdir(d)) {
    // The first entry that matches is taken. If none matches, `found` stays the wanted spelling.
    if (strcasecmp(e->d_name, wanted.c_str()) == 0) {  // the C locale folds ASCII letters only
      found = fs::path(e->d_name);
      break;
    }
  }
  closedir(d);
  return found;
#endif
}

}  // namespace

native_path SandboxOs::nativePath(const text& path) { return fsPath(path).native(); }

// Example: "C:\Users\USER\..\x" gives ROOT/c/Users/x, "\\srv\share\f" gives ROOT/unc/srv/share/f,
// and "dir\f" or "\dir\f" gives ROOT/c/dir/f.
fs::path SandboxOs::fsPath(const text& path) {
  const bool drive = path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':';
  const bool unc = path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
  fs::path out = root_;
  text rest;
  if (drive) {
    // The letter is lower-cased so "C:" and "c:" share one folder, which is the folder drives()
    // reports.
    out /= fs::path(text(1, asciiLower(path[0])));
    rest = path.substr(2);
  } else if (unc) {
    out /= "unc";
    rest = path.substr(2);
  } else {
    // A relative or rooted-without-drive path in the sandbox: on drive c.
    out /= "c";
    rest = path;
  }
  size_t from = 0;
  // `<=` lets the part after a final separator be examined; it is empty and skipped. Both "\" and
  // "/" split parts.
  while (from <= rest.size()) {
    size_t at = rest.find_first_of(u"\\/", from);
    text part = rest.substr(from, at == text::npos ? text::npos : at - from);
    // Empty parts, from doubled or leading separators, and "." add nothing.
    if (!part.empty() && part != u".") {
      if (part == u"..") {
        // Example: with out at ROOT/c, the parent is ROOT, so ".." leaves out unchanged and
        // "c:\..\x" stays ROOT/c/x.
        if (out != root_ && out.parent_path() != root_) out = out.parent_path();  // never above the drive
      } else {
        // Each part is matched in the folder built so far, so "USERS" reaches an existing "Users".
        out /= matchCase(out, part);
      }
    }
    if (at == text::npos) break;
    from = at + 1;
  }
  return out;
}

// Answers the real folder of the running test binary, outside the sandbox, ending in a separator.
text SandboxOs::exeFolder() {
#ifdef _WIN32
  wchar_t buf[32768];
  // `n` is the number of characters copied, so the string takes no trailing nulls from the buffer.
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  fs::path exe(std::wstring(buf, n));
  return exe.parent_path().u16string() + u"\\";
#else
  std::error_code ec;
  // The procfs link names the running executable.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().u16string() + u"/";
#endif
}

// ---------------------------------------------------------------------------------------------
// Files

bool SandboxOs::fileExists(const text& path) {
  std::error_code ec;
  // The error_code overload turns failures such as a missing parent into false instead of
  // throwing.
  return fs::is_regular_file(fsPath(path), ec);
}

bool SandboxOs::dirExists(const text& path) {
  std::error_code ec;
  return fs::is_directory(fsPath(path), ec);
}

Result<> SandboxOs::createDir(const text& path) {
  // An existing folder succeeds before the read-only check, so creating it again under a read-only
  // path does not fail.
  if (dirExists(path)) return {};
  if (Result<> w = writable(path); !w) return w;
  std::error_code ec;
  fs::path p = fsPath(path);
  // Only one level is created: a missing parent fails, as on Windows.
  if (!fs::is_directory(p.parent_path(), ec)) return fail(u"The system cannot find the path specified.");
  // create_directory returns false without an error when the folder appeared meanwhile; only a set
  // error code fails.
  if (!fs::create_directory(p, ec) && ec) return failCode(ec);
  return {};
}

Result<> SandboxOs::removeDir(const text& path) {
  if (Result<> w = writable(path); !w) return w;
  std::error_code ec;
  fs::path p = fsPath(path);
  if (!fs::is_directory(p, ec)) return fail(u"The system cannot find the file specified.");
  // Only an empty folder is removed; a whole tree goes through recycle.
  if (!fs::is_empty(p, ec)) return fail(u"The directory is not empty.");
  if (!fs::remove(p, ec)) return failCode(ec);
  return {};
}

Result<> SandboxOs::deleteFile(const text& path) {
  if (Result<> w = writable(path); !w) return w;
  fs::path p = fsPath(path);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return fail(u"The system cannot find the file specified.");
  // Missing attributes read as 0, so only an explicit read-only bit refuses.
  if (getAttributes(path).value_or(0) & attr::ReadOnly) return fail(u"Access is denied.");
  if (!fs::remove(p, ec)) return failCode(ec);
  // Dropping the extra bits means a new file at this path starts without read-only or hidden.
  extraAttributes_.erase(pathKey(p));
  return {};
}

Result<> SandboxOs::copyFile(const text& from, const text& to, bool failIfExists) {
  // Only the destination must be writable; a source under a read-only path can still be copied.
  if (Result<> w = writable(to); !w) return w;
  std::error_code ec;
  fs::path src = fsPath(from), dst = fsPath(to);
  if (!fs::is_regular_file(src, ec)) return fail(u"The system cannot find the file specified.");
  if (fs::exists(dst, ec)) {
    if (failIfExists) return fail(u"The file exists.");
    // A read-only destination refuses even when overwriting is allowed.
    if (getAttributes(to).value_or(0) & attr::ReadOnly) return fail(u"Access is denied.");
  }
  // MinGW's copy_file refuses to overwrite ("File exists") whatever the option says, so the old
  // copy goes first, as CopyFile would replace it.
  if (fs::exists(dst, ec)) fs::remove(dst, ec);
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(fromUtf8(ec.message()));
  return {};
}

Result<> SandboxOs::moveFile(const text& from, const text& to) {
  // Both ends must be writable, since the source disappears from its folder.
  if (Result<> w = writable(from); !w) return w;
  if (Result<> w = writable(to); !w) return w;
  std::error_code ec;
  fs::path dst = fsPath(to);
  // An existing destination always fails; the rename is never allowed to replace it.
  if (fs::exists(dst, ec)) return fail(u"Cannot create a file when that file already exists.");
  fs::rename(fsPath(from), dst, ec);
  if (ec) return fail(fromUtf8(ec.message()));
  return {};
}

Result<std::string> SandboxOs::readFile(const text& path) {
  std::ifstream f(fsPath(path), std::ios::binary);
  // A stream can open a directory on some systems, so a directory is refused explicitly.
  if (!f || fs::is_directory(fsPath(path))) return fail(u"The system cannot find the file specified.");
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

Result<> SandboxOs::writeFile(const text& path, std::string_view bytes) {
  if (Result<> w = writable(path); !w) return w;
  // A file marked read-only through setAttributes refuses writes, although it stays writable on
  // disk.
  if (getAttributes(path).value_or(0) & attr::ReadOnly) return fail(u"Access is denied.");
  std::ofstream f(fsPath(path), std::ios::binary | std::ios::trunc);
  if (!f) return fail(u"The system cannot write the file: " + fromUtf8(strerror(errno)));
  f.write(bytes.data(), std::streamsize(bytes.size()));
  f.close();
  // close flushes the buffered bytes, so a write error can first show here.
  if (!f) return fail(u"The system cannot write the file: " + fromUtf8(strerror(errno)));
  return {};
}

std::optional<uint64_t> SandboxOs::fileSize(const text& path) {
  std::error_code ec;
  auto n = fs::file_size(fsPath(path), ec);
  // Any error, including a missing path or a directory, gives no size.
  if (ec) return std::nullopt;
  return n;
}

std::optional<uint32_t> SandboxOs::getAttributes(const text& path) {
  fs::path p = fsPath(path);
  std::error_code ec;
  auto st = fs::status(p, ec);
  if (ec || !fs::exists(st)) return std::nullopt;
  // Example: a file given Hidden by setAttributes reads as Archive | Hidden.
  uint32_t a = fs::is_directory(st) ? attr::Directory : attr::Archive;
  auto extra = extraAttributes_.find(pathKey(p));
  if (extra != extraAttributes_.end()) a |= extra->second;
  return a;
}

Result<> SandboxOs::setAttributes(const text& path, uint32_t attributes) {
  fs::path p = fsPath(path);
  std::error_code ec;
  if (!fs::exists(p, ec)) return fail(u"The system cannot find the file specified.");
  // Only read-only, hidden and system are kept, and the new set replaces the old one, so passing 0
  // clears read-only. Directory and Archive always come from disk.
  extraAttributes_[pathKey(p)] = attributes & (attr::ReadOnly | attr::Hidden | attr::System);
  return {};
}

std::vector<DirEntry> SandboxOs::listDir(const text& folder, const text& mask) {
  std::vector<DirEntry> out;
  std::error_code ec;
  fs::path dir = fsPath(folder);
  // An error opening or advancing the iterator ends the loop, giving an empty or partial list.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    text name = it->path().filename().u16string();
    if (!wildcardMatch(mask, name)) continue;
    DirEntry e;
    e.name = name;
    std::error_code ec2;
    e.isDir = it->is_directory(ec2);
    e.size = e.isDir ? 0 : it->file_size(ec2);
    e.attributes = e.isDir ? attr::Directory : attr::Archive;
    auto extra = extraAttributes_.find(pathKey(it->path()));
    if (extra != extraAttributes_.end()) e.attributes |= extra->second;
    out.push_back(std::move(e));
  }
  // Sorting without regard to ASCII case makes the order independent of the file system. Example:
  // "b", "A", "c" gives A, b, c.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    return asciiLower(a.name) < asciiLower(b.name);
  });
  return out;
}

std::vector<Drive> SandboxOs::drives() {
  std::vector<Drive> out;
  std::error_code ec;
  // Only one-letter folders are drives, so "unc" is never listed.
  for (char c = 'a'; c <= 'z'; ++c)
    if (fs::is_directory(root_ / fs::path(std::string(1, c)), ec))
      out.push_back({text{char16_t(c), u':', u'\\'}, DriveKind::Fixed, u""});
  return out;
}

Result<> SandboxOs::recycle(const text& path) {
  if (Result<> w = writable(path); !w) return w;
  std::error_code ec;
  fs::path p = fsPath(path);
  if (!fs::exists(p, ec)) return fail(u"The system cannot find the path specified.");
  // The whole tree is removed and the caller's path text is recorded for the test to check.
  fs::remove_all(p, ec);
  if (ec) return fail(fromUtf8(ec.message()));
  recycled.push_back(path);
  return {};
}

// ---------------------------------------------------------------------------------------------
// Registry

RegRoot SandboxOs::seen(RegRoot root) const {
  // Only a 32-bit process on 64-bit Windows has two views; elsewhere the 64-bit flag changes
  // nothing (a 64-bit process sees the 64-bit view anyway, 32-bit Windows has no other).
  if (process == ProcessKind::Wow64) return root;
  // Outside Wow64 the 64-bit roots fold onto the plain ones, so a value written under
  // LocalMachine64 is read back under LocalMachine.
  if (root == RegRoot::LocalMachine64) return RegRoot::LocalMachine;
  if (root == RegRoot::ClassesRoot64) return RegRoot::ClassesRoot;
  return root;
}

// Callers pass the folded root, so outside Wow64 a read-only LocalMachine also refuses
// LocalMachine64 writes. Under Wow64 each root must be listed separately.
Result<> SandboxOs::regWritable(RegRoot root) {
  if (readOnlyRoots.count(root)) return fail(u"Access is denied.");
  return {};
}

Result<> SandboxOs::regWrite(RegRoot root, const text& key, const text& name, RegValue v) {
  if (Result<> w = regWritable(root); !w) return w;
  registry.setValue(root, key, name, std::move(v));
  return {};
}

bool SandboxOs::regKeyExists(RegRoot root, const text& key) {
  root = seen(root);
  return registry.keyExists(root, key);
}

Result<> SandboxOs::regCreateKey(RegRoot root, const text& key) {
  root = seen(root);
  // An existing key succeeds before the rights check, so creating it again under a read-only root
  // does not fail.
  if (registry.keyExists(root, key)) return {};
  if (Result<> w = regWritable(root); !w) return w;
  registry.createKey(root, key);
  return {};
}

std::optional<text> SandboxOs::regReadString(RegRoot root, const text& key, const text& name) {
  root = seen(root);
  return registry.readString(root, key, name);
}

std::optional<uint32_t> SandboxOs::regReadDword(RegRoot root, const text& key, const text& name) {
  root = seen(root);
  return registry.readDword(root, key, name);
}

Result<> SandboxOs::regWriteString(RegRoot root, const text& key, const text& name, const text& value) {
  root = seen(root);
  // Positional initializer: type, then text, number and bytes, with the unused fields left empty.
  return regWrite(root, key, name, {RegValue::Type::String, value, 0, {}});
}

Result<> SandboxOs::regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) {
  root = seen(root);
  return regWrite(root, key, name, {RegValue::Type::ExpandString, value, 0, {}});
}

Result<> SandboxOs::regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) {
  root = seen(root);
  return regWrite(root, key, name, {RegValue::Type::Dword, {}, value, {}});
}

Result<> SandboxOs::regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) {
  root = seen(root);
  return regWrite(root, key, name, {RegValue::Type::Binary, {}, 0, value});
}

Result<> SandboxOs::regDeleteValue(RegRoot root, const text& key, const text& name) {
  root = seen(root);
  if (Result<> w = regWritable(root); !w) return w;
  // A false return from the registry means the value was not there.
  if (!registry.deleteValue(root, key, name)) return fail(u"The system cannot find the file specified.");
  return {};
}

Result<> SandboxOs::regDeleteKeyTree(RegRoot root, const text& key) {
  root = seen(root);
  if (Result<> w = regWritable(root); !w) return w;
  if (!registry.deleteTree(root, key)) return fail(u"The system cannot find the file specified.");
  return {};
}

std::vector<text> SandboxOs::regSubKeys(RegRoot root, const text& key) {
  root = seen(root);
  return registry.subKeys(root, key);
}

// Every folder gets the same answer; an empty freeBytes means the size is unknown.
std::optional<uint64_t> SandboxOs::freeSpace(const text&) { return freeBytes; }

Result<> SandboxOs::regDeleteEmptyKey(RegRoot root, const text& key) {
  root = seen(root);
  if (Result<> w = regWritable(root); !w) return w;
  if (!registry.deleteEmptyKey(root, key)) return fail(u"The key is not empty or does not exist.");
  return {};
}

// ---------------------------------------------------------------------------------------------
// System places

text SandboxOs::shellFolder(int id) {
  // An id not in the map gives an empty text.
  auto it = shellFolders.find(id);
  return it == shellFolders.end() ? text() : it->second;
}

std::optional<text> SandboxOs::getEnv(const text& name) {
  // Example: getEnv(u"TEMP") finds the "temp" entry.
  auto it = environment.find(asciiLower(name));
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

Result<> SandboxOs::setEnv(const text& name, const std::optional<text>& value) {
  // No value removes the variable.
  if (value) environment[asciiLower(name)] = *value;
  else environment.erase(asciiLower(name));
  return {};
}

text SandboxOs::tempPath() { return systemTempPath; }

// ---------------------------------------------------------------------------------------------
// Shell and processes

Result<> SandboxOs::createLink(const Link& link) {
  if (Result<> w = writable(link.linkPath); !w) return w;
  // A small stand-in file, so the link exists on disk where the engines look for it.
  if (Result<> w = writeFile(link.linkPath, toUtf8(u"[link]\r\ntarget=" + link.target + u"\r\narguments=" +
                                                     link.arguments + u"\r\nworkdir=" + link.workingDir + u"\r\n"));
      !w)
    return w;
  links.push_back(link);
  return {};
}

Result<uint32_t> SandboxOs::shellExecute(const ShellRequest& request) {
  // Recorded before the hook runs, so a start that the hook fails still appears in shellRequests.
  shellRequests.push_back(request);
  // A waiting start keeps the window live; one call lets a test see that it does.
  if (request.wait && request.whileWaiting) request.whileWaiting();
  if (onShellExecute) return onShellExecute(request);
  return 0u;
}

HttpResponse SandboxOs::httpGet(const HttpRequest& request) {
  // The hook is copied under the lock and called outside it, so a slow hook does not hold up
  // requests from other threads.
  std::function<HttpResponse(const HttpRequest&)> hook;
  {
    std::lock_guard<std::mutex> lock(httpMutex_);
    httpRequests.push_back(request);
    hook = onHttpGet;
  }
  if (hook) return hook(request);
  // Without a hook every request fails, with the asked URL as the final one.
  HttpResponse offline;
  offline.finalUrl = request.url;
  offline.error = u"no network in the sandbox";
  return offline;
}

Result<uint32_t> SandboxOs::startProcess(const text& commandLine, const text& directory, bool wait) {
  // Recorded first; without a hook the process counts as started, with exit code 0.
  processCommands.push_back(commandLine);
  if (onStartProcess) return onStartProcess(commandLine, directory, wait);
  return 0u;
}

// ---------------------------------------------------------------------------------------------
// Clock and message pump

uint32_t SandboxOs::tickCount() { return virtualTicks; }

bool SandboxOs::waitForInput(uint32_t ms) {
  // Example: with inputEveryMs 50, a 200 ms wait adds 50 ticks and reports input. With 0, or a
  // value of 200 or more, it adds the full 200 and reports none.
  if (inputEveryMs > 0 && inputEveryMs < ms) {
    virtualTicks += inputEveryMs;
    return true;
  }
  virtualTicks += ms;
  return false;
}

void SandboxOs::processMessages() {
  // Counted for the test, then the hook can act as if time passed in the pump.
  ++messagePumps;
  if (onProcessMessages) onProcessMessages();
}

}  // namespace qh::test
