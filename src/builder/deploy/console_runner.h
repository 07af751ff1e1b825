// tDos, the console command runner: runs one console command line through the command
// processor, hidden, with its output redirected into a temporary file, waits for it while the
// window stays live, and returns what it printed.
//
//   temp\qhTemp.bat   "@echo off" and the command with " >" and the output file
//   temp\qhTemp.tmp   the output, read back and deleted
#pragma once

#include <functional>

#include "platform/os.h"
#include "shared/text_handler.h"

namespace qh::builder::deploy {

inline constexpr text_view kFailureBatch = u"Failure Code: td0x1";    // the batch file could not be written
inline constexpr text_view kFailureStart = u"Failure Code: td0x2";    // starting it failed
inline constexpr text_view kFailureNoOutput = u"Failure Code: td0x3"; // no output file after the wait
inline constexpr text_view kFailureRead = u"Failure Code: td0x4";     // the output could not be read

class tDos {
 public:
  // `processMessages` lets the window process pending messages while a command runs.
  tDos(Os& os, TextHandler& th, std::function<void()> processMessages = {});

  // The command's output (lines joined by CR LF), empty when it ended with a non-zero exit
  // code, or one of the failure codes. Never throws.
  text getSource(const text& command, bool noRedirect, bool elivate);

  // The exit code of the last command run (0 when none was started).
  uint32_t lastExitCode() const { return lastExitCode_; }
  // Why the last call failed, for the caller's message (empty after success).
  const text& lastError() const { return lastError_; }

 private:
  Os& os_;
  TextHandler& th_;
  std::function<void()> processMessages_;
  uint32_t lastExitCode_ = 0;
  text lastError_;
};

}  // namespace qh::builder::deploy
