/*
 * Implements the Linux Os backend declared in posix_os.h. Nearly every file call first passes its
 * Windows-style path text through resolve(), which maps the drive letter through drives_ (filled
 * by mapDrive) and turns "\" into "/". It then acts through std::filesystem and reports failures
 * with Windows-style message texts. Attributes come from owner write permission and a leading dot.
 * Registry calls go to the in-memory registry_. shellExecute and startProcess split their
 * arguments and share spawn(), which starts programs with posix_spawnp.
 */
#include "platform/posix/posix_os.h"

#include <errno.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// The process's current environment is handed to every spawned program, so variables changed with
// setEnv reach the children.
extern char** environ;

namespace fs = std::filesystem;

namespace qh {
namespace {

// ASCII letters only, either case; anything else before a ":" is not taken as a drive.
bool isDriveLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A file whose owner may not write it is what Windows calls read-only.
bool ownerCannotWrite(const fs::file_status& st) {
  // Only regular files qualify, so a directory never reports read-only; group and other write bits
  // are not looked at.
  return fs::is_regular_file(st) && (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

uint32_t attributesOf(const fs::path& p, const fs::file_status& st) {
  // Every entry that is not a directory is reported with Archive set.
  uint32_t a = fs::is_directory(st) ? attr::Directory : attr::Archive;
  if (ownerCannotWrite(st)) a |= attr::ReadOnly;
  // A leading dot is how Linux hides a name (Wine reports such files as hidden too).
  const std::string name = p.filename().string();
  // The size test leaves out "." and the comparison leaves out ".."; ".bashrc" is hidden, "a.txt"
  // is not.
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= attr::Hidden;
  return a;
}

}  // namespace

// Example: a "b c" x"y z" "" gives a, b c, xy z and an empty argument. A quote toggles even inside
// a word, and an unmatched quote runs to the end of the text.
std::vector<text> splitArguments(text_view parameters) {
  std::vector<text> out;
  text current;
  bool inArgument = false, quoted = false;
  for (char16_t c : parameters) {
    if (c == u'"') {
      quoted = !quoted;
      inArgument = true;  // "" is an argument, if an empty one
    } else if (!quoted && (c == u' ' || c == u'\t')) {
      // Runs of blanks add no empty arguments: only a word that has started is pushed.
      if (inArgument) out.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) out.push_back(std::move(current));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Set-up and paths

PosixOs::PosixOs() = default;

// Stored under the lower-case letter so that resolve and drives() ignore case; a mapping for "z"
// is stored, but resolve and drives() never use it.
void PosixOs::mapDrive(char16_t letter, const fs::path& root) { drives_[asciiLower(letter)] = root; }

text PosixOs::windowsPath(const fs::path& absolutePosixPath) {
  std::error_code ec;
  // A relative path is first made absolute against the current directory.
  fs::path p = absolutePosixPath.is_absolute() ? absolutePosixPath : fs::absolute(absolutePosixPath, ec);
  text s = p.lexically_normal().u16string();
  std::replace(s.begin(), s.end(), u'/', u'\\');
  while (s.size() > 1 && s.back() == u'\\') s.pop_back();
  return u"Z:" + s;
}

namespace {
Error fail(text message) { return Error{std::move(message)}; }
// Uses the system's message text for the error code.
Error failCode(const std::error_code& ec) { return fail(fromUtf8(ec.message())); }
}  // namespace

Result<fs::path> PosixOs::resolve(const text& path) {
  text rest = path;
  fs::path base;
  // Example: with "c" mapped to /mnt/c, "C:\x\y\" gives base /mnt/c and rest "\x\y\", which
  // becomes "/x/y", then "x/y", and the result /mnt/c/x/y.
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':') {
    const char16_t letter = asciiLower(path[0]);
    if (letter == u'z') {
      base = "/";
    } else {
      auto it = drives_.find(letter);
      // The message names the letter in upper case, as in "drive D: is not mapped".
      if (it == drives_.end()) return fail(u"drive " + text(1, char16_t(letter - u'a' + u'A')) + u": is not mapped");
      base = it->second;
    }
    rest = path.substr(2);
  } else if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    return fail(u"network paths (" + path + u") cannot be opened here");
  }
  // The engines join parts with "\"; on Linux that is the "/" separator. A folder named with its
  // closing "\" is the folder itself, as on Windows.
  std::replace(rest.begin(), rest.end(), u'\\', u'/');
  while (rest.size() > 1 && rest.back() == u'/') rest.pop_back();
  // Without a drive letter the path is used as given: "\tmp\a" becomes the absolute "/tmp/a" and
  // "a\b" stays relative to the current directory.
  if (base.empty()) return fs::path(rest);
  while (!rest.empty() && rest.front() == u'/') rest.erase(0, 1);
  // Stripping the leading "/" keeps operator/ from replacing base with an absolute path; "Z:\" and
  // "C:" both resolve to the bare base.
  return rest.empty() ? base : base / fs::path(rest);
}

native_path PosixOs::nativePath(const text& path) {
  const Result<fs::path> p = resolve(path);
  // A failed resolution gives an empty native path.
  return p ? p->native() : native_path();
}

bool PosixOs::readOnly(const fs::path& p) {
  std::error_code ec;
  // A path whose status cannot be read counts as writable.
  return ownerCannotWrite(fs::status(p, ec));
}

text PosixOs::exeFolder() {
  std::error_code ec;
  // The kernel's link to the running executable; if it cannot be read, the folder is empty.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return withBackslash(windowsPath(exe.parent_path()));
}

// ---------------------------------------------------------------------------------------------
// Files

bool PosixOs::fileExists(const text& path) {
  const Result<fs::path> p = resolve(path);
  std::error_code ec;
  // Follows symbolic links; a directory, an unmapped drive or any error yields false.
  return p && fs::is_regular_file(*p, ec);
}

bool PosixOs::dirExists(const text& path) {
  const Result<fs::path> p = resolve(path);
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

Result<> PosixOs::createDir(const text& path) {
  const Result<fs::path> where = resolve(path);
  if (!where) return Error{where.error()};
  const fs::path& p = *where;
  std::error_code ec;
  // An existing directory counts as success.
  if (fs::is_directory(p, ec)) return {};
  // Only the last component is created, so a missing parent fails instead of being made.
  if (!fs::is_directory(p.parent_path(), ec)) return fail(u"The system cannot find the path specified.");
  // create_directory returns false without an error when the directory appeared in the meantime,
  // and that is success too.
  if (!fs::create_directory(p, ec) && ec) return failCode(ec);
  return {};
}

Result<> PosixOs::removeDir(const text& path) {
  const Result<fs::path> where = resolve(path);
  if (!where) return Error{where.error()};
  const fs::path& p = *where;
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return fail(u"The system cannot find the file specified.");
  // Only an empty directory is removed; contents are never deleted recursively.
  if (!fs::is_empty(p, ec)) return fail(u"The directory is not empty.");
  if (!fs::remove(p, ec)) return failCode(ec);
  return {};
}

Result<> PosixOs::deleteFile(const text& path) {
  const Result<fs::path> where = resolve(path);
  if (!where) return Error{where.error()};
  const fs::path& p = *where;
  std::error_code ec;
  // Only regular files (after following links) are deleted; a directory is reported as not found.
  if (!fs::is_regular_file(p, ec)) return fail(u"The system cannot find the file specified.");
  // Linux would unlink a file its owner may not write; the engines expect Windows' refusal.
  if (readOnly(p)) return fail(u"Access is denied.");
  if (!fs::remove(p, ec)) return failCode(ec);
  return {};
}

Result<> PosixOs::copyFile(const text& from, const text& to, bool failIfExists) {
  const Result<fs::path> source = resolve(from), target = resolve(to);
  // When both paths fail to resolve, the source's error is the one reported.
  if (!source || !target) return Error{(source ? target : source).error()};
  const fs::path &src = *source, &dst = *target;
  std::error_code ec;
  if (!fs::is_regular_file(src, ec)) return fail(u"The system cannot find the file specified.");
  // An existing target is replaced only if failIfExists is false and its owner may write it.
  if (fs::exists(dst, ec)) {
    if (failIfExists) return fail(u"The file exists.");
    if (readOnly(dst)) return fail(u"Access is denied.");
  }
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
  if (ec) return failCode(ec);
  return {};
}

Result<> PosixOs::moveFile(const text& from, const text& to) {
  const Result<fs::path> source = resolve(from), target = resolve(to);
  if (!source || !target) return Error{(source ? target : source).error()};
  const fs::path &src = *source, &dst = *target;
  std::error_code ec;
  // Any existing target, file or directory, is refused; otherwise rename would replace it.
  if (fs::exists(dst, ec)) return fail(u"Cannot create a file when that file already exists.");
  fs::rename(src, dst, ec);
  if (ec == std::errc::cross_device_link && fs::is_regular_file(src)) {
    // Another file system: a file moves as a copy and a removal, as Windows moves it to another volume.
    ec.clear();
    // The source is removed only after a successful copy, so a failed copy leaves the source in
    // place.
    if (fs::copy_file(src, dst, ec)) fs::remove(src, ec);
  }
  if (ec) return failCode(ec);
  return {};
}

Result<std::string> PosixOs::readFile(const text& path) {
  const Result<fs::path> where = resolve(path);
  if (!where) return Error{where.error()};
  const fs::path& p = *where;
  std::error_code ec;
  // A directory is refused with the access-denied text rather than opened.
  if (fs::is_directory(p, ec)) return fail(u"Access is denied.");
  std::ifstream f(p, std::ios::binary);
  if (!f) return fail(u"The system cannot open the file: " + fromUtf8(strerror(errno)));
  std::ostringstream s;
  // Reads the whole file into memory in binary mode, with no size limit.
  s << f.rdbuf();
  return s.str();
}

Result<> PosixOs::writeFile(const text& path, std::string_view bytes) {
  const Result<fs::path> where = resolve(path);
  if (!where) return Error{where.error()};
  const fs::path& p = *where;
  // The owner-write check refuses read-only files even when the process could still write them, as
  // root can.
  if (readOnly(p)) return fail(u"Access is denied.");
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) return fail(u"The system cannot write the file: " + fromUtf8(strerror(errno)));
  f.write(bytes.data(), std::streamsize(bytes.size()));
  f.close();
  // Checked again after close, so a failure while flushing the written bytes is reported.
  if (!f) return fail(u"The system cannot write the file: " + fromUtf8(strerror(errno)));
  return {};
}

std::optional<uint64_t> PosixOs::fileSize(const text& path) {
  const Result<fs::path> where = resolve(path);
  if (!where) return std::nullopt;
  const fs::path& p = *where;
  std::error_code ec;
  // Fails for a directory or a missing file, and both come back as no size.
  auto n = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return n;
}

std::optional<uint32_t> PosixOs::getAttributes(const text& path) {
  const Result<fs::path> where = resolve(path);
  if (!where) return std::nullopt;
  const fs::path& p = *where;
  std::error_code ec;
  auto st = fs::status(p, ec);
  // status follows links, so a dangling link counts as missing.
  if (ec || !fs::exists(st)) return std::nullopt;
  return attributesOf(p, st);
}

Result<> PosixOs::setAttributes(const text& path, uint32_t attributes) {
  const Result<fs::path> where = resolve(path);
  if (!where) return Error{where.error()};
  const fs::path& p = *where;
  std::error_code ec;
  auto st = fs::status(p, ec);
  if (ec || !fs::exists(st)) return fail(u"The system cannot find the file specified.");
  // Read-only is the one bit Linux keeps (as the write permissions); hidden is a name's
  // leading dot and system has no counterpart, so those are left as they are.
  if (fs::is_regular_file(st)) {
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Setting read-only removes all three write bits (0664 becomes 0444); clearing it adds back
    // only the owner's (0444 becomes 0644), and only when that bit is missing.
    if (attributes & attr::ReadOnly)
      fs::permissions(p, write, fs::perm_options::remove, ec);
    else if (ownerCannotWrite(st))
      fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) return failCode(ec);
  }
  // Directories and other entries that are not regular files are left unchanged and still report
  // success.
  return {};
}

std::vector<DirEntry> PosixOs::listDir(const text& folder, const text& mask) {
  std::vector<DirEntry> out;
  const Result<fs::path> where = resolve(folder);
  if (!where) return out;
  const fs::path& dir = *where;
  std::error_code ec;
  // Iteration stops at the first error and keeps what it has gathered; directory_iterator never
  // yields "." or "..".
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    text name = it->path().filename().u16string();
    // The mask is matched ignoring ASCII case, although the file system is case sensitive.
    if (!wildcardMatch(mask, name)) continue;
    DirEntry e;
    e.name = name;
    std::error_code ec2;
    // A status that cannot be read, as for a dangling link, leaves the entry listed as a
    // non-directory; ec2 errors are not reported.
    const auto st = it->status(ec2);
    e.isDir = fs::is_directory(st);
    e.size = e.isDir ? 0 : it->file_size(ec2);
    e.attributes = attributesOf(it->path(), st);
    out.push_back(std::move(e));
  }
  // Sorted by ASCII-lowercased name, so "B.txt" comes after "a.txt"; names that differ only by
  // case may come in either order.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    return asciiLower(a.name) < asciiLower(b.name);
  });
  return out;
}

std::vector<Drive> PosixOs::drives() {
  std::vector<Drive> out;
  for (const auto& [letter, root] : drives_)
    if (letter != u'z') out.push_back({text{letter, u':', u'\\'}, DriveKind::Fixed, u""});
  out.push_back({u"z:\\", DriveKind::Fixed, u""});
  return out;
}

// Always fails; the path is not looked at.
Result<> PosixOs::recycle(const text& path) { return fail(u"there is no recycle bin on this system"); }

// ---------------------------------------------------------------------------------------------
// Registry: kept in memory for the run

bool PosixOs::regKeyExists(RegRoot root, const text& key) { return registry_.keyExists(root, key); }

Result<> PosixOs::regCreateKey(RegRoot root, const text& key) {
  // Reports success whatever registry_ does.
  registry_.createKey(root, key);
  return {};
}

std::optional<text> PosixOs::regReadString(RegRoot root, const text& key, const text& name) {
  return registry_.readString(root, key, name);
}

std::optional<uint32_t> PosixOs::regReadDword(RegRoot root, const text& key, const text& name) {
  return registry_.readDword(root, key, name);
}

Result<> PosixOs::regWriteString(RegRoot root, const text& key, const text& name, const text& value) {
  // Each write reports success and stores one RegValue, with the fields its type does not use left
  // empty or zero.
  registry_.setValue(root, key, name, {RegValue::Type::String, value, 0, {}});
  return {};
}

Result<> PosixOs::regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) {
  registry_.setValue(root, key, name, {RegValue::Type::ExpandString, value, 0, {}});
  return {};
}

Result<> PosixOs::regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) {
  registry_.setValue(root, key, name, {RegValue::Type::Dword, {}, value, {}});
  return {};
}

Result<> PosixOs::regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) {
  registry_.setValue(root, key, name, {RegValue::Type::Binary, {}, 0, value});
  return {};
}

Result<> PosixOs::regDeleteValue(RegRoot root, const text& key, const text& name) {
  // Only a false answer from registry_ becomes an error, with the not-found text.
  if (!registry_.deleteValue(root, key, name)) return fail(u"The system cannot find the file specified.");
  return {};
}

Result<> PosixOs::regDeleteKeyTree(RegRoot root, const text& key) {
  if (!registry_.deleteTree(root, key)) return fail(u"The system cannot find the file specified.");
  return {};
}

std::vector<text> PosixOs::regSubKeys(RegRoot root, const text& key) { return registry_.subKeys(root, key); }

std::optional<uint64_t> PosixOs::freeSpace(const text& path) {
  struct statvfs s;
  // An unmapped drive gives an empty path, which statvfs fails on, so no value is returned.
  if (::statvfs(nativePath(path).c_str(), &s) != 0) return std::nullopt;
  // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
  // 4096000.
  return uint64_t(s.f_bavail) * s.f_frsize;
}

Result<> PosixOs::regDeleteEmptyKey(RegRoot root, const text& key) {
  if (!registry_.deleteEmptyKey(root, key)) return fail(u"The key is not empty or does not exist.");
  return {};
}

// ---------------------------------------------------------------------------------------------
// System places

text PosixOs::shellFolder(int id) {
  // Settings go where Linux programs keep theirs. Without a closing "\": the callers add it.
  if (id != csidl::AppData) return {};
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only when it is absolute; otherwise HOME/.config is used, so
  // HOME=/home/a gives "Z:\home\a\.config".
  if (xdg && *xdg == '/') return windowsPath(xdg);
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return {};
  return windowsPath(fs::path(home) / ".config");
}

std::optional<text> PosixOs::getEnv(const text& name) {
  // No Windows folder here, whatever the environment says: the engines take "windir" for one.
  if (asciiLower(name) == u"windir") return std::nullopt;
  // Apart from windir, names are looked up exactly, so they are case sensitive.
  const char* v = std::getenv(toUtf8(name).c_str());
  if (!v) return std::nullopt;
  return fromUtf8(v);
}

Result<> PosixOs::setEnv(const text& name, const std::optional<text>& value) {
  // No value unsets the variable; a value replaces any existing one.
  const int rc = value ? ::setenv(toUtf8(name).c_str(), toUtf8(*value).c_str(), 1) : ::unsetenv(toUtf8(name).c_str());
  if (rc != 0) return fail(fromUtf8(strerror(errno)));
  return {};
}

text PosixOs::tempPath() {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR counts only when it is absolute; otherwise "/tmp" is used, giving "Z:\tmp" through
  // withBackslash.
  return withBackslash(windowsPath(tmp && *tmp == '/' ? tmp : "/tmp"));
}

// ---------------------------------------------------------------------------------------------
// Shell and processes

Result<> PosixOs::createLink(const Link& link) { return fail(u"shortcuts cannot be created on this system"); }

Result<uint32_t> PosixOs::spawn(const std::vector<std::string>& argv, const text& directory, bool wait) {
  // argv[0] is both the program looked up and the child's first argument, so it must not be empty.
  if (argv.empty() || argv[0].empty()) return fail(u"no program to start");
  fs::path dir;
  if (!directory.empty()) {
    const Result<fs::path> where = resolve(directory);
    if (!where) return Error{where.error()};
    std::error_code ec;
    if (!fs::is_directory(*where, ec)) return fail(u"The directory name is invalid: " + directory);
    dir = *where;
  }
  std::vector<char*> args;
  // The pointers refer to argv's own strings, which outlive the posix_spawnp call; the cast fits
  // the char* array the call takes.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child changes to dir before the program runs; the parent's working directory is untouched.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  // A name without "/" is looked up on PATH, as a shell would.
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself rather than setting errno, hence strerror(rc).
  if (rc != 0) return fail(fromUtf8(argv[0] + ": " + strerror(rc)));
  if (!wait) {
    // Nobody asks for its exit code; reaping it keeps it from lingering as a zombie.
    std::thread([pid] {
      int status = 0;
      // Retries waitpid when a signal interrupts it.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    // Without waiting, 0 is returned at once, whatever the program later exits with.
    return 0u;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return uint32_t(WEXITSTATUS(status));
  // A program killed by a signal reports 128 plus the signal number, as shells do: SIGKILL (9)
  // gives 137. Any other state gives 1.
  return WIFSIGNALED(status) ? uint32_t(128 + WTERMSIG(status)) : 1u;
}

Result<uint32_t> PosixOs::shellExecute(const ShellRequest& request) {
  // A bare name with no drive or separator resolves to itself, so posix_spawnp still searches PATH
  // for it.
  const Result<fs::path> file = resolve(request.file);
  if (!file) return Error{file.error()};
  std::vector<std::string> argv{file->string()};
  for (const text& a : splitArguments(request.parameters)) argv.push_back(toUtf8(a));
  return spawn(argv, request.directory, request.wait);
}

Result<uint32_t> PosixOs::startProcess(const text& commandLine, const text& directory, bool wait) {
  // The first word is the program, resolved through the drive map; the other words pass as
  // arguments unchanged.
  std::vector<text> words = splitArguments(commandLine);
  if (words.empty()) return fail(u"no program to start");
  const Result<fs::path> program = resolve(words[0]);
  if (!program) return Error{program.error()};
  std::vector<std::string> argv{program->string()};
  for (size_t i = 1; i < words.size(); ++i) argv.push_back(toUtf8(words[i]));
  return spawn(argv, directory, wait);
}

// ---------------------------------------------------------------------------------------------
// Clock

uint32_t PosixOs::tickCount() {
  using namespace std::chrono;
  // Truncated to 32 bits, so the count wraps about every 49.7 days.
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool PosixOs::waitForInput(uint32_t ms) {
  // A console program: no window input ever comes, the wait is just a wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  // Always false, after the full sleep.
  return false;
}

}  // namespace qh
