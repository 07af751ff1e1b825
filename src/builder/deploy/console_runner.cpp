#include "builder/deploy/console_runner.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "shared/text_file.h"

namespace qh::builder::deploy {
namespace {

constexpr text_view kBatchName = u"qhTemp.bat";
constexpr text_view kOutputName = u"qhTemp.tmp";

// The consent prompt appears a moment after the start; ten seconds of looks cover a slow
// machine without keeping a thread around for long.
constexpr int kConsentLooks = 51;
constexpr auto kConsentInterval = std::chrono::milliseconds(200);

// The command processor expands "%" in a batch file even inside quotes; doubled, it reaches the
// tool as one "%".
text doublePercent(text_view line) {
  text out;
  out.reserve(line.size());
  for (char16_t c : line) {
    out += c;
    if (c == u'%') out += c;
  }
  return out;
}

// "é" (U+00E9) for the message that names a character the console cannot take.
text describeCharacter(text_view ch) {
  uint32_t code = ch[0];
  if (ch.size() == 2) code = 0x10000 + ((uint32_t(ch[0]) - 0xD800) << 10) + (uint32_t(ch[1]) - 0xDC00);
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", unsigned(code));
  return u"\"" + text(ch) + u"\" (" + fromUtf8(number) + u")";
}

// The first character of `s` the console code page has no form for.
text firstUnrepresentable(text_view s) {
  for (size_t i = 0; i < s.size();) {
    const bool pair = s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000;
    const size_t n = pair ? 2 : 1;
    if (!toOem(s.substr(i, n))) return describeCharacter(s.substr(i, n));
    i += n;
  }
  return {};
}

text joinWithBreaks(const std::vector<text>& lines) {
  text out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += u"\r\n";
    out += lines[i];
  }
  return out;
}

}  // namespace

Result<std::string> batchFileBytes(const text& command, const text& outputFile) {
  // The target is quoted: a temporary folder with a blank would otherwise cut it short and hand
  // the rest to the tool as arguments.
  const text line = doublePercent(command + u" >\"" + outputFile + u"\"");
  const text content = u"@echo off\r\n" + line + u"\r\n";
  std::optional<std::string> bytes = toOem(content);
  if (!bytes)
    return Error{u"the character " + firstUnrepresentable(content) +
                 u" cannot be written in the console's code page, so the command processor would not see it as written"};
  return std::move(*bytes);
}

// What the watcher shares with its runner: the Os while the runner lives, nothing afterwards.
// The lock makes the runner's end wait for a look that is under way, never the other way round.
struct tDos::ConsentWatch {
  std::mutex lock;
  Os* os = nullptr;
};

tDos::tDos(Os& os, TextHandler& th, std::function<void()> processMessages)
    : os_(os), th_(th), processMessages_(std::move(processMessages)), consent_(std::make_shared<ConsentWatch>()) {
  consent_->os = &os_;
}

tDos::~tDos() {
  std::lock_guard<std::mutex> hold(consent_->lock);
  consent_->os = nullptr;
}

text tDos::fail(text_view code, const text& why) {
  lastError_ = why;
  return text(code);
}

void tDos::pumpMessages() {
  if (processMessages_)
    processMessages_();
  else
    os_.processMessages();
}

void tDos::watchConsentPrompt() {
  try {
    std::thread([watch = consent_] {
      for (int look = 0; look < kConsentLooks; ++look) {
        std::this_thread::sleep_for(kConsentInterval);
        std::lock_guard<std::mutex> hold(watch->lock);
        if (!watch->os || watch->os->restoreWindow(text(kConsentTitle))) return;
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the prompt still shows, only perhaps behind the window.
  }
}

text tDos::getSource(const text& command, bool noRedirect, bool elivate) {
  lastExitCode_ = 0;
  lastError_.clear();
  const text temp = th_.GetWinFolder(u"temp");
  const text batch = temp + text(kBatchName);
  const text output = temp + text(kOutputName);

  const Result<std::string> bytes = batchFileBytes(command, output);
  if (!bytes) return fail(kFailureBatch, u"cannot write the batch file " + batch + u": " + bytes.error());
  if (Result<> written = os_.writeFile(batch, *bytes); !written)
    return fail(kFailureBatch, u"cannot write the batch file " + batch + u": " + written.error());
  // An output file left by an interrupted run would pass for this command's (none there is fine).
  (void)os_.deleteFile(output);

  if (elivate) watchConsentPrompt();
  ShellRequest request;
  request.verb = elivate ? u"runas" : u"";
  request.file = batch;
  request.show = 0;
  request.noRedirect = noRedirect;
  request.wait = true;
  request.whileWaiting = processMessages_;
  const Result<uint32_t> run = os_.shellExecute(request);
  if (!run) {
    (void)os_.deleteFile(batch);
    return fail(kFailureStart, u"cannot start the batch file " + batch + u": " + run.error());
  }
  pumpMessages();
  lastExitCode_ = *run;

  // The batch file stays for a look at what was run.
  if (!os_.fileExists(output))
    return fail(kFailureNoOutput, u"the command left no output file " + output + u" (batch file " + batch + u")");

  text result;
  if (lastExitCode_ == 0) {
    if (const Result<std::string> printed = os_.readFile(output))
      result = joinWithBreaks(splitLines(fromOem(*printed)));
    else
      result = fail(kFailureRead, u"cannot read the output file " + output + u": " + printed.error());
  } else {
    lastError_ = u"the command ended with exit code " + fromUtf8(std::to_string(lastExitCode_));
  }
  (void)os_.deleteFile(batch);
  (void)os_.deleteFile(output);
  return result;
}

}  // namespace qh::builder::deploy
