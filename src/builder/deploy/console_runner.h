// tDos, the console command runner: runs one console command line through the command
// processor, hidden, with its output redirected into a temporary file, waits for it while the
// window stays live, and returns what it printed.
//
//   temp\qhTemp.bat   "@echo off" and the command with " >" and the quoted output file, in the
//                     console code page, every "%" doubled so it reaches the tool as written
//   temp\qhTemp.tmp   the output, read back in the console code page and deleted
//
// With `elivate` a background thread looks for the consent prompt for about ten seconds and
// brings it to the front; nobody waits for it, and it stops touching the Os once the runner is
// gone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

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
  ~tDos();
  tDos(const tDos&) = delete;
  tDos& operator=(const tDos&) = delete;

  // The command's output (lines joined by CR LF), empty when it ended with a non-zero exit
  // code, or one of the failure codes. Never throws.
  text getSource(const text& command, bool noRedirect, bool elivate);

  // The exit code of the last command run (0 when none was started).
  uint32_t lastExitCode() const { return lastExitCode_; }
  // Why the last call failed, for the caller's message (empty after success).
  const text& lastError() const { return lastError_; }

  Os& os() { return os_; }

  // The title of the elevation consent prompt the watcher brings to the front.
  static constexpr text_view kConsentTitle = u"Windows Command Processor is requesting your permission";

 private:
  struct ConsentWatch;
  void watchConsentPrompt();
  void pumpMessages();
  text fail(text_view code, const text& why);

  Os& os_;
  TextHandler& th_;
  std::function<void()> processMessages_;
  uint32_t lastExitCode_ = 0;
  text lastError_;
  std::shared_ptr<ConsentWatch> consent_;
};

// The batch file's bytes for `command` with its output redirected into `outputFile`; fails,
// naming the character, when the console code page cannot represent one of them.
Result<std::string> batchFileBytes(const text& command, const text& outputFile);

}  // namespace qh::builder::deploy
