// One contract for every backend: the sandbox machine the engines' tests use (natively and under
// Wine), the real Windows API under Wine, and natively the Linux backend. A backend states where
// it differs from Windows by nature (Linux names are case sensitive, it has no shortcuts, no
// recycle bin and no Windows folder); everything else is held to the same lines. The install
// run's journal in front of the sandbox's files and registry is held to them too: recording a
// change must not change what the change does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "installer/install_journal.h"
#include "support/sandbox_os.h"
#include "support/test_paths.h"

#ifdef _WIN32
#include "platform/win32/win32_os.h"
#else
#include "platform/posix/posix_os.h"
#endif

namespace qh {
namespace {

struct Backend {
  const char* name;
  std::function<std::shared_ptr<Os>(const test::ScratchDir&, text& base)> make;
  bool windowsLike = true;  // names without case, links, recycle bin, a Windows folder
  bool realMachine = false;  // its temporary and program folders exist on disk
  // A file deleted or moved onto is first moved aside for the undo: a read-only file goes, and a
  // move replaces the file in its way.
  bool keepsAside = false;
};

std::ostream& operator<<(std::ostream& out, const Backend& b) { return out << b.name; }

class OsContract : public ::testing::TestWithParam<Backend> {
 protected:
  OsContract() : scratch_("oscontract") { os_ = GetParam().make(scratch_, base_); }
  Os& os() { return *os_; }
  text place(const text& rel = {}) const { return rel.empty() ? base_ : base_ + u"\\" + rel; }
  bool windowsLike() const { return GetParam().windowsLike; }

 private:
  test::ScratchDir scratch_;
  text base_;
  std::shared_ptr<Os> os_;
};

std::vector<text> names(const std::vector<DirEntry>& entries) {
  std::vector<text> out;
  for (const auto& e : entries) out.push_back(asciiLower(e.name));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_P(OsContract, FilesAndFolders) {
  Os& os = this->os();
  const text dir = place(u"Sub");
  EXPECT_FALSE(os.dirExists(dir));
  const Result<> made = os.createDir(dir);
  ASSERT_TRUE(made) << toUtf8(made.error());
  EXPECT_TRUE(os.createDir(dir));  // already there counts as success
  EXPECT_TRUE(os.dirExists(dir));
  EXPECT_FALSE(os.fileExists(dir));
  EXPECT_FALSE(os.createDir(place(u"missing\\deeper")));  // one level at a time

  ASSERT_TRUE(os.writeFile(dir + u"\\a.dll", "abc"));
  ASSERT_TRUE(os.writeFile(dir + u"\\b.DLL", ""));
  ASSERT_TRUE(os.writeFile(dir + u"\\data1.bin", std::string(1000, 'x')));
  EXPECT_EQ(os.fileExists(dir + u"\\A.dll"), windowsLike());  // Linux names keep their case
  EXPECT_EQ(os.fileSize(dir + u"\\data1.bin"), 1000u);
  EXPECT_EQ(names(os.listDir(dir, u"*.dll")), (std::vector<text>{u"a.dll", u"b.dll"}));  // masks ignore case
  EXPECT_EQ(names(os.listDir(dir, u"*")).size(), 3u);

  ASSERT_TRUE(os.copyFile(dir + u"\\a.dll", dir + u"\\c.dll", true));
  const Result<> again = os.copyFile(dir + u"\\a.dll", dir + u"\\c.dll", true);
  EXPECT_FALSE(again);
  EXPECT_FALSE(again.error().empty());  // the system's reason comes with every failure
  const Result<std::string> bytesRead = os.readFile(dir + u"\\c.dll");
  ASSERT_TRUE(bytesRead) << toUtf8(bytesRead.error());
  const std::string& bytes = *bytesRead;
  EXPECT_EQ(bytes, "abc");
  const Result<std::string> nothing = os.readFile(dir + u"\\nothing");
  EXPECT_FALSE(nothing);
  EXPECT_FALSE(nothing.error().empty());

  // Read-only refuses deletion until it is cleared. (Refusing to be overwritten is left out:
  // Wine leaves that to the Unix permissions, which a test run as the superuser passes.)
  ASSERT_TRUE(os.setAttributes(dir + u"\\c.dll", attr::Hidden | attr::ReadOnly));
  EXPECT_TRUE(os.getAttributes(dir + u"\\c.dll").value_or(0) & attr::ReadOnly);
  if (windowsLike()) {
    EXPECT_TRUE(os.getAttributes(dir + u"\\c.dll").value_or(0) & attr::Hidden);
  }
  if (!GetParam().keepsAside) {
    EXPECT_FALSE(os.deleteFile(dir + u"\\c.dll"));
    ASSERT_TRUE(os.setAttributes(dir + u"\\c.dll", attr::Normal));
    EXPECT_FALSE(os.getAttributes(dir + u"\\c.dll").value_or(attr::ReadOnly) & attr::ReadOnly);
  }
  EXPECT_TRUE(os.deleteFile(dir + u"\\c.dll"));
  EXPECT_FALSE(os.fileExists(dir + u"\\c.dll"));
  EXPECT_TRUE(os.getAttributes(dir).value_or(0) & attr::Directory);
  EXPECT_FALSE(os.getAttributes(dir + u"\\nothing").has_value());

  EXPECT_FALSE(os.removeDir(dir));  // not empty
  ASSERT_TRUE(os.moveFile(dir + u"\\a.dll", place(u"moved.dll")));
  EXPECT_TRUE(os.fileExists(place(u"moved.dll")));
  EXPECT_EQ(os.moveFile(dir + u"\\b.DLL", place(u"moved.dll")).ok(), GetParam().keepsAside);  // else never over another file
  const Result<> recycled = os.recycle(dir);
  EXPECT_EQ(recycled.ok(), windowsLike());
  EXPECT_EQ(os.dirExists(dir), !windowsLike());
  if (!windowsLike()) {
    EXPECT_FALSE(recycled.error().empty());
  }
  EXPECT_FALSE(os.drives().empty());
}

TEST_P(OsContract, Registry) {
  Os& os = this->os();
  const text key = u"Software\\QuillHeronTest\\Contract";
  os.regDeleteKeyTree(RegRoot::CurrentUser, u"Software\\QuillHeronTest");
  EXPECT_FALSE(os.regKeyExists(RegRoot::CurrentUser, key));
  EXPECT_FALSE(os.regReadString(RegRoot::CurrentUser, key, u"x").has_value());
  ASSERT_TRUE(os.regWriteString(RegRoot::CurrentUser, key + u"\\Deep", u"Name", u"Value \u00E9"));
  EXPECT_TRUE(os.regKeyExists(RegRoot::CurrentUser, key));
  EXPECT_EQ(os.regReadString(RegRoot::CurrentUser, key + u"\\deep", u"NAME"), u"Value \u00E9");
  ASSERT_TRUE(os.regWriteDword(RegRoot::CurrentUser, key, u"Count", 42));
  EXPECT_EQ(os.regReadDword(RegRoot::CurrentUser, key, u"Count"), 42u);
  EXPECT_FALSE(os.regReadString(RegRoot::CurrentUser, key, u"Count").has_value());  // wrong type
  ASSERT_TRUE(os.regWriteString(RegRoot::CurrentUser, key, u"", u"default"));
  EXPECT_EQ(os.regReadString(RegRoot::CurrentUser, key, u""), u"default");
  ASSERT_TRUE(os.regWriteExpandString(RegRoot::CurrentUser, key, u"Exp", u"%windir%\\x"));
  EXPECT_EQ(os.regReadString(RegRoot::CurrentUser, key, u"Exp"), u"%windir%\\x");
  ASSERT_TRUE(os.regDeleteValue(RegRoot::CurrentUser, key, u"Count"));
  EXPECT_FALSE(os.regReadDword(RegRoot::CurrentUser, key, u"Count").has_value());
  // Only a key with neither values nor sub keys goes.
  EXPECT_FALSE(os.regDeleteEmptyKey(RegRoot::CurrentUser, key));           // values and a sub key
  ASSERT_TRUE(os.regDeleteValue(RegRoot::CurrentUser, key + u"\\Deep", u"Name"));
  EXPECT_TRUE(os.regDeleteEmptyKey(RegRoot::CurrentUser, key + u"\\Deep"));
  EXPECT_FALSE(os.regKeyExists(RegRoot::CurrentUser, key + u"\\Deep"));
  EXPECT_FALSE(os.regDeleteEmptyKey(RegRoot::CurrentUser, key + u"\\Deep"));  // gone already
  EXPECT_FALSE(os.regDeleteEmptyKey(RegRoot::CurrentUser, key));           // still holds values
  EXPECT_TRUE(os.regKeyExists(RegRoot::CurrentUser, key));
  ASSERT_TRUE(os.regDeleteKeyTree(RegRoot::CurrentUser, u"Software\\QuillHeronTest"));
  EXPECT_FALSE(os.regKeyExists(RegRoot::CurrentUser, key + u"\\Deep"));
  EXPECT_FALSE(os.regDeleteKeyTree(RegRoot::CurrentUser, u"Software\\QuillHeronTest"));
}

TEST_P(OsContract, EnvironmentAndPlaces) {
  Os& os = this->os();
  ASSERT_TRUE(os.setEnv(u"QH_TEST_VAR", text(u"v1")));
  EXPECT_EQ(os.getEnv(u"QH_TEST_VAR"), u"v1");
  ASSERT_TRUE(os.setEnv(u"QH_TEST_VAR", std::nullopt));
  EXPECT_FALSE(os.getEnv(u"QH_TEST_VAR").has_value());
  EXPECT_EQ(os.shellFolder(csidl::Windows).empty(), !windowsLike());
  EXPECT_EQ(os.getEnv(u"windir").has_value(), windowsLike());
  EXPECT_FALSE(os.shellFolder(csidl::AppData).empty());
  EXPECT_FALSE(os.tempPath().empty());
  EXPECT_FALSE(os.exeFolder().empty());
  if (GetParam().realMachine) {
    // The engines append names to these, so they are folders that exist, ending with "\".
    for (const text& folder : {os.tempPath(), os.exeFolder()}) {
      EXPECT_EQ(folder.back(), u'\\') << toUtf8(folder);
      EXPECT_TRUE(os.dirExists(folder)) << toUtf8(folder);
    }
  }
}

TEST_P(OsContract, Links) {
  Os& os = this->os();
  ASSERT_TRUE(os.writeFile(place(u"app.exe"), "MZ"));
  Link link;
  link.linkPath = place(u"App.lnk");
  link.target = place(u"app.exe");
  link.workingDir = place();
  const Result<> made = os.createLink(link);
  EXPECT_EQ(made.ok(), windowsLike()) << toUtf8(made.error());
  EXPECT_EQ(os.fileExists(link.linkPath), windowsLike());
  if (!windowsLike()) {
    EXPECT_FALSE(made.error().empty());
  }
}

std::unique_ptr<Os> sandbox(const test::ScratchDir& scratch, text& base) {
  auto os = std::make_unique<test::SandboxOs>(scratch.path() / "root");
  base = u"c:\\work";
  os->createDir(base);
  return os;
}

// The sandbox with a journal (kept in memory) in front of its files and registry.
std::shared_ptr<Os> journaled(const test::ScratchDir& scratch, text& base) {
  struct Journaled {
    explicit Journaled(const test::ScratchDir& scratch) : machine(scratch.path() / "root") {}
    test::SandboxOs machine;
    installer::InstallJournal journal{machine};
    installer::JournalingOs files{machine, journal};
  };
  auto owner = std::make_shared<Journaled>(scratch);
  base = u"c:\\work";
  owner->machine.createDir(base);
  return std::shared_ptr<Os>(owner, &owner->files);
}

#ifdef _WIN32
std::unique_ptr<Os> windows(const test::ScratchDir& scratch, text& base) {
  base = fromWide(scratch.path().wstring());
  return std::make_unique<Win32Os>();
}

INSTANTIATE_TEST_SUITE_P(Backends, OsContract,
                         ::testing::Values(Backend{"Sandbox", sandbox}, Backend{"Journaled", journaled, true, false, true},
                                           Backend{"Windows", windows, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });
#else
std::unique_ptr<Os> linuxMachine(const test::ScratchDir& scratch, text& base) {
  base = PosixOs::windowsPath(scratch.path());
  return std::make_unique<PosixOs>();
}

INSTANTIATE_TEST_SUITE_P(Backends, OsContract,
                         ::testing::Values(Backend{"Sandbox", sandbox}, Backend{"Journaled", journaled, true, false, true},
                                           Backend{"Linux", linuxMachine, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace qh
