#include "installer/install_log.h"

#include <chrono>
#include <ctime>

namespace qh::installer {
namespace {

std::tm localNow(long& millis) {
  const auto now = std::chrono::system_clock::now();
  millis = long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  return local;
}

}  // namespace

std::string localTimeStamp() {
  long millis = 0;
  const std::tm t = localNow(millis);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, millis);
  return buffer;
}

text defaultLogPath(const text& tempFolder) {
  long millis = 0;
  const std::tm t = localNow(millis);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "setup-%04d%02d%02d-%02d%02d%02d.log", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  text folder = tempFolder;
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder + fromUtf8(buffer);
}

FileLog::FileLog(std::function<std::string()> clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = localTimeStamp;
}

FileLog::~FileLog() {
  if (file_) std::fclose(file_);
}

bool FileLog::open(const native_path& file) {
  if (file_) std::fclose(file_);
#ifdef _WIN32
  file_ = _wfopen(file.c_str(), L"wb");
#else
  file_ = std::fopen(file.c_str(), "wb");
#endif
  return file_ != nullptr;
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
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace qh::installer
