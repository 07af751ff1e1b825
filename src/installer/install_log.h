// The log of an installer run: one line per step, file, registry value, link, association,
// question and warning, each with the local time. The runs write to a LogSink they are handed;
// a run without one logs nothing.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "base/native_path.h"
#include "base/text.h"

namespace qh::installer {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // `what` names the kind of line ("File", "Registry value", "Warning", ...).
  virtual void write(text_view what, const text& detail) = 0;
  // True once the log has lost lines (its file could not be made, or a line not written); the
  // run then ends with warnings rather than as done, so the loss is never silent.
  virtual bool failed() const { return false; }
  // Why, in the system's words.
  virtual text failure() const { return text(); }
};

// Writes to the sink when there is one: the runs call this at each point of change.
inline void logLine(LogSink* log, text_view what, const text& detail) {
  if (log) log->write(what, detail);
}

// Every end of a run: the exit code as the log's last line. Returns the code the process ends
// with: done (0) becomes done with warnings (4) when the log has lost lines.
int closeLog(LogSink* log, int exitCode);

// The log as a plain UTF-8 text file with CRLF lines, written line by line (and flushed), so
// that a run that dies leaves its log up to that point. After the first line that cannot be
// written (a full drive) it writes nothing more: a log with holes would mislead.
class FileLog : public LogSink {
 public:
  // `clock` gives the time stamp of a line; the default is the local time with milliseconds.
  explicit FileLog(std::function<std::string()> clock = {});
  ~FileLog() override;
  FileLog(const FileLog&) = delete;
  FileLog& operator=(const FileLog&) = delete;

  // Creates (or replaces) the file. False when it cannot be made; the log has then failed.
  bool open(const native_path& file);
  bool isOpen() const { return file_ != nullptr; }
  // Closes the file while another process (the elevated run) writes it, and opens it again
  // for appending; lines written in between are dropped.
  void suspend();
  void resume();
  void write(text_view what, const text& detail) override;
  bool failed() const override { return !failure_.empty(); }
  text failure() const override { return failure_; }

 private:
  void fail();

  std::FILE* file_ = nullptr;
  native_path path_;
  std::function<std::string()> clock_;
  text failure_;
};

// "2026-12-13 14:05:09.042" in local time.
std::string localTimeStamp();

// The default log file name in the temporary folder `tempFolder` (ending in "\"):
// "setup-YYYYMMDD-HHMMSS.log".
text defaultLogPath(const text& tempFolder);

}  // namespace qh::installer
