// The two packers of the single-file package. The console one is checked by the command lines
// it hands the runner and by how it judges what the tools left; the in-process one by reading
// its archive back and by the bytes of its join.
#include "builder/deploy/console_packer.h"
#include "builder/deploy/in_process_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "archive/sevenzip_writer.h"
#include "support/sandbox_os.h"
#include "shared/text_file.h"
#include "support/test_paths.h"

namespace qh::builder::deploy {
namespace {

using Sandbox = qh::test::SandboxOs;

// Gives each test a sandbox OS rooted in a scratch folder, a text handler and a tDos over it, and
// records every shell start the packers make.
class PackerTest : public ::testing::Test {
 protected:
  // The members are built in declaration order, so `scratch_` must exist before `os_` takes its
  // path, and `th_` before `dos_`.
  PackerTest() : scratch_("packers"), os_(scratch_.path()), th_(os_), dos_(os_, th_) {
    for (const char16_t* folder : {u"c:\\b", u"c:\\d", u"c:\\tempfolder"}) os_.createDir(folder);
    // The hook below writes its output file into the temp folder, so temp must name a folder that
    // exists.
    os_.environment[u"temp"] = u"c:\\tempfolder";
  }

  // Each shell start "runs" the command line of the batch file through `tool`, which returns the
  // exit code; the output file is always written.
  void toolDoes(std::function<uint32_t(const text& line)> tool) {
    // Stands in for running the batch file: it reads the file the packer wrote and treats its
    // second line as the command.
    os_.onShellExecute = [this, tool](const ShellRequest& request) -> Result<uint32_t> {
      const Result<std::string> bytes = os_.readFile(request.file);
      const std::vector<text> lines = bytes ? splitLines(fromOem(*bytes)) : std::vector<text>{};
      // A batch file with fewer than two lines gives an empty command rather than an out-of-range
      // read.
      text line = lines.size() > 1 ? lines[1] : text();
      // When there is no ` >"` redirect, `rfind` gives npos and `substr` keeps the whole line.
      line = line.substr(0, line.rfind(u" >\""));  // the command as the caller wrote it
      commands_.push_back(line);
      requests_.push_back(request);
      const uint32_t code = tool(line);
      // This is written whatever the exit code, so the cases vary only the code and the files the
      // tool leaves behind.
      os_.writeFile(th_.GetWinFolder(u"temp") + u"qhTemp.tmp", "");
      return code;
    };
  }

  // Declared before `os_` because `os_` is constructed from its path.
  test::ScratchDir scratch_;
  Sandbox os_;
  TextHandler th_;
  tDos dos_;
  std::vector<text> commands_;
  std::vector<ShellRequest> requests_;
};

// The archiver comes from the tool folder given to the constructor, and each file is preceded by
// two spaces. The join is one `copy /b` of all the parts, joined by " + ".
TEST_F(PackerTest, ConsoleCommandLines) {
  ConsolePacker packer(dos_, u"c:\\b\\");
  EXPECT_EQ(packer.archiveCommand(u"c:\\d\\demo.7za", {u"c:\\d\\setup.ini", u"c:\\d\\setup.exe", u"c:\\d\\setup.qhs"}),
            u"\"c:\\b\\7zr.exe\" a \"c:\\d\\demo.7za\"  \"c:\\d\\setup.ini\"  \"c:\\d\\setup.exe\"  \"c:\\d\\setup.qhs\"");
  EXPECT_EQ(ConsolePacker::joinCommand({u"c:\\b\\quillheron.sfx", u"c:\\b\\config.txt", u"c:\\d\\demo.7za"},
                                       u"c:\\d\\demo.exe"),
            u"copy /b /y \"c:\\b\\quillheron.sfx\" + \"c:\\b\\config.txt\" + \"c:\\d\\demo.7za\" \"c:\\d\\demo.exe\"");
}

TEST_F(PackerTest, ConsolePackerRunsBothStepsAndChecksWhatTheyLeft) {
  ConsolePacker packer(dos_, u"c:\\b\\");
  const std::vector<text> parts = {u"c:\\b\\quillheron.sfx", u"c:\\b\\config.txt", u"c:\\d\\demo.7za"};
  os_.writeFile(parts[0], "MZsfx");
  os_.writeFile(parts[1], "config");
  os_.writeFile(u"c:\\d\\setup.ini", "[x]");

  // A successful join holds 13 bytes: "MZsfx" (5), "config" (6) and "7z" (2). The short case
  // leaves only 5 of them.
  struct Case {
    const char* name;
    uint32_t archiveExit;
    bool archiveMade;
    uint32_t joinExit;
    std::string joined;  // what the copy leaves as the result ("" for nothing)
    const char* archiveError;  // a part of the expected error, or "" for success
    const char* joinError;
  } cases[] = {
      {"both steps succeed", 0, true, 0, "MZsfxconfig7z", "", ""},
      {"archiver fails", 2, false, 0, "", "exit code 2", nullptr},
      {"archiver leaves no archive", 0, false, 0, "", "not created", nullptr},
      {"copy fails", 0, true, 1, "", "", "exit code 1"},
      {"copy leaves no result", 0, true, 0, "", "", "not created"},
      {"copy leaves a short result", 0, true, 0, "MZsfx", "", "5 bytes instead of the 13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case left, so a stale archive or result cannot satisfy the checks.
    os_.deleteFile(parts[2]);
    os_.deleteFile(u"c:\\d\\demo.exe");
    commands_.clear();
    requests_.clear();
    toolDoes([&](const text& line) -> uint32_t {
      // The archiver is recognised by its quoted path; any other command is taken to be the copy.
      if (line.starts_with(u"\"c:\\b\\7zr.exe\"")) {
        if (c.archiveMade) os_.writeFile(parts[2], "7z");
        return c.archiveExit;
      }
      if (!c.joined.empty()) os_.writeFile(u"c:\\d\\demo.exe", c.joined);
      return c.joinExit;
    });
    const Result<> archiveResult = packer.archive(parts[2], {u"c:\\d\\setup.ini"});
    const bool archived = archiveResult.ok();
    text error = archiveResult.error();
    // An empty expected error means success, and finding "" always succeeds, so the next check
    // also holds then.
    EXPECT_EQ(archived, *c.archiveError == 0);
    EXPECT_NE(toUtf8(error).find(c.archiveError), std::string::npos) << toUtf8(error);
    if (!archived) {
      EXPECT_NE(error.find(u"c:\\d\\demo.7za"), text::npos) << "names the archive";
      // The join fields of the failing-archive cases are null, but they are never read because the
      // loop skips the join.
      continue;
    }
    const Result<> joinResult = packer.join(parts, u"c:\\d\\demo.exe");
    const bool joined = joinResult.ok();
    error = joinResult.error();
    EXPECT_EQ(joined, *c.joinError == 0);
    EXPECT_NE(toUtf8(error).find(c.joinError), std::string::npos) << toUtf8(error);
    if (!joined) {
      EXPECT_NE(error.find(u"c:\\d\\demo.exe"), text::npos) << "names the result";
    }
    // Only cases that reach the join get here: the archiver ran with its output redirected, and
    // the copy ran with no redirect.
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_FALSE(requests_[0].noRedirect);
    EXPECT_TRUE(requests_[1].noRedirect);
    EXPECT_EQ(requests_[0].verb, u"");
    EXPECT_EQ(requests_[1].verb, u"");
  }
}

// The first part does not exist in this sandbox, so the join must fail by naming it before any
// command is run.
TEST_F(PackerTest, ConsoleJoinNamesAMissingPartWithoutRunning) {
  ConsolePacker packer(dos_, u"c:\\b\\");
  toolDoes([](const text&) { return 0u; });
  const Result<> joined = packer.join({u"c:\\b\\quillheron.sfx", u"c:\\b\\config.txt"}, u"c:\\d\\demo.exe");
  EXPECT_FALSE(joined);
  EXPECT_NE(joined.error().find(u"c:\\b\\quillheron.sfx"), text::npos) << toUtf8(joined.error());
  EXPECT_TRUE(commands_.empty());
}

// Collects the extracted entries by name.
class Collect : public sevenzip::Sink {
 public:
  // Keeps a reference to the archive so it can turn an entry index into a name in `begin`.
  explicit Collect(const sevenzip::Archive& archive) : archive_(archive) {}
  sevenzip::Result begin(uint32_t index) override {
    // `std::map` nodes do not move when others are inserted, so this pointer stays valid for the
    // writes that follow.
    current_ = &files[archive_.entry(index).name];
    return sevenzip::Result::Ok;
  }
  sevenzip::Result write(const uint8_t* data, size_t size) override {
    current_->append(reinterpret_cast<const char*>(data), size);
    return sevenzip::Result::Ok;
  }
  std::map<text, std::string> files;

 private:
  const sevenzip::Archive& archive_;
  std::string* current_ = nullptr;
};

TEST_F(PackerTest, InProcessArchiveStoresThePayloadAsItIs) {
  // Both compress well; only the payload must come out of the archive byte for byte, stored.
  std::string ini, payload;
  // Both texts repeat heavily. A compressor would shrink them, so only a stored entry keeps its
  // bytes verbatim in the archive.
  for (int i = 0; i < 400; ++i) ini += "File=readme" + std::to_string(i) + ".txt\r\n";
  for (int i = 0; i < 400; ++i) payload += "PK payload entry " + std::to_string(i % 7) + "\n";
  os_.createDir(u"c:\\d\\sub");
  os_.writeFile(u"c:\\d\\sub\\setup.ini", ini);
  // The payload name is in mixed case, and the test still expects that entry to be stored rather
  // than compressed.
  os_.writeFile(u"c:\\d\\Setup.QHS", payload);
  os_.writeFile(u"c:\\d\\setup.exe", "MZ installer");

  InProcessPacker packer(os_);
  const Result<> archived =
      packer.archive(u"c:\\d\\demo.7za", {u"c:\\d\\sub\\setup.ini", u"c:\\d\\setup.exe", u"c:\\d\\Setup.QHS"});
  ASSERT_TRUE(archived) << toUtf8(archived.error());

  const Result<std::string> bytesRead = os_.readFile(u"c:\\d\\demo.7za");
  ASSERT_TRUE(bytesRead) << toUtf8(bytesRead.error());
  const std::string& bytes = *bytesRead;
  EXPECT_NE(bytes.find(payload), std::string::npos) << "setup.qhs is stored with Copy";
  // The first 200 bytes of the ini must not appear raw, which shows it went through compression.
  EXPECT_EQ(bytes.find(ini.substr(0, 200)), std::string::npos) << "setup.ini is compressed";

  sevenzip::MemoryInput input(bytes.data(), bytes.size());
  sevenzip::Archive archive;
  ASSERT_EQ(archive.open(input), sevenzip::Result::Ok);
  Collect files(archive);
  ASSERT_EQ(archive.extract(files), sevenzip::Result::Ok);
  // Entries carry only bare file names: the ini from c:\d\sub comes back as "setup.ini".
  const std::map<text, std::string> expected = {
      {u"setup.ini", ini}, {u"setup.exe", "MZ installer"}, {u"Setup.QHS", payload}};
  EXPECT_EQ(files.files, expected);
}

TEST_F(PackerTest, InProcessJoinIsAllOrNothing) {
  InProcessPacker packer(os_);
  // Just over 3 MiB, with a byte pattern that varies, so a dropped, repeated or misplaced block
  // changes the result.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251);
  os_.writeFile(u"c:\\b\\quillheron.sfx", "MZsfx");
  os_.writeFile(u"c:\\b\\config.txt", ";!@Install@!UTF-8!\r\n");
  os_.writeFile(u"c:\\d\\demo.7za", big);
  const std::vector<text> parts = {u"c:\\b\\quillheron.sfx", u"c:\\b\\config.txt", u"c:\\d\\demo.7za"};

  // An older result is present, so the join must replace it.
  os_.writeFile(u"c:\\d\\demo.exe", "an older package");
  const Result<> done = packer.join(parts, u"c:\\d\\demo.exe");
  ASSERT_TRUE(done) << toUtf8(done.error());
  const std::string joined = *os_.readFile(u"c:\\d\\demo.exe");
  // Compared with `EXPECT_TRUE` so a failure reports only the size instead of printing megabytes.
  EXPECT_TRUE(joined == "MZsfx;!@Install@!UTF-8!\r\n" + big) << "size " << joined.size();

  // A missing part: the result stays as it was and no temporary file is left.
  const Result<> missing = packer.join({parts[0], u"c:\\b\\gone.txt"}, u"c:\\d\\demo.exe");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error().find(u"c:\\b\\gone.txt"), text::npos) << toUtf8(missing.error());
  // The failed join left the previous result byte for byte.
  EXPECT_TRUE(*os_.readFile(u"c:\\d\\demo.exe") == joined);
  std::vector<text> left;
  for (const DirEntry& e : os_.listDir(u"c:\\d", u"*")) left.push_back(e.name);
  std::sort(left.begin(), left.end());
  // Only the archive and the result remain in the folder, so no temporary file was left behind.
  EXPECT_EQ(left, (std::vector<text>{u"demo.7za", u"demo.exe"}));
}

}  // namespace
}  // namespace qh::builder::deploy
