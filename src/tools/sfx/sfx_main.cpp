// quillheron.sfx: the self-extractor module. Run as the head of `module + config block + 7z
// archive`, it extracts every file into a new, randomly named folder under the user's temporary
// folder, starts RunProgram there through the shell (so its manifest can ask for elevation),
// waits for it, removes the folder and exits with the program's exit code.
//
// Kept small on purpose: no exceptions, no RTTI, no C++ library beyond what the compiler
// inlines; memory from malloc. Every failure ends in one message box and a non-zero exit.
// With QH_SFX_NO_UI=1 in the environment the message goes to stderr instead (unattended tests).
#include <windows.h>
#include <ntsecapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/sevenzip_reader.h"
#include "tools/sfx/sfx_config.h"

using qh::sevenzip::Result;

namespace {

enum ExitCode : int {
  kExitDamaged = 2,   // no block, no archive, or the archive does not decode
  kExitWrite = 3,     // the temporary folder or a file cannot be written
  kExitStart = 4,     // RunProgram cannot be started
  kExitCancelled = 1223,
};

constexpr size_t kMaxPath = 32768;
constexpr size_t kScanWindow = 1 << 20;  // the block must start within this much behind the image

wchar_t gTitle[256] = L"Setup";

void report(const wchar_t* message) {
  wchar_t flag[4];
  DWORD n = GetEnvironmentVariableW(L"QH_SFX_NO_UI", flag, 4);
  if (n == 1 && flag[0] == L'1') {
    char utf8[2048];
    int len = WideCharToMultiByte(CP_UTF8, 0, message, -1, utf8, sizeof utf8 - 2, nullptr, nullptr);
    if (len > 0) {
      utf8[len - 1] = '\n';
      DWORD written;
      WriteFile(GetStdHandle(STD_ERROR_HANDLE), utf8, DWORD(len), &written, nullptr);
    }
    return;
  }
  MessageBoxW(nullptr, message, gTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void reportResult(const wchar_t* what, Result r) {
  wchar_t text[512];
  wchar_t reason[128];
  MultiByteToWideChar(CP_UTF8, 0, qh::sevenzip::resultText(r), -1, reason, 128);
  wsprintfW(text, L"%s: %s.", what, reason);
  report(text);
}

// Only System32 for any DLL loaded from here on: the package usually runs from a downloads
// folder where anybody may have put a DLL. Looked up at run time because Windows 7 has the
// function only with its security update.
void restrictDllSearch() {
  using SetDirs = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set = kernel ? reinterpret_cast<SetDirs>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                    : nullptr;
  if (set) set(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
  SetDllDirectoryW(L"");
}

class HandleInput : public qh::sevenzip::Input {
 public:
  HANDLE file = INVALID_HANDLE_VALUE;
  uint64_t length = 0;
  bool read(uint64_t offset, void* buffer, size_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    if (offset > length || size > length - offset || !SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
    auto* p = static_cast<uint8_t*>(buffer);
    while (size > 0) {
      DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size), got = 0;
      if (!ReadFile(file, p, chunk, &got, nullptr) || got == 0) return false;
      p += got;
      size -= got;
    }
    return true;
  }
  uint64_t size() const override { return length; }
};

// Writes each entry into the folder; a failed entry's file is deleted again.
class FolderSink : public qh::sevenzip::Sink {
 public:
  const qh::sevenzip::Archive* archive = nullptr;
  const wchar_t* folder = nullptr;
  HANDLE out = INVALID_HANDLE_VALUE;
  wchar_t path[kMaxPath];

  Result begin(uint32_t index) override {
    const qh::sevenzip::Entry& e = archive->entry(index);
    wsprintfW(path, L"%s\\", folder);
    size_t used = wcslen(path), nameLength = 0;
    while (e.name[nameLength]) ++nameLength;
    if (used + nameLength + 1 > kMaxPath) return Result::WriteError;
    memcpy(path + used, e.name, (nameLength + 1) * sizeof(wchar_t));
    out = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return out == INVALID_HANDLE_VALUE ? Result::WriteError : Result::Ok;
  }
  Result write(const uint8_t* data, size_t size) override {
    DWORD written = 0;
    return WriteFile(out, data, DWORD(size), &written, nullptr) && written == size ? Result::Ok : Result::WriteError;
  }
  Result end(uint32_t index, Result status) override {
    if (out == INVALID_HANDLE_VALUE) return Result::Ok;
    const qh::sevenzip::Entry& e = archive->entry(index);
    if (status == Result::Ok && e.hasMTime) {
      FILETIME t;
      t.dwLowDateTime = DWORD(e.mtime);
      t.dwHighDateTime = DWORD(e.mtime >> 32);
      SetFileTime(out, nullptr, nullptr, &t);
    }
    bool closed = CloseHandle(out) != 0;
    out = INVALID_HANDLE_VALUE;
    if (status != Result::Ok || !closed) {
      DeleteFileW(path);
      return closed ? status : Result::WriteError;
    }
    return Result::Ok;
  }
};

// Creates a new folder with a random name under the temporary folder. Creation fails when the
// name exists, so the folder is always ours alone.
bool createWorkFolder(wchar_t* folder) {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint32_t random[2] = {};
    if (!SystemFunction036(random, sizeof random)) return false;  // RtlGenRandom
    wsprintfW(folder, L"%sqh%08x%08x.tmp", temp, random[0], random[1]);
    if (CreateDirectoryW(folder, nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

// Removes the folder and everything the installer may have left in it. Links inside are
// removed as links; nothing outside the folder is followed.
bool removeTree(const wchar_t* folder) {
  size_t length = wcslen(folder);
  auto* pattern = static_cast<wchar_t*>(malloc((length + MAX_PATH + 4) * sizeof(wchar_t)));
  if (!pattern) return false;
  wsprintfW(pattern, L"%s\\*", folder);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* name = found.cFileName;
      if (!wcscmp(name, L".") || !wcscmp(name, L"..")) continue;
      wsprintfW(pattern, L"%s\\%s", folder, name);
      DWORD attributes = found.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(pattern, attributes & ~FILE_ATTRIBUTE_READONLY);
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        removeTree(pattern);
      else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(pattern);
      else
        DeleteFileW(pattern);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  free(pattern);
  return RemoveDirectoryW(folder) != 0;
}

void removeWorkFolder(const wchar_t* folder) {
  // A program that has just ended may still hold a file for a moment (or a virus scanner may).
  for (int attempt = 0; attempt < 20 && !removeTree(folder); ++attempt) Sleep(250);
}

bool utf8ToWide(const char* s, wchar_t* out, int outSize) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, out, outSize) > 0;
}

// Splits RunProgram into the program (quoted or up to the first blank) and its parameters.
bool splitCommand(const wchar_t* command, wchar_t* program, size_t programSize, const wchar_t** parameters) {
  const wchar_t* p = command;
  while (*p == L' ') ++p;
  wchar_t stop = L' ';
  if (*p == L'"') {
    stop = L'"';
    ++p;
  }
  size_t n = 0;
  while (*p && *p != stop) {
    if (n + 1 >= programSize) return false;
    program[n++] = *p++;
  }
  program[n] = 0;
  if (*p) ++p;
  while (*p == L' ') ++p;
  *parameters = p;
  return n > 0;
}

struct Package {
  HandleInput input;
  uint64_t archiveOffset = 0;
  wchar_t runProgram[1024] = {};
};

// Reads the block behind the image and finds the archive. On failure the message is shown.
bool readPackage(Package& pkg) {
  wchar_t self[kMaxPath];
  DWORD n = GetModuleFileNameW(nullptr, self, kMaxPath);
  if (n == 0 || n >= kMaxPath) return report(L"This setup package cannot find its own file."), false;
  pkg.input.file = CreateFileW(self, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size;
  if (pkg.input.file == INVALID_HANDLE_VALUE || !GetFileSizeEx(pkg.input.file, &size))
    return report(L"This setup package cannot read its own file."), false;
  pkg.input.length = uint64_t(size.QuadPart);

  uint8_t head[4096];
  size_t headSize = pkg.input.length < sizeof head ? size_t(pkg.input.length) : sizeof head;
  uint64_t start = pkg.input.read(0, head, headSize) ? qh::sfx::imageEnd(head, headSize) : 0;
  if (start == 0 || start >= pkg.input.length) {
    report(L"This setup package is damaged or incomplete: nothing follows the extractor.");
    return false;
  }
  size_t window = pkg.input.length - start < kScanWindow ? size_t(pkg.input.length - start) : kScanWindow;
  auto* bytes = static_cast<uint8_t*>(malloc(window));
  qh::sfx::Span block;
  size_t archive = 0;
  bool found = bytes && pkg.input.read(start, bytes, window) && qh::sfx::findBlock(bytes, window, &block, &archive);
  char value[1024];
  if (found) {
    if (qh::sfx::configValue(bytes + block.begin, block.end - block.begin, "Title", value, sizeof value))
      utf8ToWide(value, gTitle, 256);
    found = qh::sfx::configValue(bytes + block.begin, block.end - block.begin, "RunProgram", value, sizeof value) &&
            utf8ToWide(value, pkg.runProgram, 1024);
  }
  free(bytes);
  if (!found) {
    report(L"This setup package is damaged or incomplete: its configuration or its archive is missing.");
    return false;
  }
  pkg.archiveOffset = start + archive;
  return true;
}

int runPackage() {
  Package pkg;
  if (!readPackage(pkg)) return kExitDamaged;

  qh::sevenzip::Archive archive;
  Result r = archive.open(pkg.input, pkg.archiveOffset);
  if (r != Result::Ok) {
    reportResult(L"This setup package cannot be unpacked", r);
    return kExitDamaged;
  }
  for (uint32_t i = 0; i < archive.count(); ++i) {
    const qh::sevenzip::Entry& e = archive.entry(i);
    if (!e.isDirectory && !e.isAnti && !qh::sfx::isSafeName(e.name)) {
      report(L"This setup package cannot be unpacked: it holds a file name that is not allowed.");
      return kExitDamaged;
    }
  }
  wchar_t program[1024];
  const wchar_t* parameters = nullptr;
  if (!splitCommand(pkg.runProgram, program, 1024, &parameters) ||
      !qh::sfx::isSafeName(reinterpret_cast<const char16_t*>(program))) {
    report(L"This setup package is damaged: the program to run is not a file of the package.");
    return kExitDamaged;
  }

  wchar_t folder[MAX_PATH + 64];
  if (!createWorkFolder(folder)) {
    report(L"The setup files cannot be unpacked: the temporary folder cannot be created.");
    return kExitWrite;
  }
  auto* sink = static_cast<FolderSink*>(malloc(sizeof(FolderSink)));
  if (!sink) {
    removeWorkFolder(folder);
    return kExitWrite;
  }
  new (sink) FolderSink();
  sink->archive = &archive;
  sink->folder = folder;
  r = archive.extract(*sink);
  free(sink);
  CloseHandle(pkg.input.file);
  pkg.input.file = INVALID_HANDLE_VALUE;
  if (r != Result::Ok) {
    removeWorkFolder(folder);
    reportResult(r == Result::WriteError ? L"The setup files cannot be written" : L"This setup package cannot be unpacked",
                 r);
    return r == Result::WriteError ? kExitWrite : kExitDamaged;
  }

  wchar_t file[MAX_PATH + 64 + 1024];
  wsprintfW(file, L"%s\\%s", folder, program);
  SHELLEXECUTEINFOW run;
  memset(&run, 0, sizeof run);
  run.cbSize = sizeof run;
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  run.lpFile = file;
  run.lpParameters = *parameters ? parameters : nullptr;
  run.lpDirectory = folder;
  run.nShow = SW_SHOWNORMAL;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (!ShellExecuteExW(&run)) {
    DWORD error = GetLastError();
    removeWorkFolder(folder);
    if (error == ERROR_CANCELLED) return kExitCancelled;  // the user declined elevation
    wchar_t text[1200];
    wsprintfW(text, L"%s cannot be started (error %lu).", program, error);
    report(text);
    return kExitStart;
  }
  DWORD code = 0;
  if (run.hProcess) {
    WaitForSingleObject(run.hProcess, INFINITE);
    GetExitCodeProcess(run.hProcess, &code);
    CloseHandle(run.hProcess);
  }
  removeWorkFolder(folder);
  return int(code);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  restrictDllSearch();
  return runPackage();
}
