// The log of an installer run: one line per step, file, registry value, link, association,
// question and warning, each with the local time. The runs write to a LogSink they are handed;
// a run without one logs nothing.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "shared/native_path.h"
#include "shared/text.h"

namespace qh::installer {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // `what` names the kind of line ("File", "Registry value", "Warning", ...).
  virtual void write(text_view what, const text& detail) = 0;
};

// Writes to the sink when there is one: the runs call this at each point of change.
inline void logLine(LogSink* log, text_view what, const text& detail) {
  if (log) log->write(what, detail);
}

// The log as a plain UTF-8 text file with CRLF lines, written line by line (and flushed), so
// that a run that dies leaves its log up to that point.
class FileLog : public LogSink {
 public:
  // `clock` gives the time stamp of a line; the default is the local time with milliseconds.
  explicit FileLog(std::function<std::string()> clock = {});
  ~FileLog() override;
  FileLog(const FileLog&) = delete;
  FileLog& operator=(const FileLog&) = delete;

  // Creates (or replaces) the file. False when it cannot be written.
  bool open(const native_path& file);
  bool isOpen() const { return file_ != nullptr; }
  void write(text_view what, const text& detail) override;

 private:
  std::FILE* file_ = nullptr;
  std::function<std::string()> clock_;
};

// "2026-12-13 14:05:09.042" in local time.
std::string localTimeStamp();

// The default log file name in the temporary folder `tempFolder` (ending in "\"):
// "setup-YYYYMMDD-HHMMSS.log".
text defaultLogPath(const text& tempFolder);

}  // namespace qh::installer
