/*
 * Implements the Windows side of the Os interface: each text argument is converted to a wide
 * string and handed to the matching Win32, shell, registry or COM call. Failures reported through
 * GetLastError, registry status codes or HRESULTs all pass through the same small helpers, which
 * turn the code into an Error carrying the system's own message text. Registry calls pick a
 * predefined root handle and, for the two "64" roots, add the 64-bit view flag; every opened key
 * is closed by an RAII holder when the call returns. COM is initialised per call on the calling
 * thread by a scope object. The wait in shellExecute keeps pumping window messages so the caller's
 * window stays responsive while a child runs.
 */
#include "platform/win32/win32_os.h"

#include <algorithm>

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <shlwapi.h>
#include <restartmanager.h>

#include "platform/win32/dll_search.h"

namespace qh {
namespace {

// Short alias for the wide conversion, applied to every path, key and name before it reaches the
// API.
std::wstring w(const text& s) { return toWide(s); }

// Maps the portable root to a predefined handle; each "64" variant shares the handle of its plain
// twin and differs only in the access flag that view() adds.
HKEY rootKey(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot:
    case RegRoot::ClassesRoot64: return HKEY_CLASSES_ROOT;
    case RegRoot::LocalMachine:
    case RegRoot::LocalMachine64: return HKEY_LOCAL_MACHINE;
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
  }
  // Reached only for a value outside the enum, since every listed case returns; it falls back to
  // the current user's hive.
  return HKEY_CURRENT_USER;
}

// The registry view a root asks for; 32-bit Windows ignores the flag, and for a 64-bit process
// it is the view it has anyway.
REGSAM view(RegRoot root) {
  // Every other root passes 0, leaving the process's default view.
  return root == RegRoot::ClassesRoot64 || root == RegRoot::LocalMachine64 ? KEY_WOW64_64KEY : 0;
}

// Asks the system for the text of an error code and lets FormatMessageW allocate the buffer, which
// is why the address of the pointer is passed cast to the buffer type.
text systemMessage(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  text msg;
  if (n && buf) {
    msg = fromWide(std::wstring_view(buf, n));
    while (!msg.empty() && (msg.back() == u'\n' || msg.back() == u'\r' || msg.back() == u' ')) msg.pop_back();
  } else {
    // With no system text for the code, e.g. 1234, the result is "System error 1234."
    msg = u"System error " + toText(static_cast<long long>(code)) + u".";
  }
  // The buffer came from FormatMessageW's own allocation, so LocalFree releases it on both
  // branches.
  if (buf) LocalFree(buf);
  return msg;
}

// RAII for registry keys.
struct RegKey {
  // Null until an open or create call fills it; only a non-null handle is closed, so a failed open
  // leaves nothing to release.
  HKEY h = nullptr;
  ~RegKey() {
    if (h) RegCloseKey(h);
  }
};

// Calls a COM initialisation once per thread; the backend's callers are window threads.
struct ComScope {
  // Kept so the destructor undoes only a successful call; S_FALSE, returned when the thread is
  // already initialised, also counts as success and is balanced by one CoUninitialize, while
  // RPC_E_CHANGED_MODE is not undone.
  HRESULT hr;
  ComScope() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

// The WOW64 redirection switch, looked up at run time: only a 32-bit process on 64-bit Windows
// has anything to switch, and the functions are not there on every system.
bool disableRedirection(PVOID* old) {
  using Fn = BOOL(WINAPI*)(PVOID*);
  // Resolved by name from kernel32 on each call; a null pointer means the function is absent and
  // redirection stays on.
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "Wow64DisableWow64FsRedirection")));
  // True only when redirection was actually switched off, so the caller reverts only in that case.
  return fn && fn(old);
}

void revertRedirection(PVOID old) {
  using Fn = BOOL(WINAPI*)(PVOID);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "Wow64RevertWow64FsRedirection")));
  // Does nothing when the function is absent, matching a disable that could not have happened.
  if (fn) fn(old);
}

// The message of a registry or COM status, or of the last system error.
Error failCode(long code) { return Error{systemMessage(DWORD(code))}; }
// Must run straight after the failing call, before any other call can overwrite the thread's last
// error.
Error fail() { return failCode(long(GetLastError())); }

// The outcome of a call that reports failure through GetLastError.
Result<> done(BOOL ok) {
  if (ok) return {};
  return fail();
}

// Registry functions return their status directly instead of setting the last error, so their
// results come through here.
Result<> doneCode(long code) {
  if (code == ERROR_SUCCESS) return {};
  return failCode(code);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Files

bool Win32Os::fileExists(const text& path) {
  // Any failure of the attribute query reads as "not there"; an existing directory also gives
  // false.
  DWORD a = GetFileAttributesW(w(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Os::dirExists(const text& path) {
  DWORD a = GetFileAttributesW(w(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Only the last path component is created; a missing parent makes the call fail.
Result<> Win32Os::createDir(const text& path) {
  if (CreateDirectoryW(w(path).c_str(), nullptr)) return {};
  // An existing directory counts as success, but an existing file of that name does not: dirExists
  // is false and the call falls through to fail().
  if (GetLastError() == ERROR_ALREADY_EXISTS && dirExists(path)) return {};
  return fail();
}

// RemoveDirectoryW removes only an empty directory.
Result<> Win32Os::removeDir(const text& path) { return done(RemoveDirectoryW(w(path).c_str())); }

Result<> Win32Os::deleteFile(const text& path) { return done(DeleteFileW(w(path).c_str())); }

Result<> Win32Os::copyFile(const text& from, const text& to, bool failIfExists) {
  // failIfExists goes straight to CopyFileW: true keeps an existing target and fails.
  return done(CopyFileW(w(from).c_str(), w(to).c_str(), failIfExists));
}

Result<> Win32Os::moveFile(const text& from, const text& to) {
  // MoveFileW without flags fails when the target already exists.
  return done(MoveFileW(w(from).c_str(), w(to).c_str()));
}

Result<std::string> Win32Os::readFile(const text& path) {
  // Shares both read and write, so a file another process holds open for writing can still be
  // read.
  HANDLE f = CreateFileW(w(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return fail();
  std::string bytes;
  char buf[65536];
  DWORD got = 0;
  BOOL ok = TRUE;
  while ((ok = ReadFile(f, buf, sizeof buf, &got, nullptr)) && got > 0) bytes.append(buf, got);
  // The error is captured before CloseHandle, which could change the last error.
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(f);
  if (!ok) return failCode(long(error));
  return bytes;
}

Result<> Win32Os::writeFile(const text& path, std::string_view bytes) {
  // CREATE_ALWAYS truncates an existing file, and a share mode of 0 keeps other opens out while
  // writing.
  HANDLE f = CreateFileW(w(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return fail();
  size_t written = 0;
  BOOL ok = TRUE;
  while (ok && written < bytes.size()) {
    DWORD put = 0;
    // Each chunk is at most 1 MiB so its length fits a DWORD; a 2.5 MiB buffer goes out as 1, 1
    // and 0.5 MiB.
    DWORD chunk = DWORD(std::min<size_t>(bytes.size() - written, 1 << 20));
    ok = WriteFile(f, bytes.data() + written, chunk, &put, nullptr);
    // Advances by what the system reports written, so the next chunk starts where the last one
    // stopped.
    written += put;
  }
  // A write the system held back can still fail at the close.
  const DWORD error = !ok ? GetLastError() : CloseHandle(f) ? ERROR_SUCCESS : GetLastError();
  // Only the failed path closes here; on success the handle was already closed inside the
  // expression above.
  if (!ok) CloseHandle(f);
  return doneCode(long(error));
}

std::optional<uint64_t> Win32Os::fileSize(const text& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(w(path).c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
  // Joins the two 32-bit halves: high 1 and low 0 give 4 294 967 296 bytes.
  return (uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

std::optional<uint32_t> Win32Os::getAttributes(const text& path) {
  // Returns the raw FILE_ATTRIBUTE_* bits, the same bits setAttributes accepts.
  DWORD a = GetFileAttributesW(w(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return uint32_t(a);
}

Result<> Win32Os::setAttributes(const text& path, uint32_t attributes) {
  return done(SetFileAttributesW(w(path).c_str(), attributes));
}

// Enumerates with "*" and filters each name with wildcardMatch; an empty folder yields the pattern
// "*", the current directory.
std::vector<DirEntry> Win32Os::listDir(const text& folder, const text& mask) {
  std::vector<DirEntry> out;
  text pattern = folder;
  // A separator is added only when missing, so "C:\Temp" and "C:\Temp\" both give "C:\Temp\*".
  if (!pattern.empty() && pattern.back() != u'\\' && pattern.back() != u'/') pattern += u'\\';
  pattern += u"*";
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(w(pattern).c_str(), &d);
  // A missing or unreadable folder gives an empty list, the same as a folder with no matches.
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    text name = fromWide(d.cFileName);
    // Skips the dot entries; continue inside a do-while still evaluates the FindNextFileW
    // condition.
    if (name == u"." || name == u"..") continue;
    // Our own matcher, so "*.dll" does not also match "x.dllx" through 8.3 short names.
    if (!wildcardMatch(mask, name)) continue;
    DirEntry e;
    e.name = name;
    e.isDir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.size = (uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    e.attributes = d.dwFileAttributes;
    out.push_back(std::move(e));
  } while (FindNextFileW(h, &d));
  FindClose(h);
  return out;
}

std::vector<Drive> Win32Os::drives() {
  std::vector<Drive> out;
  // One bit per letter with bit 0 for A: a mask of 0b1100 yields "c:\" and "d:\".
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    text root{char16_t(u'a' + i), u':', u'\\'};
    Drive d;
    d.root = root;
    switch (GetDriveTypeW(w(root).c_str())) {
      case DRIVE_REMOVABLE: d.kind = DriveKind::Removable; break;
      case DRIVE_FIXED: d.kind = DriveKind::Fixed; break;
      case DRIVE_REMOTE: d.kind = DriveKind::Remote; break;
      case DRIVE_CDROM: d.kind = DriveKind::CdRom; break;
      case DRIVE_RAMDISK: d.kind = DriveKind::RamDisk; break;
      default: d.kind = DriveKind::Unknown; break;
    }
    if (d.kind == DriveKind::Fixed || d.kind == DriveKind::Remote) {
      wchar_t label[MAX_PATH + 1] = {};
      // Labels are read only for fixed and remote drives; SEM_FAILCRITICALERRORS keeps the
      // system's error box away if the drive does not answer, and the previous mode is put back
      // afterwards.
      UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
      if (GetVolumeInformationW(w(root).c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
        d.label = fromWide(label);
      SetErrorMode(old);
    }
    out.push_back(std::move(d));
  }
  return out;
}

Result<> Win32Os::recycle(const text& path) {
  // The shell wants a list ended by two NULs.
  std::wstring from = w(path);
  from.push_back(L'\0');
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  // FOF_ALLOWUNDO sends the item to the Recycle Bin instead of deleting it; the other flags
  // suppress confirmation, progress and error UI.
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  int r = SHFileOperationW(&op);
  // A nonzero result is passed to failCode as it is; an operation the shell reports as aborted
  // with a zero result is reported as ERROR_CANCELLED.
  if (r != 0 || op.fAnyOperationsAborted) return failCode(r ? r : ERROR_CANCELLED);
  return {};
}

native_path Win32Os::nativePath(const text& path) { return w(path); }

// Path of the running executable cut after its last separator, so "C:\App\setup.exe" gives
// "C:\App\", trailing separator included.
text Win32Os::exeFolder() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  text p = fromWide(std::wstring_view(buf, n));
  size_t at = p.find_last_of(u"\\/");
  // A path with no separator gives empty text.
  return at == text::npos ? text() : p.substr(0, at + 1);
}

// ---------------------------------------------------------------------------------------------
// Registry

std::optional<uint64_t> Win32Os::freeSpace(const text& path) {
  ULARGE_INTEGER available;
  // Reports the bytes available to the calling user, which quotas can make smaller than the
  // volume's total free space.
  if (!GetDiskFreeSpaceExW(w(path).c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return uint64_t(available.QuadPart);
}

namespace {

// The Restart Manager (Vista and later) tells which programs hold a file. Its DLL is not one the
// system has loaded at start, so it is loaded here, from System32 only, never from the folder a
// downloaded setup runs in; without it (or its answer) the caller names no program.
struct RestartManager {
  using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
  using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
  using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
  using EndSession = DWORD(WINAPI*)(DWORD);

  // Each pointer stays null when the DLL or that export is missing; usable() demands all four.
  HMODULE dll = nullptr;
  StartSession start = nullptr;
  RegisterResources registerResources = nullptr;
  GetList getList = nullptr;
  EndSession end = nullptr;

  RestartManager() {
    dll = loadSystemDll(L"rstrtmgr.dll");
    start = systemProc<StartSession>(dll, "RmStartSession");
    registerResources = systemProc<RegisterResources>(dll, "RmRegisterResources");
    getList = systemProc<GetList>(dll, "RmGetList");
    end = systemProc<EndSession>(dll, "RmEndSession");
  }
  ~RestartManager() {
    // Unloads the DLL when the object leaves scope, after programsUsing has finished with its
    // function pointers.
    if (dll) FreeLibrary(dll);
  }
  bool usable() const { return start && registerResources && getList && end; }
};

}  // namespace

// Starts a session, registers the one file, asks which processes use it and ends the session; any
// failure along the way yields an empty list.
std::vector<text> Win32Os::programsUsing(const text& path) {
  std::vector<text> names;
  RestartManager rm;
  if (!rm.usable()) return names;
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (rm.start(&session, 0, key) != ERROR_SUCCESS) return names;
  const std::wstring file = w(path);
  LPCWSTR files[] = {file.c_str()};
  UINT needed = 0, count = 0;
  DWORD reasons = 0;
  std::vector<RM_PROCESS_INFO> info;
  if (rm.registerResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
    // This first call passes no buffer; it only learns in needed how many entries exist.
    DWORD r = rm.getList(session, &needed, &count, nullptr, &reasons);
    // The list can grow between the two calls; ask again with the size the system gave.
    for (int attempt = 0; r == ERROR_MORE_DATA && attempt < 3; ++attempt) {
      info = std::vector<RM_PROCESS_INFO>(needed);  // fresh: nothing to keep from the last try
      count = needed;
      r = rm.getList(session, &needed, &count, info.data(), &reasons);
    }
    // If ERROR_MORE_DATA persists after three retries, no names are returned; the i < info.size()
    // guard keeps reads inside the vector.
    if (r == ERROR_SUCCESS)
      for (UINT i = 0; i < count && i < info.size(); ++i) names.push_back(fromWide(info[i].strAppName));
  }
  // Ends the session on every path once it has started, including a failed registration.
  rm.end(session);
  return names;
}

bool Win32Os::regKeyExists(RegRoot root, const text& key) {
  RegKey k;
  // Any open failure, including denied access, reads as "absent".
  return RegOpenKeyExW(rootKey(root), w(key).c_str(), 0, KEY_READ | view(root), &k.h) == ERROR_SUCCESS;
}

Result<> Win32Os::regCreateKey(RegRoot root, const text& key) {
  RegKey k;
  // Creates the key and any missing keys above it, or opens it if it exists; RegKey closes the
  // handle at once.
  LONG r = RegCreateKeyExW(rootKey(root), w(key).c_str(), 0, nullptr, 0, KEY_WRITE | view(root), nullptr, &k.h, nullptr);
  return doneCode(r);
}

std::optional<text> Win32Os::regReadString(RegRoot root, const text& key, const text& name) {
  RegKey k;
  if (RegOpenKeyExW(rootKey(root), w(key).c_str(), 0, KEY_READ | view(root), &k.h) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::wstring n = w(name);
  // A first query with no buffer learns the value's type and its size in bytes.
  if (RegQueryValueExW(k.h, n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  // Other types such as REG_DWORD or REG_MULTI_SZ give nullopt; REG_EXPAND_SZ comes back
  // unexpanded.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // One character more than the stored size, so a value stored without a terminator still ends in
  // NUL.
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  size = DWORD(buf.size() * sizeof(wchar_t));
  if (RegQueryValueExW(k.h, n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // size now holds the bytes actually read; a stored "abc" plus NUL is 8 bytes, 4 characters,
  // trimmed below to "abc".
  buf.resize(size / sizeof(wchar_t));
  while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
  return fromWide(buf);
}

std::optional<uint32_t> Win32Os::regReadDword(RegRoot root, const text& key, const text& name) {
  RegKey k;
  if (RegOpenKeyExW(rootKey(root), w(key).c_str(), 0, KEY_READ | view(root), &k.h) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof value;
  // size is 4 bytes, so a larger value fails the read and any other type is rejected by the type
  // check.
  if (RegQueryValueExW(k.h, w(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return uint32_t(value);
}

namespace {
// Creates the key if needed, then sets one value; the raw status is returned so each typed writer
// maps it through doneCode.
LONG writeValue(RegRoot root, const text& key, const text& name, DWORD type, const void* data, DWORD size) {
  RegKey k;
  LONG r = RegCreateKeyExW(rootKey(root), w(key).c_str(), 0, nullptr, 0, KEY_WRITE | view(root), nullptr, &k.h, nullptr);
  if (r != ERROR_SUCCESS) return r;
  return RegSetValueExW(k.h, w(name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
}
}  // namespace

Result<> Win32Os::regWriteString(RegRoot root, const text& key, const text& name, const text& value) {
  std::wstring v = w(value);
  // The size counts the terminator: "abc" is stored as 8 bytes.
  LONG r = writeValue(root, key, name, REG_SZ, v.c_str(), DWORD((v.size() + 1) * sizeof(wchar_t)));
  return doneCode(r);
}

Result<> Win32Os::regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) {
  std::wstring v = w(value);
  LONG r = writeValue(root, key, name, REG_EXPAND_SZ, v.c_str(), DWORD((v.size() + 1) * sizeof(wchar_t)));
  return doneCode(r);
}

Result<> Win32Os::regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) {
  DWORD v = value;
  LONG r = writeValue(root, key, name, REG_DWORD, &v, sizeof v);
  return doneCode(r);
}

Result<> Win32Os::regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) {
  // Bytes are stored as they are; an empty string stores a zero-length value.
  LONG r = writeValue(root, key, name, REG_BINARY, value.data(), DWORD(value.size()));
  return doneCode(r);
}

Result<> Win32Os::regDeleteValue(RegRoot root, const text& key, const text& name) {
  RegKey k;
  // A missing key and a missing value both come back as errors.
  LONG r = RegOpenKeyExW(rootKey(root), w(key).c_str(), 0, KEY_SET_VALUE | view(root), &k.h);
  if (r == ERROR_SUCCESS) r = RegDeleteValueW(k.h, w(name).c_str());
  return doneCode(r);
}

Result<> Win32Os::regDeleteKeyTree(RegRoot root, const text& key) {
  // SHDeleteKeyW removes the key with all its sub keys (RegDeleteTree needs Vista headers). In
  // the 64-bit view it works below a parent opened in that view, whose sub keys stay in it.
  LONG r = ERROR_SUCCESS;
  // In the default view one call on the root handle removes the whole tree.
  if (view(root) == 0) {
    r = SHDeleteKeyW(rootKey(root), w(key).c_str());
  } else {
    // Splits "Software\Vendor\App" into parent "Software\Vendor", opened in the 64-bit view, and
    // child "App", deleted beneath it.
    const size_t cut = key.rfind(u'\\');
    RegKey parent;
    // A key with no backslash uses an empty parent path, which opens a new handle to the root
    // itself.
    r = RegOpenKeyExW(rootKey(root), w(cut == text::npos ? text() : key.substr(0, cut)).c_str(), 0,
                      KEY_ALL_ACCESS | view(root), &parent.h);
    if (r == ERROR_SUCCESS) r = SHDeleteKeyW(parent.h, w(cut == text::npos ? key : key.substr(cut + 1)).c_str());
  }
  return doneCode(r);
}

std::vector<text> Win32Os::regSubKeys(RegRoot root, const text& key) {
  std::vector<text> names;
  RegKey k;
  if (RegOpenKeyExW(rootKey(root), w(key).c_str(), 0, KEY_ENUMERATE_SUB_KEYS | view(root), &k.h) != ERROR_SUCCESS) return names;
  wchar_t name[256];  // the longest key name the registry allows, and its terminator
  // Walks indices from 0 until RegEnumKeyExW returns something other than success or
  // ERROR_MORE_DATA, normally ERROR_NO_MORE_ITEMS.
  for (DWORD i = 0;; ++i) {
    // Reset on each round because the call overwrites it with the length of the name it returned.
    DWORD length = DWORD(std::size(name));
    const LONG r = RegEnumKeyExW(k.h, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    // A name too long for the buffer is skipped and the next index tried.
    if (r == ERROR_MORE_DATA) continue;
    if (r != ERROR_SUCCESS) break;
    names.push_back(fromWide(std::wstring_view(name, length)));
  }
  return names;
}

Result<> Win32Os::regDeleteEmptyKey(RegRoot root, const text& key) {
  DWORD subKeys = 0, values = 0;
  {
    RegKey k;
    LONG r = RegOpenKeyExW(rootKey(root), w(key).c_str(), 0, KEY_QUERY_VALUE | view(root), &k.h);
    if (r == ERROR_SUCCESS)
      r = RegQueryInfoKeyW(k.h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                           nullptr, nullptr);
    if (r != ERROR_SUCCESS) return failCode(r);
  }
  // Any sub key or value refuses the delete with ERROR_DIR_NOT_EMPTY and leaves the key in place.
  if (subKeys != 0 || values != 0) return failCode(ERROR_DIR_NOT_EMPTY);
  // RegDeleteKeyExW is the form that takes a view flag; the default view uses plain RegDeleteKeyW.
  const LONG r = view(root) == 0 ? RegDeleteKeyW(rootKey(root), w(key).c_str())
                                 : RegDeleteKeyExW(rootKey(root), w(key).c_str(), view(root), 0);
  return doneCode(r);
}

// ---------------------------------------------------------------------------------------------
// The process

ProcessKind Win32Os::processKind() {
  // A 64-bit build is native; a 32-bit build asks IsWow64Process, and a failed call counts as
  // plain 32-bit Windows.
  if (sizeof(void*) == 8) return ProcessKind::Native64;
  BOOL wow = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow) && wow ? ProcessKind::Wow64 : ProcessKind::Windows32;
}

namespace {
// A fact about the process's token; nothing when the system cannot tell.
template <typename T>
std::optional<T> tokenInformation(TOKEN_INFORMATION_CLASS kind) {
  // T must be the fixed-size structure for that information class; the token handle is closed
  // before the result is checked.
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  T value{};
  DWORD size = 0;
  const BOOL ok = GetTokenInformation(token, kind, &value, sizeof value, &size);
  CloseHandle(token);
  if (!ok) return std::nullopt;
  return value;
}
}  // namespace

bool Win32Os::elevated() {
  // A system without UAC cannot say; its administrators run with their rights anyway.
  const std::optional<TOKEN_ELEVATION> e = tokenInformation<TOKEN_ELEVATION>(TokenElevation);
  return !e || e->TokenIsElevated != 0;
}

bool Win32Os::administrator() {
  // elevated() also returns true when the system cannot tell, so that case never reaches the check
  // below.
  if (elevated()) return true;
  // An administrator under UAC runs with a filtered token until asked.
  const std::optional<TOKEN_ELEVATION_TYPE> type = tokenInformation<TOKEN_ELEVATION_TYPE>(TokenElevationType);
  // A limited type marks an administrator running with a filtered token; a standard user's token
  // has the default type and gives false.
  return type && *type == TokenElevationTypeLimited;
}

// ---------------------------------------------------------------------------------------------
// System places

text Win32Os::shellFolder(int id) {
  // id is a CSIDL value; any failure gives empty text.
  wchar_t buf[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, id, nullptr, 0, buf))) return {};
  return fromWide(buf);
}

std::optional<text> Win32Os::getEnv(const text& name) {
  std::wstring n = w(name);
  // With no buffer the call returns the size needed including the terminator; 0 means the variable
  // is not set.
  DWORD size = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring buf(size, L'\0');
  DWORD got = GetEnvironmentVariableW(n.c_str(), buf.data(), size);
  // The second call returns the length without the terminator, so resizing to it drops the
  // trailing NUL.
  buf.resize(got);
  return fromWide(buf);
}

Result<> Win32Os::setEnv(const text& name, const std::optional<text>& value) {
  std::wstring v = value ? w(*value) : std::wstring();
  // nullopt passes a null value, which removes the variable from this process's environment.
  return done(SetEnvironmentVariableW(w(name).c_str(), value ? v.c_str() : nullptr));
}

text Win32Os::tempPath() {
  // Two calls: the first tells the length needed.
  DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return {};
  std::wstring buf(needed, L'\0');
  DWORD got = GetTempPathW(needed, buf.data());
  // The second call returns the length without the terminator; taking the smaller, e.g. needed 10
  // and got 9, keeps 9 characters.
  buf.resize(got < needed ? got : needed);
  return fromWide(buf);
}

// ---------------------------------------------------------------------------------------------
// Shell and processes

Result<> Win32Os::createLink(const Link& link) {
  // Initialises COM for this call only; the shell link object is filled with the target and any
  // non-empty optional fields, then saved to linkPath through IPersistFile.
  ComScope com;
  IShellLinkW* sl = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&sl));
  if (FAILED(hr)) return failCode(hr);
  // Only the creation, the interface query and Save decide the result; the setters' return values
  // are not consulted.
  sl->SetPath(w(link.target).c_str());
  if (!link.arguments.empty()) sl->SetArguments(w(link.arguments).c_str());
  if (!link.workingDir.empty()) sl->SetWorkingDirectory(w(link.workingDir).c_str());
  if (!link.description.empty()) sl->SetDescription(w(link.description).c_str());
  if (!link.iconPath.empty()) sl->SetIconLocation(w(link.iconPath).c_str(), link.iconIndex);
  IPersistFile* pf = nullptr;
  hr = sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf));
  if (SUCCEEDED(hr)) {
    hr = pf->Save(w(link.linkPath).c_str(), TRUE);
    pf->Release();
  }
  sl->Release();
  if (FAILED(hr)) return failCode(hr);
  return {};
}

Result<uint32_t> Win32Os::shellExecute(const ShellRequest& request) {
  ComScope com;
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS asks for a process handle; FLAG_NO_UI keeps the shell's error dialogs away so
  // failure comes back through the last error.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  std::wstring verb = w(request.verb), file = w(request.file), params = w(request.parameters),
               dir = w(request.directory);
  // Empty verb, parameters and directory pass null, leaving the shell's defaults in force.
  info.lpVerb = verb.empty() ? nullptr : verb.c_str();
  info.lpFile = file.c_str();
  info.lpParameters = params.empty() ? nullptr : params.c_str();
  info.lpDirectory = dir.empty() ? nullptr : dir.c_str();
  info.nShow = request.show;
  // The active window owns any prompt the shell shows.
  info.hwnd = GetActiveWindow();
  PVOID redirection = nullptr;
  // Redirection is switched off only around the launch itself and reverted before anything else
  // runs.
  const bool redirectionOff = request.noRedirect && disableRedirection(&redirection);
  const BOOL started = ShellExecuteExW(&info);
  // Read before the revert, which could change the last error.
  const DWORD startError = GetLastError();
  if (redirectionOff) revertRedirection(redirection);
  if (!started) return failCode(long(startError));
  DWORD code = 0;
  // No handle comes back when the shell started no new process; the result is then 0.
  if (info.hProcess) {
    if (request.wait) waitForProcess(info.hProcess, request.whileWaiting);
    // Without a wait, or when the exit code cannot be read, the result is 0, so 0 does not prove
    // the child succeeded.
    if (!request.wait || !GetExitCodeProcess(info.hProcess, &code)) code = 0;
    CloseHandle(info.hProcess);
  }
  return uint32_t(code);
}

// Waits for the process to end; window input that arrives meanwhile is handed to `pump` (or
// processed here), so the caller's window stays live and the wait ends the moment the process does.
void Win32Os::waitForProcess(void* process, const std::function<void()>& pump) {
  for (;;) {
    // With one handle, WAIT_OBJECT_0 means the process ended and WAIT_OBJECT_0 + 1 means input is
    // queued.
    const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) return;  // ended, or the handle failed: nothing to wait for
    if (pump)
      pump();
    else
      processMessages();
  }
}

// Tells the shell that file associations changed so it refreshes icons and handlers.
void Win32Os::notifyAssociationsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

bool Win32Os::restoreWindow(const text& title) {
  // Needs the exact title of a top-level window; true is returned once found, whatever the restore
  // does.
  HWND window = FindWindowW(nullptr, w(title).c_str());
  if (!window) return false;
  SetForegroundWindow(window);
  // The 2000 ms timeout with SMTO_ABORTIFHUNG keeps a hung window from blocking the caller.
  SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
  return true;
}

Result<uint32_t> Win32Os::startProcess(const text& commandLine, const text& directory, bool wait) {
  // cmd is a mutable copy because CreateProcessW may write into its command-line buffer.
  std::wstring cmd = w(commandLine), dir = w(directory);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.empty() ? nullptr : dir.c_str(),
                      &si, &pi))
    return fail();
  DWORD code = 0;
  if (wait) {
    // Blocks without pumping messages, unlike the wait in shellExecute.
    WaitForSingleObject(pi.hProcess, INFINITE);
    if (!GetExitCodeProcess(pi.hProcess, &code)) code = 0;
  }
  // The thread handle is never used, but both handles must be closed.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return uint32_t(code);
}

// ---------------------------------------------------------------------------------------------
// Clock and message pump

uint32_t Win32Os::tickCount() { return GetTickCount(); }

bool Win32Os::waitForInput(uint32_t ms) {
  // With no handles, WAIT_OBJECT_0 means input arrived within ms; a timeout gives false.
  return MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT) == WAIT_OBJECT_0;
}

void Win32Os::processMessages() {
  MSG msg;
  // Drains the queue without blocking and returns when it is empty.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));  // leave it for the main loop
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace qh
