// The console runner against the sandbox Os: the batch file's bytes, the shell request it makes,
// and what it returns for each way a command can end. The shell "runs" the batch file through
// the sandbox's hook, which writes the output file as the command processor would.
#include "builder/deploy/console_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/sandbox_os.h"
#include "shared/text_file.h"
#include "support/test_paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qh::builder::deploy {
namespace {

using Sandbox = qh::test::SandboxOs;

// The code-page rows are written for CP437, Linux's stand-in and Wine's console code page for
// an English locale.
bool consoleIsCp437() {
#ifdef _WIN32
  return GetOEMCP() == 437;
#else
  return true;
#endif
}

// The sandbox with a consent prompt that the watcher can look for, and an output file that can
// refuse to be read.
class RunnerOs : public Sandbox {
 public:
  using Sandbox::Sandbox;
  bool restoreWindow(const text& title) override {
    if (title == tDos::kConsentTitle) ++looks;
    return promptShowing;
  }
  Result<std::string> readFile(const text& path) override {
    if (!unreadable.empty() && asciiLower(path) == asciiLower(unreadable)) return Error{u"Access is denied."};
    return Sandbox::readFile(path);
  }
  std::atomic<int> looks{0};
  std::atomic<bool> promptShowing{false};
  text unreadable;
};

class ConsoleRunner : public ::testing::Test {
 protected:
  ConsoleRunner() : scratch_("console_runner"), os_(scratch_.path()), th_(os_) {
    useTemp(u"c:\\users\\dev\\temp");
    dos_ = std::make_unique<tDos>(os_, th_, [this] { ++pumps_; });
  }

  void useTemp(const text& folder) {
    os_.environment[u"temp"] = folder;
    text level;
    for (const char16_t* part : {u"c:", u"users", u"dev", u"temp"}) {
      level += part;
      os_.createDir(level);
      level += u"\\";
    }
    os_.createDir(folder);
  }
  text temp(const text& name) { return th_.GetWinFolder(u"temp") + name; }

  // The command "prints" `output` (or nothing, when unset) and ends with `exitCode`.
  void shellRuns(std::optional<std::string> output, uint32_t exitCode, bool started = true) {
    os_.onShellExecute = [this, output, exitCode, started](const ShellRequest& request) -> Result<uint32_t> {
      batchSeen_ = os_.fileExists(request.file);
      if (request.whileWaiting) request.whileWaiting();
      if (output) os_.writeFile(temp(u"qhTemp.tmp"), *output);
      if (!started) return Error{u"The operation was canceled by the user."};
      return exitCode;
    };
  }

  test::ScratchDir scratch_;
  RunnerOs os_;
  TextHandler th_;
  std::unique_ptr<tDos> dos_;
  int pumps_ = 0;
  bool batchSeen_ = false;
};

TEST(BatchFile, BytesAsTheCommandProcessorReadsThem) {
  struct Case {
    const char* name;
    text command, output;
    std::string bytes;
    bool cp437 = false;  // bytes written for the CP437 console
  } cases[] = {
      {"target quoted, so a blank does not cut it", u"\"c:\\b\\7zr.exe\" a \"c:\\d\\demo.7za\"  \"c:\\d\\setup.ini\"",
       u"c:\\temp dir\\qhTemp.tmp",
       "@echo off\r\n\"c:\\b\\7zr.exe\" a \"c:\\d\\demo.7za\"  \"c:\\d\\setup.ini\" >\"c:\\temp dir\\qhTemp.tmp\"\r\n"},
      {"percent doubled in command and target", u"type \"c:\\100%\\a&b (1)^%x%.txt\"", u"c:\\50%\\qhTemp.tmp",
       "@echo off\r\ntype \"c:\\100%%\\a&b (1)^%%x%%.txt\" >\"c:\\50%%\\qhTemp.tmp\"\r\n"},
      {"console code page, not the ANSI one", u"copy \"c:\\caf\u00e9\\\u00e4.txt\" x", u"c:\\t\\qhTemp.tmp",
       "@echo off\r\ncopy \"c:\\caf\x82\\\x84.txt\" x >\"c:\\t\\qhTemp.tmp\"\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cp437 && !consoleIsCp437()) continue;
    const Result<std::string> bytes = batchFileBytes(c.command, c.output);
    ASSERT_TRUE(bytes) << toUtf8(bytes.error());
    EXPECT_EQ(*bytes, c.bytes);
  }
}

TEST(BatchFile, RefusesACharacterTheConsoleCannotRepresent) {
  if (!consoleIsCp437()) GTEST_SKIP() << "the rows are written for CP437";
  struct Case {
    text command;
    const char* named;
  } cases[] = {
      {u"copy \"c:\\\u20ac.txt\" x", "U+20AC"},          // in the ANSI code page, not in the console's
      {u"copy \"c:\\\u0101.txt\" x", "U+0101"},          // would best-fit to "a": another file
      {u"copy \"c:\\\U0001F600.txt\" x", "U+1F600"},     // outside the basic plane
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const Result<std::string> bytes = batchFileBytes(c.command, u"c:\\t\\qhTemp.tmp");
    EXPECT_FALSE(bytes);
    EXPECT_NE(toUtf8(bytes.error()).find(c.named), std::string::npos) << toUtf8(bytes.error());
  }
}

TEST_F(ConsoleRunner, StartsTheBatchFileHiddenAndWaitsForIt) {
  struct Case {
    bool noRedirect, elivate;
    const char16_t* verb;
  } cases[] = {{false, false, u""}, {true, false, u""}, {false, true, u"runas"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.verb) + (c.noRedirect ? " noRedirect" : ""));
    os_.shellRequests.clear();
    pumps_ = 0;
    shellRuns("", 0);
    os_.promptShowing = true;  // the watcher of an elevated start ends at its first look
    dos_->getSource(u"echo x", c.noRedirect, c.elivate);
    ASSERT_EQ(os_.shellRequests.size(), 1u);
    const ShellRequest& r = os_.shellRequests[0];
    EXPECT_EQ(r.verb, c.verb);
    EXPECT_EQ(r.file, temp(u"qhTemp.bat"));
    EXPECT_EQ(r.parameters, u"");
    EXPECT_EQ(r.directory, u"");
    EXPECT_EQ(r.show, 0);
    EXPECT_EQ(r.noRedirect, c.noRedirect);
    EXPECT_TRUE(r.wait);
    EXPECT_TRUE(batchSeen_);
    EXPECT_GE(pumps_, 1) << "the window's own pump runs while the command does";
  }
}

TEST_F(ConsoleRunner, ResultByHowTheCommandEnded) {
  const bool cp437 = consoleIsCp437();
  struct Case {
    const char* name;
    std::optional<std::string> printed;
    uint32_t exitCode;
    bool started;
    text result;
    bool batchLeft;
  } cases[] = {
      {"two lines, CR LF between, none after", "a\r\nb\r\n", 0, true, u"a\r\nb", false},
      {"a bare LF ends a line too", "a\nb", 0, true, u"a\r\nb", false},
      {"nothing printed", "", 0, true, u"", false},
      {"read in the console code page", cp437 ? "caf\x82" : "cafe", 0, true, cp437 ? u"caf\u00e9" : u"cafe", false},
      {"non-zero exit code: empty", "7-Zip: error\r\n", 2, true, u"", false},
      {"no output file: batch left for a look", std::nullopt, 0, true, text(kFailureNoOutput), true},
      {"start failed", std::nullopt, 0, false, text(kFailureStart), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shellRuns(c.printed, c.exitCode, c.started);
    EXPECT_EQ(dos_->getSource(u"tool", false, false), c.result);
    EXPECT_EQ(dos_->lastExitCode(), c.exitCode);
    EXPECT_EQ(dos_->lastError().empty(), c.exitCode == 0 && c.result.rfind(u"Failure Code", 0) != 0)
        << toUtf8(dos_->lastError());
    EXPECT_EQ(os_.fileExists(temp(u"qhTemp.bat")), c.batchLeft);
    EXPECT_FALSE(os_.fileExists(temp(u"qhTemp.tmp")));
    os_.deleteFile(temp(u"qhTemp.bat"));
  }
}

TEST_F(ConsoleRunner, OutputOfAnEarlierRunIsNotTakenForThisOne) {
  os_.writeFile(temp(u"qhTemp.tmp"), "stale\r\n");
  shellRuns(std::nullopt, 0);
  EXPECT_EQ(dos_->getSource(u"tool", false, false), kFailureNoOutput);
}

TEST_F(ConsoleRunner, FailuresBeforeAndAfterTheRun) {
  // A character the console cannot represent: nothing is written or started.
  shellRuns("", 0);
  EXPECT_EQ(dos_->getSource(u"copy \"c:\\\u4e2d.txt\" x", false, false), kFailureBatch);
  EXPECT_TRUE(os_.shellRequests.empty());
  EXPECT_FALSE(os_.fileExists(temp(u"qhTemp.bat")));
  EXPECT_NE(dos_->lastError().find(u"\u4e2d"), text::npos) << toUtf8(dos_->lastError());

  // A temporary folder that cannot be written.
  os_.readOnlyPaths = {u"c:\\users\\dev\\temp"};
  EXPECT_EQ(dos_->getSource(u"tool", false, false), kFailureBatch);
  EXPECT_TRUE(os_.shellRequests.empty());
  os_.readOnlyPaths.clear();

  // An output file that cannot be read: the failure code, and both files are removed.
  os_.unreadable = temp(u"qhTemp.tmp");
  shellRuns("x", 0);
  EXPECT_EQ(dos_->getSource(u"tool", false, false), kFailureRead);
  EXPECT_NE(dos_->lastError().find(u"qhTemp.tmp"), text::npos) << toUtf8(dos_->lastError());
  EXPECT_FALSE(os_.fileExists(temp(u"qhTemp.bat")));
  EXPECT_FALSE(os_.fileExists(temp(u"qhTemp.tmp")));
}

// Polls `done` for up to five seconds; the watcher looks every 200 ms.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 100 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return done();
}

TEST_F(ConsoleRunner, ConsentPromptWatcher) {
  shellRuns("", 0);
  // Not elevated: nobody looks for the prompt.
  dos_->getSource(u"tool", false, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(os_.looks, 0);

  // Elevated: the watcher looks for the exact title and keeps looking while there is none.
  dos_->getSource(u"tool", false, true);
  ASSERT_TRUE(eventually([&] { return os_.looks >= 2; }));

  // Once the runner is gone the watcher leaves the Os alone.
  dos_.reset();
  const int looks = os_.looks;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(os_.looks, looks);
}

}  // namespace
}  // namespace qh::builder::deploy
