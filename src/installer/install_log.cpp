/*
 * Gives each log line a local time stamp and writes the lines to a file, flushing after every one.
 * The first open, reopen or write that fails stores the system's reason and closes the file, so
 * later writes do nothing and resume does not reopen it. closeLog reads that state to turn a done
 * exit code into done with warnings. put formats the numbers of both the time stamp and the
 * default log file name.
 */
#include "installer/install_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/native_file.h"
#include "installer/setup_switches.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace qh::installer {
namespace {

struct LocalTime {
  int year, month, day, hour, minute, second, millis;
};

// Both branches give a month of 1 to 12 and a four-digit year: POSIX counts months from 0 and
// years from 1900.
LocalTime localNow() {
#ifdef _WIN32
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
#else
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm t{};
  localtime_r(&now.tv_sec, &t);
  // Nanoseconds divided by 1000000 give whole milliseconds, 0 to 999.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(now.tv_nsec / 1000000)};
#endif
}

// Zero-padded decimal digits; the printf family would bring its whole formatter (floating point
// included) into setup.exe for these few numbers.
void put(std::string& out, int value, int width) {
  char digits[12];
  int n = 0;
  // Digits are collected lowest first and padded with zeros up to `width`, then copied out in
  // reverse: put(s, 7, 3) collects "7", "0", "0" and appends "007". A negative value is written as
  // 0, and the array holds at most 11 digits.
  unsigned v = value < 0 ? 0u : unsigned(value);
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 11);
  while (n < width && n < 11) digits[n++] = '0';
  while (n > 0) out += digits[--n];
}

}  // namespace

std::string localTimeStamp() {
  const LocalTime t = localNow();
  std::string s;
  put(s, t.year, 4); s += '-'; put(s, t.month, 2); s += '-'; put(s, t.day, 2); s += ' ';
  put(s, t.hour, 2); s += ':'; put(s, t.minute, 2); s += ':'; put(s, t.second, 2); s += '.';
  put(s, t.millis, 3);
  return s;
}

text defaultLogPath(const text& tempFolder) {
  const LocalTime t = localNow();
  std::string name = "setup-";
  put(name, t.year, 4); put(name, t.month, 2); put(name, t.day, 2); name += '-';
  put(name, t.hour, 2); put(name, t.minute, 2); put(name, t.second, 2); name += ".log";
  text folder = tempFolder;
  // An empty folder leaves the bare file name, such as "setup-20261213-140509.log".
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder + fromUtf8(name);
}

FileLog::FileLog(std::function<std::string()> clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = localTimeStamp;
}

FileLog::~FileLog() {
  if (file_) std::fclose(file_);
}

int closeLog(LogSink* log, int exitCode) {
  if (!log) return exitCode;
  // A log that failed earlier writes nothing more, so this check comes before the exit line is
  // attempted.
  if (exitCode == kExitDone && log->failed()) exitCode = kExitDoneWithWarnings;
  log->write(u"Exit code", toText(exitCode));
  // The last line itself may be the one that finds the drive full.
  if (exitCode == kExitDone && log->failed()) exitCode = kExitDoneWithWarnings;
  return exitCode;
}

void FileLog::fail() {
  // errno is copied first, because the fclose below may change it.
  const int error = errno;
  failure_ = fromUtf8(error != 0 ? std::strerror(error) : "the file cannot be written");
  if (!failure_.empty() && failure_.back() != u'.') failure_ += u'.';
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool FileLog::open(const native_path& file) {
  if (file_) std::fclose(file_);
  failure_.clear();
  // errno is cleared so that a failed open reports only its own error.
  errno = 0;
  path_ = file;
  file_ = openNativeFile(file, "wb");
  if (!file_) fail();
  return file_ != nullptr;
}

void FileLog::suspend() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void FileLog::resume() {
  // A log that has failed stays closed, so it never gains lines after a gap.
  if (file_ || !failure_.empty() || path_.empty()) return;
  file_ = openNativeFile(path_, "ab");
  if (!file_) fail();
}

void FileLog::write(text_view what, const text& detail) {
  if (!file_) return;
  // One line per entry: a message of several lines (a system error) is kept on one.
  std::string line = clock_() + "  " + toUtf8(text(what)) + ": ";
  for (char c : toUtf8(detail)) {
    if (c == '\r') continue;
    line += c == '\n' ? ' ' : c;
  }
  line += "\r\n";
  // errno is cleared so that the reason stored by fail() belongs to this write.
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) fail();
}

}  // namespace qh::installer
