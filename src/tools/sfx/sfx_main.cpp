// quillheron.sfx: the self-extractor module. Run as the head of `module + config block + 7z
// archive`, it extracts every file into a new, randomly named folder under the user's temporary
// folder, starts RunProgram there (through the shell when its manifest asks for elevation)
// with the package's own command line behind RunProgram's arguments, waits for it, removes the
// folder and exits with the program's exit code. The program ends with this process. A signed package keeps its signature behind
// the archive; only what lies before the certificate table is read.
//
// While it unpacks, a small window shows the package's title and a progress bar, so that a
// large package does not look dead. The unpacking runs on a worker thread and the window only
// appears when it takes longer than a moment; closing the window cancels. The window closes
// before the program starts.
//
// Kept small on purpose: no exceptions, no RTTI, no C++ library beyond what the compiler
// inlines; memory from malloc. Every failure ends in one message box and a non-zero exit.
// With QH_SFX_NO_UI=1 in the environment, or /S among the arguments (a silent setup), no window
// is shown and the message goes to stderr instead.
#include <windows.h>
#include <ntsecapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/sevenzip_reader.h"
#include "platform/win32/dll_search.h"
#include "shared/safe_name.h"
#include "tools/sfx/sfx_config.h"

using qh::sevenzip::Result;

#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L  // CreateProcess: the program's manifest asks for elevation
#endif

namespace {

// In the installer's scheme, since whoever started the package reads them the same way as
// setup.exe's own: 1 cancelled, 2 nothing could be started, 3 failed and stopped.
enum ExitCode : int {
  kExitCancelled = 1,  // closed while unpacking, or elevation declined
  kExitDamaged = 2,    // no block, no archive, or the archive does not decode
  kExitStart = 2,      // RunProgram cannot be started
  kExitWrite = 3,      // the temporary folder or a file cannot be written
};

constexpr size_t kMaxPath = 32768;
constexpr size_t kScanWindow = 1 << 20;  // the block must start within this much behind the image

// The package's Title, empty until it is read (then "Setup" stands for it). Zero at start, so
// that the module carries no initialised data section.
wchar_t gTitle[256];
const wchar_t* title() { return gTitle[0] ? gTitle : L"Setup"; }
bool gNoUi = false;

bool noUiRequested() {
  wchar_t flag[4];
  DWORD n = GetEnvironmentVariableW(L"QH_SFX_NO_UI", flag, 4);
  return n == 1 && flag[0] == L'1';
}

// One message, in a box or (unattended) as one line on stderr.
void report(const wchar_t* message) {
  if (gNoUi) {
    char utf8[2048];
    int len = WideCharToMultiByte(CP_UTF8, 0, message, -1, utf8, sizeof utf8 - 2, nullptr, nullptr);
    if (len > 0) {
      for (int i = 0; i < len; ++i)
        if (utf8[i] == '\r' || utf8[i] == '\n') utf8[i] = ' ';
      utf8[len - 1] = '\n';
      DWORD written;
      WriteFile(GetStdHandle(STD_ERROR_HANDLE), utf8, DWORD(len), &written, nullptr);
    }
    return;
  }
  MessageBoxW(nullptr, message, title(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// "<what>: <the reader's reason>." into `text` (512 characters).
void describeResult(wchar_t* text, const wchar_t* what, Result r) {
  wchar_t reason[128];
  MultiByteToWideChar(CP_UTF8, 0, qh::sevenzip::resultText(r), -1, reason, 128);
  wsprintfW(text, L"%s: %s.", what, reason);
}

void reportResult(const wchar_t* what, Result r) {
  wchar_t text[512];
  describeResult(text, what, r);
  report(text);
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

// done / total in thousandths, in 32-bit arithmetic: both are halved until the total fits in 22
// bits (then done * 1000 fits in 32), which keeps a 64-bit division routine out of the module.
uint32_t permilleOf(uint64_t done, uint64_t total) {
  while (total >> 22) {
    done >>= 1;
    total >>= 1;
  }
  return uint32_t(done) * 1000 / uint32_t(total);
}

// Writes each entry into the folder; a failed entry's file is deleted again. Counts the bytes
// written for the progress window and keeps the system's error of a failed write.
class FolderSink : public qh::sevenzip::Sink {
 public:
  const qh::sevenzip::Archive* archive = nullptr;
  const wchar_t* folder = nullptr;
  HANDLE out = INVALID_HANDLE_VALUE;
  uint64_t total = 0;            // bytes of all entries
  uint64_t done = 0;
  volatile LONG permille = 0;    // read by the window thread
  volatile LONG cancelled = 0;   // set by the window thread
  DWORD error = 0;
  wchar_t path[kMaxPath];

  Result failed() {
    if (!error) error = GetLastError();
    return Result::WriteError;
  }

  Result begin(uint32_t index) override {
    const qh::sevenzip::Entry& e = archive->entry(index);
    wsprintfW(path, L"%s\\", folder);
    size_t used = wcslen(path), nameLength = 0;
    while (e.name[nameLength]) ++nameLength;
    if (used + nameLength + 1 > kMaxPath) return Result::WriteError;
    memcpy(path + used, e.name, (nameLength + 1) * sizeof(wchar_t));
    out = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return out == INVALID_HANDLE_VALUE ? failed() : Result::Ok;
  }
  Result write(const uint8_t* data, size_t size) override {
    if (cancelled) {
      error = ERROR_CANCELLED;
      return Result::WriteError;
    }
    DWORD written = 0;
    if (!WriteFile(out, data, DWORD(size), &written, nullptr)) return failed();
    if (written != size) {
      error = ERROR_DISK_FULL;  // a short write means the volume is full
      return Result::WriteError;
    }
    done += size;
    if (total) permille = LONG(permilleOf(done, total));
    return Result::Ok;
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
    if (!closed && !error) error = GetLastError();
    out = INVALID_HANDLE_VALUE;
    if (status != Result::Ok || !closed) {
      DeleteFileW(path);
      return closed ? status : Result::WriteError;
    }
    return Result::Ok;
  }
};

// Creates a new folder with a random name under the temporary folder `temp` (which ends in
// "\"). Creation fails when the name exists, so the folder is always ours alone.
bool createWorkFolder(const wchar_t* temp, wchar_t* folder) {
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

// The command line after this program's own name.
const wchar_t* ownArguments() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

// True when the arguments ask for a silent setup (/S before any /D=, which takes the rest).
bool silentRequested(const wchar_t* p) {
  while (*p) {
    while (*p == L' ' || *p == L'\t') ++p;
    if ((p[0] == L'/' && (p[1] == L'D' || p[1] == L'd') && p[2] == L'=')) return false;
    if (p[0] == L'/' && (p[1] == L'S' || p[1] == L's') && (p[2] == 0 || p[2] == L' ' || p[2] == L'\t')) return true;
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  return false;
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
  // A signed package: the signature follows the archive and is no part of it.
  uint64_t certificates = start ? qh::sfx::certificateTable(head, headSize) : 0;
  if (certificates > start && certificates < pkg.input.length) pkg.input.length = certificates;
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
    // A title that does not convert leaves none, so that "Setup" stands for it.
    if (qh::sfx::configValue(bytes + block.begin, block.end - block.begin, "Title", value, sizeof value) &&
        !utf8ToWide(value, gTitle, 256))
      gTitle[0] = 0;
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

// ---- The progress window: drawn by hand, so the module needs no common controls (which would
// have to load before the DLL search is restricted) and stays small.

const wchar_t kWindowClass[] = L"QuillheronSfxProgress";
constexpr DWORD kQuietUnpack = 300;  // ms; a package unpacked faster shows no window at all

// How long unpacking may take before the window shows. QH_SFX_WINDOW_AFTER_MS=0 (tests) shows
// it at once, so a test does not depend on how fast this machine writes.
DWORD quietUnpack() {
  wchar_t value[8];
  DWORD n = GetEnvironmentVariableW(L"QH_SFX_WINDOW_AFTER_MS", value, 8);
  if (n == 0 || n >= 8) return kQuietUnpack;
  DWORD ms = 0;
  for (DWORD i = 0; i < n; ++i) {
    if (value[i] < L'0' || value[i] > L'9') return kQuietUnpack;
    ms = ms * 10 + DWORD(value[i] - L'0');
  }
  return ms;
}
constexpr int kClientWidth = 360, kClientHeight = 104, kMargin = 16;

struct ProgressView {
  FolderSink* sink = nullptr;
  HFONT font = nullptr;
  HFONT bold = nullptr;
};
ProgressView gView;

void paintProgress(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT line = {kMargin, 14, client.right - kMargin, 34};
  HGDIOBJ old = SelectObject(dc, gView.bold ? gView.bold : GetStockObject(DEFAULT_GUI_FONT));
  DrawTextW(dc, title(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, gView.font ? gView.font : GetStockObject(DEFAULT_GUI_FONT));
  OffsetRect(&line, 0, 22);
  DrawTextW(dc, L"Unpacking setup files...", -1, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  RECT bar = {kMargin, 66, client.right - kMargin, 84};
  FrameRect(dc, &bar, GetSysColorBrush(COLOR_BTNSHADOW));
  InflateRect(&bar, -2, -2);
  LONG permille = gView.sink->permille;
  bar.right = bar.left + LONG((bar.right - bar.left) * (permille > 1000 ? 1000 : permille) / 1000);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
  EndPaint(window, &ps);
}

LRESULT CALLBACK progressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything, without flicker
    case WM_PAINT:
      paintProgress(window);
      return 0;
    case WM_CLOSE:
      gView.sink->cancelled = 1;  // the worker stops at its next write; the loop then ends
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND createProgressWindow() {
  WNDCLASSW wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = progressProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT));
  wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassW(&wc)) return nullptr;
  NONCLIENTMETRICSW metrics;
  memset(&metrics, 0, sizeof metrics);
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    gView.font = CreateFontIndirectW(&metrics.lfMessageFont);
    metrics.lfMessageFont.lfWeight = FW_BOLD;
    gView.bold = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame;
  SetRect(&frame, 0, 0, kClientWidth, kClientHeight);
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  RECT work;
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) SetRect(&work, 0, 0, 640, 480);
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  HWND window = CreateWindowExW(0, kWindowClass, title(), style, work.left + (work.right - work.left - width) / 2,
                                work.top + (work.bottom - work.top - height) / 2, width, height, nullptr, nullptr,
                                wc.hInstance, nullptr);
  if (!window) return nullptr;
  SetTimer(window, 1, 100, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return window;
}

struct UnpackJob {
  qh::sevenzip::Archive* archive;
  FolderSink* sink;
  Result result;
};

DWORD WINAPI unpackThread(void* parameter) {
  auto* job = static_cast<UnpackJob*>(parameter);
  job->result = job->archive->extract(*job->sink);
  return 0;
}

// Extracts on a worker thread while this thread keeps the window alive; without a window (or
// a thread) the extraction simply runs here.
Result unpack(qh::sevenzip::Archive& archive, FolderSink& sink) {
  UnpackJob job = {&archive, &sink, Result::Ok};
  HANDLE thread = gNoUi ? nullptr : CreateThread(nullptr, 0, unpackThread, &job, 0, nullptr);
  if (!thread) return archive.extract(sink);
  if (WaitForSingleObject(thread, quietUnpack()) == WAIT_TIMEOUT) {
    gView.sink = &sink;
    if (HWND window = createProgressWindow()) {
      while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
      }
      DestroyWindow(window);
      if (gView.font) DeleteObject(gView.font);
      if (gView.bold) DeleteObject(gView.bold);
    }
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return job.result;
}

// The one message for a temporary folder that cannot take the setup files.
// The message for a write into the temporary folder `temp` that failed with `error`, into `text`
// (MAX_PATH + 600 characters).
void describeWriteFailure(wchar_t* text, const wchar_t* temp, DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
    wsprintfW(text, L"There is not enough space in the temporary folder to unpack the setup files.\r\n\r\n%s", temp);
  } else {
    wchar_t reason[256];
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason, 256,
                        nullptr))
      wsprintfW(reason, L"Error %lu.", error);
    size_t n = wcslen(reason);
    while (n > 0 && (reason[n - 1] == L'\r' || reason[n - 1] == L'\n' || reason[n - 1] == L' ')) reason[--n] = 0;
    wsprintfW(text, L"The setup files cannot be unpacked into the temporary folder.\r\n\r\n%s\r\n\r\n%s", temp,
              reason);
  }
}

void reportWriteFailure(const wchar_t* temp, DWORD error) {
  wchar_t text[MAX_PATH + 600];
  describeWriteFailure(text, temp, error);
  report(text);
}

// The job that ties the program to this process: when this process ends, however it ends
// (killed from the task manager, say, while setup.exe hangs), the system ends the program too,
// and nothing of the package goes on running unseen. What the program starts in turn (the
// application it runs at Finish, its own elevated copy) leaves the job silently and lives on.
// Null when the system will not have it; the package then runs without the tie.
HANDLE createLifetimeJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  memset(&limits, 0, sizeof limits);
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Starts `file` with `parameters` in `folder` and returns its process, or null with the reason in
// `error`. The program starts suspended and enters `job` before its first instruction runs, so
// nothing it starts early escapes the tie. A system that refuses the job (one that cannot nest
// jobs, when this process already runs in one) leaves the program untied. A program whose
// manifest asks for elevation cannot be started that way: it goes through the shell, which asks
// the user, and runs outside the job (an elevated process is not ours to end).
HANDLE startProgram(const wchar_t* file, const wchar_t* parameters, const wchar_t* folder, HANDLE job, DWORD* error) {
  size_t size = wcslen(file) + wcslen(parameters) + 4;
  auto* command = static_cast<wchar_t*>(malloc(size * sizeof(wchar_t)));
  if (!command) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  // Built by hand: wsprintf stops at 1024 characters, and a path and arguments can be longer.
  wcscpy(command, L"\"");
  wcscat(command, file);
  wcscat(command, *parameters ? L"\" " : L"\"");
  wcscat(command, parameters);
  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  BOOL created = CreateProcessW(file, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder, &startup, &started);
  *error = created ? 0 : GetLastError();
  free(command);
  if (created) {
    if (job) AssignProcessToJobObject(job, started.hProcess);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    return started.hProcess;
  }
  if (*error != ERROR_ELEVATION_REQUIRED) return nullptr;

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
    *error = GetLastError();
    return nullptr;
  }
  *error = run.hProcess ? 0 : ERROR_INVALID_HANDLE;
  return run.hProcess;
}

// The work folder and the job its program runs in: whichever way the run ends, the job is
// closed and the folder removed here, once.
struct WorkFolder {
  wchar_t path[MAX_PATH + 64];
  bool made = false;
  HANDLE job = nullptr;
  ~WorkFolder() {
    if (job) CloseHandle(job);
    if (made) removeWorkFolder(path);
  }
};

// How a run in the work folder ends: the exit code, and the message to show once the folder has
// gone (none when empty).
struct Ending {
  int code = 0;
  wchar_t message[MAX_PATH + 1200] = {};
};

// Unpacks the archive into the work folder and runs the program there until it ends.
void runInFolder(Package& pkg, qh::sevenzip::Archive& archive, uint64_t total, const wchar_t* program,
                 const wchar_t* parameters, const wchar_t* temp, WorkFolder& work, Ending& end) {
  auto* sink = static_cast<FolderSink*>(malloc(sizeof(FolderSink)));
  if (!sink) {
    end.code = kExitWrite;
    return;
  }
  new (sink) FolderSink();
  sink->archive = &archive;
  sink->folder = work.path;
  sink->total = total;
  const Result r = unpack(archive, *sink);
  const DWORD error = sink->error;
  free(sink);
  CloseHandle(pkg.input.file);
  pkg.input.file = INVALID_HANDLE_VALUE;
  if (r != Result::Ok) {
    if (r != Result::WriteError) {
      describeResult(end.message, L"This setup package cannot be unpacked", r);
      end.code = kExitDamaged;
    } else if (error == ERROR_CANCELLED) {
      end.code = kExitCancelled;
    } else {
      describeWriteFailure(end.message, temp, error);
      end.code = kExitWrite;
    }
    return;
  }

  wchar_t file[MAX_PATH + 64 + 1024];
  wsprintfW(file, L"%s\\%s", work.path, program);
  // The package's own arguments go on to the program, behind those of RunProgram, so that
  // /S, /D= and the rest reach setup.exe (and /D= still comes last).
  const wchar_t* own = ownArguments();
  size_t joinedSize = wcslen(parameters) + wcslen(own) + 2;
  auto* joined = static_cast<wchar_t*>(malloc(joinedSize * sizeof(wchar_t)));
  if (!joined) {
    end.code = kExitWrite;
    return;
  }
  wcscpy(joined, parameters);
  if (*parameters && *own) wcscat(joined, L" ");
  wcscat(joined, own);
  work.job = createLifetimeJob();
  DWORD startError = 0;
  HANDLE process = startProgram(file, joined, work.path, work.job, &startError);
  free(joined);
  if (!process) {
    if (startError == ERROR_CANCELLED) {  // the user declined elevation
      end.code = kExitCancelled;
      return;
    }
    wsprintfW(end.message, L"%s cannot be started (error %lu).", program, startError);
    end.code = kExitStart;
    return;
  }
  DWORD code = 0;
  WaitForSingleObject(process, INFINITE);
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  end.code = int(code);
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
  uint64_t total = 0;
  for (uint32_t i = 0; i < archive.count(); ++i) {
    const qh::sevenzip::Entry& e = archive.entry(i);
    if (e.isDirectory || e.isAnti) continue;
    total += e.size;
    size_t length = 0;
    while (e.name[length]) ++length;
    if (!qh::isSafeFileName(e.name, length)) {
      report(L"This setup package cannot be unpacked: it holds a file name that is not allowed.");
      return kExitDamaged;
    }
  }
  wchar_t program[1024];
  const wchar_t* parameters = nullptr;
  if (!splitCommand(pkg.runProgram, program, 1024, &parameters) ||
      !qh::isSafeFileName(reinterpret_cast<const char16_t*>(program), wcslen(program))) {
    report(L"This setup package is damaged: the program to run is not a file of the package.");
    return kExitDamaged;
  }

  wchar_t temp[MAX_PATH + 1];
  DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
  if (tempLength == 0 || tempLength > MAX_PATH) {
    report(L"The setup files cannot be unpacked: the temporary folder is not set.");
    return kExitWrite;
  }
  Ending end;
  {
    WorkFolder work;
    if (!createWorkFolder(temp, work.path)) {
      reportWriteFailure(temp, GetLastError());
      return kExitWrite;
    }
    work.made = true;
    runInFolder(pkg, archive, total, program, parameters, temp, work, end);
  }
  // The folder has gone: a message that waits for the user leaves nothing behind.
  if (end.message[0]) report(end.message);
  return end.code;
}

}  // namespace

// The static constructors (the CRC tables), run as a C runtime's start-up runs them: the linker
// lays their addresses out between a -1 and a 0, and the last is run first.
extern "C" void (*__CTOR_LIST__[])();

// The module's entry point. It starts without a C runtime start-up: nothing here needs what that
// adds (parsed arguments, exit handlers, floating-point set-up, thread-local data), and its bytes
// would be in front of every package. The C library's functions are the system DLL's own.
extern "C" void sfxStart() {
  size_t count = 0;
  while (__CTOR_LIST__[count + 1]) ++count;
  for (size_t k = count; k > 0; --k) __CTOR_LIST__[k]();
  qh::restrictDllSearch();
  gNoUi = noUiRequested() || silentRequested(ownArguments());
  ExitProcess(static_cast<UINT>(runPackage()));
}
