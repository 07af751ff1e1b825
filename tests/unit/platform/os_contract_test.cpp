// One contract for every backend: natively against the rooted posix backend, under Wine
// against the real Windows API.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_os.h"

namespace qh {
namespace {

std::vector<text> names(const std::vector<DirEntry>& entries) {
  std::vector<text> out;
  for (const auto& e : entries) out.push_back(asciiLower(e.name));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(OsContract, FilesAndFolders) {
  test::TestOs t("oscontract");
  Os& os = t.os();
  const text dir = t.place(u"Sub");
  EXPECT_FALSE(os.dirExists(dir));
  ASSERT_TRUE(os.createDir(dir));
  EXPECT_TRUE(os.createDir(dir));  // already there counts as success
  EXPECT_TRUE(os.dirExists(dir));
  EXPECT_FALSE(os.fileExists(dir));

  ASSERT_TRUE(os.writeFile(dir + u"\\a.dll", "abc"));
  ASSERT_TRUE(os.writeFile(dir + u"\\b.DLL", ""));
  ASSERT_TRUE(os.writeFile(dir + u"\\data1.bin", std::string(1000, 'x')));
  EXPECT_TRUE(os.fileExists(dir + u"\\A.dll"));  // names compare without case
  EXPECT_EQ(os.fileSize(dir + u"\\data1.bin"), 1000u);
  EXPECT_EQ(names(os.listDir(dir, u"*.dll")), (std::vector<text>{u"a.dll", u"b.dll"}));
  EXPECT_EQ(names(os.listDir(dir, u"*")).size(), 3u);

  ASSERT_TRUE(os.copyFile(dir + u"\\a.dll", dir + u"\\c.dll", true));
  EXPECT_FALSE(os.copyFile(dir + u"\\a.dll", dir + u"\\c.dll", true));
  EXPECT_FALSE(os.lastError().empty());
  std::string bytes;
  ASSERT_TRUE(os.readFile(dir + u"\\c.dll", bytes));
  EXPECT_EQ(bytes, "abc");

  ASSERT_TRUE(os.setAttributes(dir + u"\\c.dll", attr::Hidden | attr::ReadOnly));
  EXPECT_TRUE(os.getAttributes(dir + u"\\c.dll").value_or(0) & attr::Hidden);
  EXPECT_FALSE(os.deleteFile(dir + u"\\c.dll"));  // read-only
  ASSERT_TRUE(os.setAttributes(dir + u"\\c.dll", attr::Normal));
  EXPECT_TRUE(os.deleteFile(dir + u"\\c.dll"));
  EXPECT_FALSE(os.fileExists(dir + u"\\c.dll"));
  EXPECT_TRUE(os.getAttributes(dir).value_or(0) & attr::Directory);
  EXPECT_FALSE(os.getAttributes(dir + u"\\nothing").has_value());

  EXPECT_FALSE(os.removeDir(dir));  // not empty
  ASSERT_TRUE(os.moveFile(dir + u"\\a.dll", t.place(u"moved.dll")));
  EXPECT_TRUE(os.fileExists(t.place(u"moved.dll")));
  EXPECT_TRUE(os.recycle(dir));
  EXPECT_FALSE(os.dirExists(dir));
  EXPECT_FALSE(os.drives().empty());
}

TEST(OsContract, Registry) {
  test::TestOs t("osreg");
  Os& os = t.os();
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
  ASSERT_TRUE(os.regDeleteKeyTree(RegRoot::CurrentUser, u"Software\\QuillHeronTest"));
  EXPECT_FALSE(os.regKeyExists(RegRoot::CurrentUser, key + u"\\Deep"));
  EXPECT_FALSE(os.regDeleteKeyTree(RegRoot::CurrentUser, u"Software\\QuillHeronTest"));
}

TEST(OsContract, EnvironmentAndPlaces) {
  test::TestOs t("osenv");
  Os& os = t.os();
  ASSERT_TRUE(os.setEnv(u"QH_TEST_VAR", text(u"v1")));
  EXPECT_EQ(os.getEnv(u"QH_TEST_VAR"), u"v1");
  ASSERT_TRUE(os.setEnv(u"QH_TEST_VAR", std::nullopt));
  EXPECT_FALSE(os.getEnv(u"QH_TEST_VAR").has_value());
  EXPECT_FALSE(os.shellFolder(csidl::Windows).empty());
  EXPECT_FALSE(os.shellFolder(csidl::CommonDesktop).empty());
  EXPECT_FALSE(os.tempPath().empty());
  EXPECT_FALSE(os.exeFolder().empty());
}

TEST(OsContract, Links) {
  test::TestOs t("oslink");
  Os& os = t.os();
  ASSERT_TRUE(os.writeFile(t.place(u"app.exe"), "MZ"));
  Link link;
  link.linkPath = t.place(u"App.lnk");
  link.target = t.place(u"app.exe");
  link.workingDir = t.place();
  ASSERT_TRUE(os.createLink(link)) << toUtf8(os.lastError());
  EXPECT_TRUE(os.fileExists(link.linkPath));
}

}  // namespace
}  // namespace qh
