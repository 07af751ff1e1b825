/*
 * Tests the recent-projects list held in main.recent: newest first, each path once, the size
 * limit, and its menu items. It also checks the Recent= lines in the settings file, which must
 * match the list after each change. Projects are opened with openProject or from the menu, and
 * removing a file from the test file system shows how a missing project is handled.
 */
#include "builder_fixture.h"

namespace qh::builder::test {
namespace {

class RecentList : public BuilderTest {
 protected:
  void SetUp() override { main.FormActivate(); }
  // Writes a minimal project file at c:\p\<name>.qhp whose program name is the name itself, and
  // returns its path.
  text project(const std::string& name) {
    const text path = u"c:\\p\\" + fromUtf8(name) + u".qhp";
    putLines(path, {u"[Crateline Project v2.00]", u"ProgName=" + fromUtf8(name)});
    return path;
  }
  std::vector<text> recentLinesInFile() {
    std::vector<text> out;
    for (const text& l : linesOf(kSettingsFile))
      if (l.starts_with(u"Recent=")) out.push_back(l.substr(7));
    return out;
  }
};

TEST_F(RecentList, NewestFirstOnceEachAtMostNine) {
  std::vector<text> paths;
  // Ten projects opened one after another, against a list holding at most nine.
  for (int i = 0; i < 10; ++i) paths.push_back(project("p" + std::to_string(i)));
  for (const text& p : paths) ASSERT_TRUE(main.openProject(p));
  ASSERT_EQ(main.recent.paths.size(), 9u);
  EXPECT_EQ(main.recent.paths.front(), paths[9]);
  EXPECT_EQ(main.recent.paths.back(), paths[1]);  // the first one opened dropped off

  main.openProject(paths[5]);  // moves to the top, held once
  EXPECT_EQ(main.recent.paths.front(), paths[5]);
  EXPECT_EQ(std::count(main.recent.paths.begin(), main.recent.paths.end(), paths[5]), 1);
  EXPECT_EQ(main.recent.paths.size(), 9u);
  // The settings file holds the same paths in the same order as the list.
  EXPECT_EQ(recentLinesInFile(), main.recent.paths);
  for (const auto& item : main.recent.menu) EXPECT_TRUE(item.visible);
  EXPECT_EQ(main.recent.menu[0].caption, paths[5]);
}

TEST_F(RecentList, TwelveFromTheFileStayTwelve) {
  std::vector<text> lines = {u"[Crateline Wizard v2.00]"};
  for (int i = 0; i < 12; ++i) lines.push_back(u"Recent=c:\\old\\" + toText(i) + u".qhp");
  putLines(kSettingsFile, lines);
  // Closes the project and empties the list, so the list holds only what loadINI reads from the
  // file.
  main.Close1Click();
  main.recent.paths.clear();
  options.loadINI();
  // Loading keeps all twelve entries of the file, more than the nine that opening alone keeps.
  ASSERT_EQ(main.recent.paths.size(), 12u);
  EXPECT_EQ(main.recent.menu[8].caption, u"c:\\old\\8.qhp");
  main.openProject(project("fresh"));
  // Opening a new project inserts it at the front and drops the last entry, so the size stays
  // twelve.
  ASSERT_EQ(main.recent.paths.size(), 12u);
  EXPECT_EQ(main.recent.paths[0], u"c:\\p\\fresh.qhp");
  EXPECT_EQ(main.recent.paths[8], u"c:\\old\\7.qhp");  // "8" was in tenth place after the insertion
  EXPECT_EQ(main.recent.paths[9], u"c:\\old\\9.qhp");
}

TEST_F(RecentList, AmpersandPathOpensFromTheMenu) {
  const text path = u"c:\\R&D\\a&&b.qhp";
  putLines(path, {u"[Crateline Project v2.00]", u"ProgName=Research"});
  main.openProject(path);
  main.Close1Click();
  // Each '&' of the path is doubled in the menu caption, yet clicking the item opens the real path
  // without error.
  EXPECT_EQ(main.recent.menu[0].caption, u"c:\\R&&D\\a&&&&b.qhp");
  main.recent1Click();
  EXPECT_EQ(main.details.project.progName, u"Research");
  EXPECT_EQ(main.recent.paths.front(), path);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RecentList, MissingProjectIsReportedAndDropped) {
  const text a = project("a"), b = project("b");
  main.openProject(a);
  main.openProject(b);
  // Deletes a's file after both were opened, so a is now second on the list, after b.
  std::filesystem::remove(os.nativePath(a));
  main.Recent6Click();  // beyond the list: nothing
  EXPECT_TRUE(ui.messages.empty());
  main.recent2Click();
  // A recent project that cannot be found is reported, then removed from the list, the menu and
  // the settings file.
  EXPECT_EQ(ui.lastMessage().message, u"Could not find: c:\\p\\a.qhp");
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Error);
  EXPECT_EQ(main.recent.paths, std::vector<text>{b});
  EXPECT_FALSE(main.recent.menu[1].visible);  // no stale entry after the end
  EXPECT_EQ(recentLinesInFile(), std::vector<text>{b});
}

TEST_F(RecentList, OpeningFromTheMenuAsksToSaveFirst) {
  const text a = project("a");
  main.openProject(a);
  main.details.project.progName = u"changed";
  main.Edit2Change();
  // No discards the change, and the recent project then opens over it.
  ui.messageAnswers = {MsgResult::No};
  main.recent1Click();
  EXPECT_EQ(ui.lastMessage().message, u"Would you like to save current changes first?");
  EXPECT_EQ(main.details.project.progName, u"a");
}

TEST_F(RecentList, ClearRecentItems) {
  // With an empty list, clearing shows no message.
  options.Button3Click();  // empty list: nothing at all
  EXPECT_TRUE(ui.messages.empty());
  main.openProject(project("a"));
  main.openProject(project("b"));
  options.Button3Click();
  EXPECT_TRUE(main.recent.paths.empty());
  for (const auto& item : main.recent.menu) EXPECT_FALSE(item.visible);
  EXPECT_EQ(ui.lastMessage().message, u"Recent items cleared");
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Information);
  // Clearing also removes every Recent= line from the settings file.
  EXPECT_TRUE(recentLinesInFile().empty());
}

TEST_F(RecentList, TitleNamesTheProjectFile) {
  putLines(u"c:\\work\\demo.qhp", {u"[Crateline Project v2.00]"});
  main.openProject(u"c:\\work\\demo.qhp");
  EXPECT_EQ(main.Caption, u"Crateline Wizard v2.00: demo.qhp");
  main.Close1Click();
  EXPECT_EQ(main.Caption, u"Crateline Wizard v2.00");
}

}  // namespace
}  // namespace qh::builder::test
