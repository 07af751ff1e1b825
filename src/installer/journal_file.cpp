/*
 * Holds a journal file open for the whole run so that a second run finds it in use: on Windows
 * through a sharing mode that refuses other writers, elsewhere through a non-blocking exclusive
 * flock. create and openExisting both close any earlier handle, remember the path and report Held
 * or HeldElsewhere; when the file is held elsewhere, handle_ stays -1. append and rewrite go
 * through writeAll, which loops until every byte is written. remove deletes the file by the
 * remembered path, and close always leaves the handle at -1.
 */
#include "installer/journal_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace qh::installer {

#ifdef _WIN32

namespace {

HANDLE handleOf(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// The system's message for the call that failed last.
Error systemError() {
  wchar_t* buffer = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its pointer in
  // buffer, and n is its length, so a failed call leaves an empty message.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message(buffer ? buffer : L"", n);
  if (buffer) LocalFree(buffer);
  // Trims the trailing line break and spaces of the system text so it can stand inside a sentence.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  return Error{fromWide(message)};
}

// Read and write for this run, reading only for anyone else: a second run asking to write is
// refused with a sharing violation for as long as this handle lives.
Result<JournalFile::Hold> openHeld(const native_path& path, DWORD disposition, intptr_t& handle) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    handle = reinterpret_cast<intptr_t>(h);
    return JournalFile::Hold::Held;
  }
  const DWORD error = GetLastError();
  // Only sharing and lock violations mean another run holds the file; any other failure, such as a
  // missing file or denied access, is returned with its system message.
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return JournalFile::Hold::HeldElsewhere;
  return systemError();
}

}  // namespace

Result<JournalFile::Hold> JournalFile::create(const native_path& path) {
  close();
  path_ = path;
  return openHeld(path, CREATE_ALWAYS, handle_);
}

Result<JournalFile::Hold> JournalFile::openExisting(const native_path& path, std::string& contents) {
  close();
  path_ = path;
  Result<Hold> held = openHeld(path, OPEN_EXISTING, handle_);
  // A failure or HeldElsewhere returns at once and leaves contents as it was.
  if (!held || *held != Hold::Held) return held;
  contents.clear();
  char buffer[16384];
  DWORD got = 0;
  while (ReadFile(handleOf(handle_), buffer, sizeof buffer, &got, nullptr) && got > 0) contents.append(buffer, got);
  return held;
}

Result<> JournalFile::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // A write that reports zero bytes counts as a failure, so the loop cannot spin without
    // progress.
    if (!WriteFile(handleOf(handle_), bytes.data(), DWORD(bytes.size()), &written, nullptr) || written == 0)
      return systemError();
    bytes.remove_prefix(written);
  }
  return {};
}

Result<> JournalFile::rewrite(std::string_view bytes) {
  LARGE_INTEGER start{};
  // Moves to the start and cuts the file there, so the new bytes replace the whole old content.
  if (!isOpen() || !SetFilePointerEx(handleOf(handle_), start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handleOf(handle_)))
    return systemError();
  return writeAll(bytes);
}

void JournalFile::close() {
  if (isOpen()) CloseHandle(handleOf(handle_));
  handle_ = -1;
}

Result<> JournalFile::remove() {
  close();
  // A file that is already gone counts as removed.
  if (DeleteFileW(path_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return {};
  return systemError();
}

#else

namespace {

Error systemError(int error) { return Error{fromUtf8(std::strerror(error))}; }

// An advisory lock, which every run takes: a second run finds it taken for as long as the first
// holds the file.
Result<JournalFile::Hold> openHeld(const native_path& path, int flags, intptr_t& handle) {
  // The 0644 mode only matters when O_CREAT makes a new file.
  const int fd = ::open(path.c_str(), flags | O_RDWR | O_CLOEXEC, 0644);
  if (fd < 0) return systemError(errno);
  // LOCK_NB makes a lock held by another run fail at once with EWOULDBLOCK instead of waiting for
  // it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before ::close can overwrite it.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return JournalFile::Hold::HeldElsewhere;
    return systemError(error);
  }
  handle = fd;
  return JournalFile::Hold::Held;
}

}  // namespace

Result<JournalFile::Hold> JournalFile::create(const native_path& path) {
  close();
  path_ = path;
  Result<Hold> held = openHeld(path, O_CREAT, handle_);
  // Emptied only once it is held: a live run's journal is never cut short.
  if (held && *held == Hold::Held && ftruncate(int(handle_), 0) != 0) {
    const int error = errno;
    close();
    return systemError(error);
  }
  return held;
}

Result<JournalFile::Hold> JournalFile::openExisting(const native_path& path, std::string& contents) {
  close();
  path_ = path;
  Result<Hold> held = openHeld(path, 0, handle_);
  if (!held || *held != Hold::Held) return held;
  contents.clear();
  char buffer[16384];
  ssize_t got = 0;
  while ((got = ::read(int(handle_), buffer, sizeof buffer)) > 0) contents.append(buffer, size_t(got));
  return held;
}

Result<> JournalFile::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(int(handle_), bytes.data(), bytes.size());
    if (written <= 0) {
      // A write interrupted by a signal is retried; a write of zero bytes is reported as out of
      // space.
      if (written < 0 && errno == EINTR) continue;
      return systemError(written == 0 ? ENOSPC : errno);
    }
    bytes.remove_prefix(size_t(written));
  }
  return {};
}

Result<> JournalFile::rewrite(std::string_view bytes) {
  // A closed handle is reported as EBADF; otherwise the file is emptied and the offset reset, so
  // writeAll starts at byte 0.
  if (!isOpen() || ftruncate(int(handle_), 0) != 0 || lseek(int(handle_), 0, SEEK_SET) != 0)
    return systemError(isOpen() ? errno : EBADF);
  return writeAll(bytes);
}

void JournalFile::close() {
  if (isOpen()) ::close(int(handle_));
  handle_ = -1;
}

Result<> JournalFile::remove() {
  // Deleted while still held, so that no other run can open it in between.
  const int error = ::unlink(path_.c_str()) == 0 ? 0 : errno;
  close();
  if (error == 0 || error == ENOENT) return {};
  return systemError(error);
}

#endif

Result<> JournalFile::append(std::string_view bytes) {
  // Refuses a closed journal here instead of passing the -1 handle to the system.
  if (!isOpen()) return Error{u"The journal file is not open"};
  return writeAll(bytes);
}

}  // namespace qh::installer
