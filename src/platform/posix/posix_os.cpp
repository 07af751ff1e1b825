#include "platform/posix/posix_os.h"

#include <errno.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace qh {
namespace {
// A key for a native path that compares the same however it was spelled.
std::u16string pathKey(const fs::path& p) { return p.lexically_normal().generic_u16string(); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Recording registry

text RecordingRegistry::id(RegRoot root, const text& key) {
  text k = asciiLower(key);
  while (!k.empty() && k.back() == u'\\') k.pop_back();
  while (!k.empty() && k.front() == u'\\') k.erase(0, 1);
  return asciiLower(regRootName(root)) + (k.empty() ? text() : u"\\" + k);
}

bool RecordingRegistry::keyExists(RegRoot root, const text& key) const { return keys_.count(id(root, key)) > 0; }

void RecordingRegistry::createKey(RegRoot root, const text& key) {
  // Every level exists once a key below it does, as in the real registry.
  text path = key;
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  size_t from = 0;
  while (true) {
    size_t at = path.find(u'\\', from);
    text part = at == text::npos ? path : path.substr(0, at);
    auto& k = keys_[id(root, part)];
    if (k.path.empty()) k.path = regRootName(root) + (part.empty() ? text() : u"\\" + part);
    if (at == text::npos) break;
    from = at + 1;
  }
}

void RecordingRegistry::setValue(RegRoot root, const text& key, const text& name, RegValue value) {
  createKey(root, key);
  keys_[id(root, key)].values[asciiLower(name)] = {name, std::move(value)};
}

const RegValue* RecordingRegistry::value(RegRoot root, const text& key, const text& name) const {
  auto k = keys_.find(id(root, key));
  if (k == keys_.end()) return nullptr;
  auto v = k->second.values.find(asciiLower(name));
  return v == k->second.values.end() ? nullptr : &v->second.second;
}

bool RecordingRegistry::deleteValue(RegRoot root, const text& key, const text& name) {
  auto k = keys_.find(id(root, key));
  return k != keys_.end() && k->second.values.erase(asciiLower(name)) > 0;
}

bool RecordingRegistry::deleteTree(RegRoot root, const text& key) {
  const text base = id(root, key);
  bool any = false;
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == base || it->first.starts_with(base + u"\\")) {
      it = keys_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  return any;
}

std::vector<text> RecordingRegistry::dump() const {
  std::vector<text> out;
  for (const auto& [id, key] : keys_)
    for (const auto& [lower, nv] : key.values) {
      const RegValue& v = nv.second;
      text shown = v.type == RegValue::Type::Dword ? toText(v.dword)
                   : v.type == RegValue::Type::Binary ? fromUtf8(v.binary) : v.str;
      out.push_back(key.path + u"\\" + nv.first + u"=" + shown);
    }
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Set-up

PosixOs::PosixOs() : rooted_(false), root_("/") {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string appdata = xdg && *xdg ? xdg : std::string(home ? home : "/tmp") + "/.config";
  shellFolders[csidl::AppData] = fromUtf8(appdata);
  shellFolders[csidl::Desktop] = fromUtf8(std::string(home ? home : "/tmp") + "/Desktop");
  const char* tmp = std::getenv("TMPDIR");
  systemTempPath = fromUtf8(std::string(tmp && *tmp ? tmp : "/tmp") + "/");
}

PosixOs::PosixOs(const fs::path& root) : rooted_(true), root_(root) {
  fs::create_directories(root_ / "c");
  // A typical Windows machine with one user, "user".
  shellFolders = {
      {csidl::Desktop, u"C:\\Users\\user\\Desktop"},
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
  environment = {
      {u"windir", u"C:\\Windows"},
      {u"temp", u"C:\\Users\\user\\AppData\\Local\\Temp"},
      {u"tmp", u"C:\\Users\\user\\AppData\\Local\\Temp"},
      {u"userprofile", u"C:\\Users\\user"},
      {u"appdata", u"C:\\Users\\user\\AppData\\Roaming"},
      {u"public", u"C:\\Users\\Public"},
      {u"homedrive", u"C:"},
      {u"homepath", u"\\Users\\user"},
      {u"programdata", u"C:\\ProgramData"},
  };
  systemTempPath = u"C:\\Users\\user\\AppData\\Local\\Temp\\";
}

bool PosixOs::fail(const text& message) {
  lastError_ = message;
  return false;
}

bool PosixOs::failCode(const std::error_code& ec) { return fail(fromUtf8(ec.message())); }

bool PosixOs::writable(const text& path) {
  if (readOnlyPaths.empty()) return true;
  const std::u16string target = pathKey(nativePath(path));
  for (const text& ro : readOnlyPaths) {
    const std::u16string base = pathKey(nativePath(ro));
    if (target == base || target.starts_with(base + u"/")) return fail(u"Access is denied.");
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

bool isDriveLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Finds an existing entry of `dir` equal to `name` without regard to ASCII case.
fs::path matchCase(const fs::path& dir, const text& name) {
  std::error_code ec;
  if (fs::exists(dir / fs::path(name), ec)) return fs::path(name);
  const text want = asciiLower(name);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (asciiLower(it->path().filename().u16string()) == want) return it->path().filename();
  return fs::path(name);
}


}  // namespace

fs::path PosixOs::nativePath(const text& path) {
  const bool drive = path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':';
  const bool unc = path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
  if (!rooted_ && !drive && !unc) {
    // Native mode: a POSIX path, its components matched without regard to case like the
    // Windows paths the engines build (they lower-case folder names).
    text p = path;
    std::replace(p.begin(), p.end(), u'\\', u'/');
    fs::path given(p);
    std::error_code ec;
    if (fs::exists(given, ec)) return given;
    fs::path out = given.is_absolute() ? given.root_path() : fs::path();
    for (const auto& part : given.relative_path())
      out /= matchCase(out.empty() ? fs::path(".") : out, part.u16string());
    return out;
  }
  fs::path out = root_;
  text rest;
  if (drive) {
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
  while (from <= rest.size()) {
    size_t at = rest.find_first_of(u"\\/", from);
    text part = rest.substr(from, at == text::npos ? text::npos : at - from);
    if (!part.empty() && part != u".") {
      if (part == u"..") {
        if (out != root_ && out.parent_path() != root_) out = out.parent_path();  // never above the drive
      } else {
        out /= matchCase(out, part);
      }
    }
    if (at == text::npos) break;
    from = at + 1;
  }
  return out;
}

text PosixOs::exeFolder() {
#ifdef _WIN32
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  fs::path exe(std::wstring(buf, n));
  return exe.parent_path().u16string() + u"\\";
#else
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().u16string() + u"/";
#endif
}

// ---------------------------------------------------------------------------------------------
// Files

bool PosixOs::fileExists(const text& path) {
  std::error_code ec;
  return fs::is_regular_file(nativePath(path), ec);
}

bool PosixOs::dirExists(const text& path) {
  std::error_code ec;
  return fs::is_directory(nativePath(path), ec);
}

bool PosixOs::createDir(const text& path) {
  if (dirExists(path)) return true;
  if (!writable(path)) return false;
  std::error_code ec;
  fs::path p = nativePath(path);
  if (!fs::is_directory(p.parent_path(), ec)) return fail(u"The system cannot find the path specified.");
  if (!fs::create_directory(p, ec) && ec) return failCode(ec);
  return true;
}

bool PosixOs::removeDir(const text& path) {
  if (!writable(path)) return false;
  std::error_code ec;
  fs::path p = nativePath(path);
  if (!fs::is_directory(p, ec)) return fail(u"The system cannot find the file specified.");
  if (!fs::is_empty(p, ec)) return fail(u"The directory is not empty.");
  if (!fs::remove(p, ec)) return failCode(ec);
  return true;
}

bool PosixOs::deleteFile(const text& path) {
  if (!writable(path)) return false;
  fs::path p = nativePath(path);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return fail(u"The system cannot find the file specified.");
  if (getAttributes(path).value_or(0) & attr::ReadOnly) return fail(u"Access is denied.");
  if (!fs::remove(p, ec)) return failCode(ec);
  extraAttributes_.erase(pathKey(p));
  return true;
}

bool PosixOs::copyFile(const text& from, const text& to, bool failIfExists) {
  if (!writable(to)) return false;
  std::error_code ec;
  fs::path src = nativePath(from), dst = nativePath(to);
  if (!fs::is_regular_file(src, ec)) return fail(u"The system cannot find the file specified.");
  if (fs::exists(dst, ec)) {
    if (failIfExists) return fail(u"The file exists.");
    if (getAttributes(to).value_or(0) & attr::ReadOnly) return fail(u"Access is denied.");
  }
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(fromUtf8(ec.message()));
  return true;
}

bool PosixOs::moveFile(const text& from, const text& to) {
  if (!writable(from) || !writable(to)) return false;
  std::error_code ec;
  fs::path dst = nativePath(to);
  if (fs::exists(dst, ec)) return fail(u"Cannot create a file when that file already exists.");
  fs::rename(nativePath(from), dst, ec);
  if (ec) return fail(fromUtf8(ec.message()));
  return true;
}

bool PosixOs::readFile(const text& path, std::string& bytes) {
  std::ifstream f(nativePath(path), std::ios::binary);
  if (!f || fs::is_directory(nativePath(path))) return fail(u"The system cannot find the file specified.");
  std::ostringstream s;
  s << f.rdbuf();
  bytes = s.str();
  return true;
}

bool PosixOs::writeFile(const text& path, std::string_view bytes) {
  if (!writable(path)) return false;
  if (getAttributes(path).value_or(0) & attr::ReadOnly) return fail(u"Access is denied.");
  std::ofstream f(nativePath(path), std::ios::binary | std::ios::trunc);
  if (!f) return fail(u"The system cannot write the file: " + fromUtf8(strerror(errno)));
  f.write(bytes.data(), std::streamsize(bytes.size()));
  f.close();
  if (!f) return fail(u"The system cannot write the file: " + fromUtf8(strerror(errno)));
  return true;
}

std::optional<uint64_t> PosixOs::fileSize(const text& path) {
  std::error_code ec;
  auto n = fs::file_size(nativePath(path), ec);
  if (ec) return std::nullopt;
  return n;
}

std::optional<uint32_t> PosixOs::getAttributes(const text& path) {
  fs::path p = nativePath(path);
  std::error_code ec;
  auto st = fs::status(p, ec);
  if (ec || !fs::exists(st)) return std::nullopt;
  uint32_t a = fs::is_directory(st) ? attr::Directory : attr::Archive;
  auto extra = extraAttributes_.find(pathKey(p));
  if (extra != extraAttributes_.end()) a |= extra->second;
  return a;
}

bool PosixOs::setAttributes(const text& path, uint32_t attributes) {
  fs::path p = nativePath(path);
  std::error_code ec;
  if (!fs::exists(p, ec)) return fail(u"The system cannot find the file specified.");
  extraAttributes_[pathKey(p)] = attributes & (attr::ReadOnly | attr::Hidden | attr::System);
  return true;
}

std::vector<DirEntry> PosixOs::listDir(const text& folder, const text& mask) {
  std::vector<DirEntry> out;
  std::error_code ec;
  fs::path dir = nativePath(folder);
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
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    return asciiLower(a.name) < asciiLower(b.name);
  });
  return out;
}

std::vector<Drive> PosixOs::drives() {
  std::vector<Drive> out;
  if (!rooted_) return {{u"/", DriveKind::Fixed, u""}};
  std::error_code ec;
  for (char c = 'a'; c <= 'z'; ++c)
    if (fs::is_directory(root_ / fs::path(std::string(1, c)), ec))
      out.push_back({text{char16_t(c), u':', u'\\'}, DriveKind::Fixed, u""});
  return out;
}

bool PosixOs::recycle(const text& path) {
  if (!writable(path)) return false;
  std::error_code ec;
  fs::path p = nativePath(path);
  if (!fs::exists(p, ec)) return fail(u"The system cannot find the path specified.");
  fs::remove_all(p, ec);
  if (ec) return fail(fromUtf8(ec.message()));
  recycled.push_back(path);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Registry

bool PosixOs::regWritable(RegRoot root) {
  if (readOnlyRoots.count(root)) return fail(u"Access is denied.");
  return true;
}

bool PosixOs::regWrite(RegRoot root, const text& key, const text& name, RegValue v) {
  if (!regWritable(root)) return false;
  registry.setValue(root, key, name, std::move(v));
  return true;
}

bool PosixOs::regKeyExists(RegRoot root, const text& key) { return registry.keyExists(root, key); }

bool PosixOs::regCreateKey(RegRoot root, const text& key) {
  if (registry.keyExists(root, key)) return true;
  if (!regWritable(root)) return false;
  registry.createKey(root, key);
  return true;
}

std::optional<text> PosixOs::regReadString(RegRoot root, const text& key, const text& name) {
  const RegValue* v = registry.value(root, key, name);
  if (!v || (v->type != RegValue::Type::String && v->type != RegValue::Type::ExpandString)) return std::nullopt;
  return v->str;
}

std::optional<uint32_t> PosixOs::regReadDword(RegRoot root, const text& key, const text& name) {
  const RegValue* v = registry.value(root, key, name);
  if (!v || v->type != RegValue::Type::Dword) return std::nullopt;
  return v->dword;
}

bool PosixOs::regWriteString(RegRoot root, const text& key, const text& name, const text& value) {
  return regWrite(root, key, name, {RegValue::Type::String, value, 0, {}});
}

bool PosixOs::regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) {
  return regWrite(root, key, name, {RegValue::Type::ExpandString, value, 0, {}});
}

bool PosixOs::regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) {
  return regWrite(root, key, name, {RegValue::Type::Dword, {}, value, {}});
}

bool PosixOs::regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) {
  return regWrite(root, key, name, {RegValue::Type::Binary, {}, 0, value});
}

bool PosixOs::regDeleteValue(RegRoot root, const text& key, const text& name) {
  if (!regWritable(root)) return false;
  if (!registry.deleteValue(root, key, name)) return fail(u"The system cannot find the file specified.");
  return true;
}

bool PosixOs::regDeleteKeyTree(RegRoot root, const text& key) {
  if (!regWritable(root)) return false;
  if (!registry.deleteTree(root, key)) return fail(u"The system cannot find the file specified.");
  return true;
}

// ---------------------------------------------------------------------------------------------
// System places

text PosixOs::shellFolder(int id) {
  auto it = shellFolders.find(id);
  return it == shellFolders.end() ? text() : it->second;
}

std::optional<text> PosixOs::getEnv(const text& name) {
  if (rooted_) {
    auto it = environment.find(asciiLower(name));
    if (it == environment.end()) return std::nullopt;
    return it->second;
  }
#ifdef _WIN32
  const wchar_t* v = _wgetenv(toWide(name).c_str());
  if (!v) return std::nullopt;
  return fromWide(v);
#else
  const char* v = std::getenv(toUtf8(name).c_str());
  if (!v) return std::nullopt;
  return fromUtf8(v);
#endif
}

bool PosixOs::setEnv(const text& name, const std::optional<text>& value) {
  if (rooted_) {
    if (value) environment[asciiLower(name)] = *value;
    else environment.erase(asciiLower(name));
    return true;
  }
#ifdef _WIN32
  return _wputenv((toWide(name) + L"=" + (value ? toWide(*value) : std::wstring())).c_str()) == 0;
#else
  if (value) return ::setenv(toUtf8(name).c_str(), toUtf8(*value).c_str(), 1) == 0;
  return ::unsetenv(toUtf8(name).c_str()) == 0;
#endif
}

text PosixOs::tempPath() { return systemTempPath; }

// ---------------------------------------------------------------------------------------------
// Shell and processes

bool PosixOs::createLink(const Link& link) {
  if (!writable(link.linkPath)) return false;
  // A small stand-in file, so the link exists on disk where the engines look for it.
  if (!writeFile(link.linkPath, toUtf8(u"[link]\r\ntarget=" + link.target + u"\r\narguments=" + link.arguments +
                                       u"\r\nworkdir=" + link.workingDir + u"\r\n")))
    return false;
  links.push_back(link);
  return true;
}

ShellResult PosixOs::shellExecute(const ShellRequest& request) {
  shellRequests.push_back(request);
  if (onShellExecute) return onShellExecute(request);
  return {true, 0};
}

ShellResult PosixOs::startProcess(const text& commandLine, const text& directory, bool wait) {
  processCommands.push_back(commandLine);
  if (onStartProcess) return onStartProcess(commandLine, directory, wait);
  if (rooted_) return {true, 0};
#ifdef _WIN32
  return {false, 0};  // native mode exists on Linux only; Windows has the real backend
#else
  // Native mode runs the command line through the shell, as the console builder needs.
  pid_t pid = ::fork();
  if (pid < 0) return {false, 0};
  if (pid == 0) {
    if (!directory.empty() && ::chdir(nativePath(directory).c_str()) != 0) ::_exit(127);
    std::string cmd = toUtf8(commandLine);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (!wait) return {true, 0};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {true, WIFEXITED(status) ? uint32_t(WEXITSTATUS(status)) : 1u};
#endif
}

// ---------------------------------------------------------------------------------------------
// Clock and message pump

uint32_t PosixOs::tickCount() {
  if (rooted_) return virtualTicks;
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool PosixOs::waitForInput(uint32_t ms) {
  if (!rooted_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
  }
  if (inputEveryMs > 0 && inputEveryMs < ms) {
    virtualTicks += inputEveryMs;
    return true;
  }
  virtualTicks += ms;
  return false;
}

void PosixOs::processMessages() {
  ++messagePumps;
  if (onProcessMessages) onProcessMessages();
}

}  // namespace qh
