// The Linux backend: Windows path texts mapped the way Wine maps them, and programs started for
// real without a shell.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/posix/posix_os.h"
#include "support/test_paths.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// Drive C is mapped to the scratch folder, Z: stands for the root, the drive letter is matched
// without case, and D: is left unmapped, so it yields an empty path.
TEST(PosixOsPaths, DriveLettersMapLikeWine) {
  test::ScratchDir dir("posix-paths");
  PosixOs os;
  // The letter is given upper case here and lower case in FilesThroughMappedAndUnmappedDrives;
  // both forms are accepted.
  os.mapDrive(u'C', dir.path());
  struct {
    const char16_t* given;
    fs::path expected;  // empty: not mapped
  } rows[] = {
      {u"Z:\\home\\a\\b.txt", "/home/a/b.txt"},
      {u"z:\\home\\a\\b.txt", "/home/a/b.txt"},
      {u"Z:\\", "/"},
      {u"c:\\Sub\\x.txt", dir.path() / "Sub/x.txt"},
      {u"C:\\", dir.path()},
      {u"/tmp/x", "/tmp/x"},                       // a POSIX path passes through
      {u"/tmp/x\\y.txt", "/tmp/x/y.txt"},          // ... with parts the engines joined with "\"
      {u"d:\\data\\x.txt", {}},
  };
  for (const auto& row : rows) {
    // Labels any failure with the Windows text being mapped.
    SCOPED_TRACE(toUtf8(row.given));
    EXPECT_EQ(os.nativePath(row.given), row.expected);
  }
  // The error names the drive in upper case, just as it does for the "q:" given lower case further
  // down.
  EXPECT_EQ(os.createDir(u"d:\\data").error(), u"drive D: is not mapped");
}

TEST(PosixOsPaths, WindowsPathOfAPosixPath) {
  // The root keeps its backslash after "Z:", while a trailing "/" on any other folder is dropped
  // rather than carried over as "\".
  EXPECT_EQ(PosixOs::windowsPath("/"), u"Z:\\");
  EXPECT_EQ(PosixOs::windowsPath("/home/a/b.txt"), u"Z:\\home\\a\\b.txt");
  EXPECT_EQ(PosixOs::windowsPath("/tmp/dir/"), u"Z:\\tmp\\dir");
}

TEST(PosixOsPaths, FilesThroughMappedAndUnmappedDrives) {
  test::ScratchDir dir("posix-files");
  PosixOs os;
  os.mapDrive(u'c', dir.path());
  // Only the drive letter ignores case; the folder is created as "Data", and the checks below show
  // that its name keeps that exact case.
  const Result<> made = os.createDir(u"C:\\Data");
  ASSERT_TRUE(made) << toUtf8(made.error());
  ASSERT_TRUE(os.writeFile(u"c:\\Data\\a.txt", "abc"));
  EXPECT_EQ(test::readBytes(dir.path() / "Data/a.txt"), "abc");
  // The same file through Z:, and only under its exact name.
  const text viaZ = PosixOs::windowsPath(dir.path() / "Data/a.txt");
  EXPECT_TRUE(os.fileExists(viaZ));
  EXPECT_FALSE(os.fileExists(u"c:\\data\\a.txt"));
  EXPECT_FALSE(os.fileExists(u"c:\\Data\\A.TXT"));

  // An unmapped drive fails cleanly and writes nothing anywhere.
  EXPECT_FALSE(os.fileExists(u"q:\\a.txt"));
  EXPECT_EQ(os.writeFile(u"q:\\a.txt", "x").error(), u"drive Q: is not mapped");
  EXPECT_FALSE(os.createDir(u"Q:\\new"));
  EXPECT_FALSE(os.copyFile(u"c:\\Data\\a.txt", u"q:\\b.txt", false));
  EXPECT_TRUE(os.listDir(u"q:\\", u"*").empty());
  // Ensures that "q:" was not taken as a relative file name and created in the working folder.
  EXPECT_FALSE(fs::exists(fs::current_path() / "q:"));
}

// Windows refuses to change a read-only file; Linux leaves that to the permissions, which the
// superuser passes, so the backend refuses by itself.
TEST(PosixOsPaths, AReadOnlyFileRefusesChangesUntilCleared) {
  test::ScratchDir dir("posix-readonly");
  PosixOs os;
  // Both files are reached through Z: paths, so no drive needs mapping here.
  const text file = PosixOs::windowsPath(dir.path() / "r.txt"), other = PosixOs::windowsPath(dir.path() / "o.txt");
  ASSERT_TRUE(os.writeFile(file, "old"));
  ASSERT_TRUE(os.writeFile(other, "other"));
  ASSERT_TRUE(os.setAttributes(file, attr::ReadOnly));
  EXPECT_FALSE(os.writeFile(file, "new"));
  EXPECT_FALSE(os.copyFile(other, file, false));
  // The refusal carries the Windows wording.
  EXPECT_EQ(os.deleteFile(file).error(), u"Access is denied.");
  EXPECT_EQ(test::readBytes(dir.path() / "r.txt"), "old");
  ASSERT_TRUE(os.setAttributes(file, attr::Normal));
  EXPECT_TRUE(os.writeFile(file, "new"));
  EXPECT_TRUE(os.deleteFile(file));
}

// The three variables are saved first and put back at the end, because setEnv changes the real
// process environment; passing nullopt unsets a variable.
TEST(PosixOsPlaces, InWindowsFormFromTheEnvironment) {
  PosixOs os;
  const auto xdg = os.getEnv(u"XDG_CONFIG_HOME"), home = os.getEnv(u"HOME"), tmp = os.getEnv(u"TMPDIR");
  ASSERT_TRUE(os.setEnv(u"XDG_CONFIG_HOME", text(u"/cfg/qh")));
  // XDG_CONFIG_HOME wins while it is set; without it AppData is HOME plus ".config", and Desktop
  // has no folder at all.
  EXPECT_EQ(os.shellFolder(csidl::AppData), u"Z:\\cfg\\qh");
  ASSERT_TRUE(os.setEnv(u"XDG_CONFIG_HOME", std::nullopt));
  ASSERT_TRUE(os.setEnv(u"HOME", text(u"/home/ann")));
  EXPECT_EQ(os.shellFolder(csidl::AppData), u"Z:\\home\\ann\\.config");
  EXPECT_EQ(os.shellFolder(csidl::Desktop), u"");
  ASSERT_TRUE(os.setEnv(u"TMPDIR", text(u"/var/tmp/qh/")));
  // The temporary folder always ends with exactly one "\", whether TMPDIR has a trailing "/" or
  // falls back to "/tmp".
  EXPECT_EQ(os.tempPath(), u"Z:\\var\\tmp\\qh\\");
  ASSERT_TRUE(os.setEnv(u"TMPDIR", std::nullopt));
  EXPECT_EQ(os.tempPath(), u"Z:\\tmp\\");
  os.setEnv(u"XDG_CONFIG_HOME", xdg);
  os.setEnv(u"HOME", home);
  os.setEnv(u"TMPDIR", tmp);
}

// Runs of spaces and tabs separate arguments, quotes group text and join with text next to them
// ("x\"y z\"w" becomes "xy zw"), empty quotes give an empty argument, an unclosed quote runs to
// the end, and an empty line gives none.
TEST(PosixOsArguments, SplitLikeAShell) {
  struct {
    const char16_t* given;
    std::vector<text> expected;
  } rows[] = {
      {u"a b", {u"a", u"b"}},
      {u"  a \t  b  ", {u"a", u"b"}},
      {u"\"a b\" c", {u"a b", u"c"}},
      {u"x\"y z\"w", {u"xy zw"}},
      {u"\"\" a", {u"", u"a"}},
      {u"", {}},
      {u"\"open end", {u"open end"}},
  };
  for (const auto& row : rows) EXPECT_EQ(splitArguments(row.given), row.expected) << toUtf8(row.given);
}

TEST(PosixOsProcesses, ShellExecuteStartsTheProgramAndWaits) {
  test::ScratchDir dir("posix-run");
  PosixOs os;
  ShellRequest request;
  request.file = u"/bin/sh";
  // The double quotes keep the script together as the one argument after "-c"; the single quotes
  // inside belong to sh and keep the path with its space whole.
  request.parameters = u"-c \"echo x > '" + fromUtf8((dir.path() / "out file.txt").string()) + u"'\"";
  request.wait = true;
  Result<uint32_t> r = os.shellExecute(request);
  ASSERT_TRUE(r) << toUtf8(r.error());
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(test::readBytes(dir.path() / "out file.txt"), "x\n");

  // In the folder asked for (given as Windows text), with the program's exit code.
  request.parameters = u"-c \"echo y > rel.txt; exit 3\"";
  // The working folder is given in Windows form, and rel.txt lands there; with wait set, the
  // result is the program's exit code, 3.
  request.directory = PosixOs::windowsPath(dir.path());
  r = os.shellExecute(request);
  ASSERT_TRUE(r) << toUtf8(r.error());
  EXPECT_EQ(*r, 3u);
  EXPECT_EQ(test::readBytes(dir.path() / "rel.txt"), "y\n");

  // The third argument is true here, and the exit code 4 comes back just as it does from
  // shellExecute with wait set.
  r = os.startProcess(u"sh -c \"exit 4\"", {}, true);  // a bare name is looked up on PATH
  ASSERT_TRUE(r) << toUtf8(r.error());
  EXPECT_EQ(*r, 4u);
}

TEST(PosixOsProcesses, AProgramThatCannotStartIsNotStarted) {
  test::ScratchDir dir("posix-missing");
  PosixOs os;
  ShellRequest request;
  // The three cases are an absolute path that does not exist, a bare name found nowhere on PATH,
  // and a Windows path on an unmapped drive; each must fail with a reason.
  for (const text& file : {fromUtf8((dir.path() / "no-such-program").string()), text(u"qh-no-such-program-here"),
                           text(u"q:\\unmapped.exe")}) {
    SCOPED_TRACE(toUtf8(file));
    request.file = file;
    const Result<uint32_t> r = os.shellExecute(request);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
  }
  request.file = u"/bin/sh";
  // Here the program exists but the working folder does not, and that alone must make the start
  // fail.
  request.directory = PosixOs::windowsPath(dir.path() / "missing");
  EXPECT_FALSE(os.shellExecute(request));
  EXPECT_FALSE(os.startProcess(u"", {}, false));
}

}  // namespace
}  // namespace qh
