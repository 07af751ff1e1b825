/*
 * Unit tests for InstallerWizard, run against a Deployment fixture. The fixture provides a fake OS
 * (files, registry, read-only paths, shell requests) and a fake UI that records every message box
 * and replays queued answers. Each test writes a setup.ini, and sometimes an agreement, icon,
 * archive or uninstall registry entry. It then builds the wizard, calls FormActivate with
 * command-line arguments, and presses buttons or sets control states, checking pages, captions,
 * flags and recorded messages. Every test calls FormActivate before any handler, since the
 * expected pages and controls come from it. Walk and UninstallWalk hold the shared install and
 * uninstall set-up.
 */
#include "installer/installer_wizard.h"

#include <gtest/gtest.h>

#include "deployment_fixture.h"
#include "shared/text_fields.h"

namespace qh::installer {
namespace {

using test::Deployment;

// The smallest configuration the wizard accepts. The first test's heading "Editor v2.1 Setup" and
// default folder "...\Acme\Editor" are built from the Company, ProgName and Version values here.
const std::vector<text> kProduct = {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Editor", u"Version=2.1",
                                    u""};

// Takes lines by value, so kProduct is copied and left unchanged. The extra lines are appended in
// order; withLines(kProduct, {"[Minimal]"}) gives six lines ending in "[Minimal]".
std::vector<text> withLines(std::vector<text> lines, const std::vector<text>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// In install mode every page is filled from the deployment. Sections after [Minimal] become
// optional groups, counted even when empty like [Samples]. Associate lines become association
// boxes captioned with the part before "|".
TEST(InstallerStartUp, InstallModePreparesEveryPageFromTheDeployment) {
  Deployment d("startup-install");
  d.ini(withLines(kProduct, {u"[Minimal]", u"App=editor.exe", u"[Docs]", u"File=a.pdf", u"[Samples]", u"[Tools]",
                             u"Associate=.txt|editor.exe", u"Associate=.js|editor.exe"}));
  // CRLF-separated, so Memo1 is expected to hold three lines: the final line break adds no empty
  // fourth entry, but the blank middle line is kept.
  d.put(u"c:\\deploy\\agreement.txt", "First line\r\n\r\nLast line\r\n");
  d.put(u"c:\\deploy\\setup.ico", "icon");
  InstallerWizard w(d.os, d.ui);
  // An empty argument list selects install mode. curDir is the deployment folder with its trailing
  // backslash.
  w.FormActivate({});

  EXPECT_FALSE(w.ended);
  EXPECT_TRUE(d.ui.messages.empty());
  EXPECT_EQ(w.pageIndex, page::Welcome);
  EXPECT_FALSE(w.uninstallMode);
  EXPECT_FALSE(w.folderCreated);
  EXPECT_EQ(w.curDir, u"c:\\deploy\\");
  EXPECT_EQ(w.systemFolder, u"c:\\windows\\system32\\");
  EXPECT_EQ(w.heading, u"Editor v2.1 Setup");
  EXPECT_EQ(w.welcomeLine, u"Welcome to the Editor setup program.");
  // The default destination is browserStart followed by Company and ProgName from kProduct.
  EXPECT_EQ(w.DirectoryEdit1, u"C:\\Program files (x86)\\Acme\\Editor");
  EXPECT_EQ(w.browserStart, u"C:\\Program files (x86)\\");
  EXPECT_EQ(w.Edit1, u"Editor");
  EXPECT_EQ(w.Image1, u"c:\\deploy\\setup.ico");
  EXPECT_EQ(w.Memo1, (std::vector<text>{u"First line", u"", u"Last line"}));
  EXPECT_EQ(w.associationPrompt, u"Select files you would like to associate with Editor");

  EXPECT_TRUE(w.CheckBox8.checked && w.CheckBox8.visible && !w.CheckBox8.enabled);
  // Every group box starts ticked and locked, the same state RadioButton3Click (Full) sets later.
  // Only the first three are shown, because three sections follow [Minimal].
  for (int k = 1; k <= kOptionalGroups; ++k) {
    SCOPED_TRACE(k);
    const ControlState& box = w.groupBoxes[k - 1];
    EXPECT_EQ(box.visible, k <= 3);
    EXPECT_TRUE(box.checked);
    EXPECT_FALSE(box.enabled);
  }
  EXPECT_EQ(w.groupBoxes[0].caption, u"Docs");
  EXPECT_EQ(w.groupBoxes[2].caption, u"Tools");
  // Each association box takes the extension before "|". Index 2 stays hidden because only two
  // Associate lines exist.
  EXPECT_EQ(w.aCheck[0].caption, u".txt");
  EXPECT_EQ(w.aCheck[1].caption, u".js");
  EXPECT_TRUE(w.aCheck[1].visible && w.aCheck[1].checked);
  EXPECT_FALSE(w.aCheck[2].visible);

  // On Welcome, Next is live and Back is disabled because there is nowhere to go back to.
  EXPECT_EQ(w.Button2.caption, u"Next");
  EXPECT_TRUE(w.Button2.enabled);
  EXPECT_FALSE(w.Button3.enabled);

  // A later activation (after a message box, or back from another program) changes nothing.
  w.Edit1 = u"Mine";
  // These uninstall arguments are ignored, and the user's Edit1 text survives. Start-up work
  // happens on the first activation only.
  w.FormActivate({u"/uninstall:", u"1,c:\\deploy"});
  EXPECT_EQ(w.Edit1, u"Mine");
  EXPECT_FALSE(w.uninstallMode);
}

// FormCloseQuery returns whether the window may close. The queued answers are used in order: No
// keeps the wizard open, then Yes closes it and sets ended. Exactly two questions are recorded.
TEST(InstallerWindow, CloseButtonAsksTheCancelQuestionOnTheWizardPages) {
  Deployment d("close-question");
  d.ini(kProduct);
  InstallerWizard w(d.os, d.ui);
  w.FormActivate({});
  d.ui.messageAnswers = {MsgResult::No, MsgResult::Yes};
  EXPECT_FALSE(w.FormCloseQuery());
  EXPECT_EQ(d.ui.lastMessage().message, u"Are you sure you wish to cancel this setup?");
  EXPECT_FALSE(w.ended);
  EXPECT_TRUE(w.FormCloseQuery());
  EXPECT_TRUE(w.ended);
  EXPECT_EQ(d.ui.messages.size(), 2u);
}

TEST(InstallerStartUp, LicenceTextAndPictureWhenTheFilesAreMissingOrEmpty) {
  Deployment d("startup-licence");
  d.ini(kProduct);
  InstallerWizard w(d.os, d.ui);
  w.FormActivate({});
  EXPECT_EQ(w.Memo1.front(), u"END-USER LICENCE AGREEMENT");
  EXPECT_TRUE(w.Image1.empty());

  Deployment e("startup-empty-agreement");
  e.ini(kProduct);
  e.put(u"c:\\deploy\\agreement.txt", "");
  InstallerWizard v(e.os, e.ui);
  v.FormActivate({});
  EXPECT_EQ(v.Memo1, std::vector<text>{u""});
}

// A licence written as UTF-8, with or without the mark, is shown as written; ANSI stays ANSI.
TEST(InstallerStartUp, TheLicenceMayBeUtf8) {
  // Both byte strings must give the same text. So the marked form's byte order mark is dropped,
  // and unmarked UTF-8 is recognised instead of being read byte by byte as ANSI.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"marked", "\xEF\xBB\xBF" "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\r\n"},
      {"unmarked", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Deployment d("startup-licence-utf8");
    d.ini(kProduct);
    d.put(u"c:\\deploy\\agreement.txt", c.bytes);
    InstallerWizard w(d.os, d.ui);
    w.FormActivate({});
    EXPECT_EQ(w.Memo1, std::vector<text>{u"Caf\u00e9 \u65e5\u672c"});
  }
  // A lone high byte here is not valid UTF-8, so the file is read as ANSI. The expectation maps
  // that byte to U+00E9.
  Deployment d("startup-licence-ansi");
  d.ini(kProduct);
  d.put(u"c:\\deploy\\agreement.txt", "Caf\xE9\r\n");
  InstallerWizard w(d.os, d.ui);
  w.FormActivate({});
  EXPECT_EQ(w.Memo1, std::vector<text>{u"Caf\u00e9"});
}

// Thirty Associate lines, but the checks stop at index 27 with caption ".e28": 28 boxes are
// offered and the last two extensions get none.
TEST(InstallerStartUp, ThirtyAssociationsOfferTwentyEight) {
  Deployment d("startup-assoc");
  std::vector<text> lines = kProduct;
  for (int i = 1; i <= 30; ++i) lines.push_back(u"Associate=.e" + toText(i) + u"|editor.exe");
  d.ini(lines);
  InstallerWizard w(d.os, d.ui);
  w.FormActivate({});
  EXPECT_TRUE(w.aCheck[27].visible);
  EXPECT_EQ(w.aCheck[27].caption, u".e28");
}

// Each fatal case must record exactly one Error/Ok message and set ended. Afterwards Button2Click
// must add no message, since the wizard is finished.
TEST(InstallerStartUp, FatalConditionsShowTheirMessageAndEnd) {
  struct Case {
    const char* name;
    std::vector<text> args;
    bool writeIni;
    std::vector<text> iniLines;
    text message;
  } cases[] = {
      {"no setup.ini", {}, false, {}, u"Error in locating Setup components!"},
      {"refused header", {}, true, {u"[heron installer v2.00]", u"ProgName=X"},
       u"Invalid configuration file!" + newLine(1) + u"Setup must close."},
      {"empty setup.ini", {}, true, {}, u"Invalid configuration file!" + newLine(1) + u"Setup must close."},
      {"uninstall folder without setup.ini", {u"/uninstall:", u"1,c:\\nowhere"}, true, kProduct,
       u"Error in locating Uninstall components!"},
      {"uninstall without folder", {u"/uninstall"}, true, kProduct, u"Error in locating Uninstall components!"},
      // A folder with a setup.ini that no uninstall entry registers is nobody's installation.
      {"uninstall folder not registered", {u"/uninstall:", u"0,c:\\deploy"}, true, kProduct,
       u"Error in locating Uninstall components!"},
  };
  // The cases: no setup.ini, a header differing only in letter case (so the header check is
  // case-sensitive), an empty file, an uninstall folder lacking setup.ini, "/uninstall" with no
  // folder argument, and a folder whose flag is 0 but which no registry entry names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deployment d("startup-fatal");
    // When writeIni is false no setup.ini exists at all, which differs from the empty-file case
    // that writes zero lines.
    if (c.writeIni) d.ini(c.iniLines);
    InstallerWizard w(d.os, d.ui);
    w.FormActivate(c.args);
    EXPECT_TRUE(w.ended);
    ASSERT_EQ(d.ui.messages.size(), 1u);
    EXPECT_EQ(d.ui.lastMessage().message, c.message);
    EXPECT_EQ(d.ui.lastMessage().icon, MsgIcon::Error);
    EXPECT_EQ(d.ui.lastMessage().buttons, MsgButtons::Ok);
    // Nothing can be pressed afterwards.
    w.Button2Click();
    EXPECT_EQ(d.ui.messages.size(), 1u);
  }
}

// The flag name is matched without regard to case. The digit before the first comma is the
// folder-created flag. The remaining arguments are rejoined with single blanks, keeping any later
// commas in the folder.
TEST(InstallerStartUp, UninstallArgumentsNameTheFolderAndTheFlag) {
  struct Case {
    std::vector<text> args;
    text folder;
    bool created;
  } cases[] = {
      {{u"/UNINSTALL:", u"0,C:\\Apps\\Editor"}, u"C:\\Apps\\Editor", false},
      {{u"/uninstall:", u"1,C:\\Program", u"files\\Acme\\Editor"}, u"C:\\Program files\\Acme\\Editor", true},
      // Everything after the flag's comma, commas of the folder's own included.
      {{u"/uninstall:", u"1,C:\\My", u"Apps,", u"Test\\Photo", u"Viewer"}, u"C:\\My Apps, Test\\Photo Viewer", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.folder));
    Deployment d("startup-uninstall");
    // createFolderLevels makes each level of the folder path, so setup.ini can be written in the
    // innermost one.
    createFolderLevels(d.os, c.folder);
    writeTextFile(d.os, c.folder + u"\\setup.ini",
                  {u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=2.1", u"Feedback=me"});
    // The entry is stored lower-case with a trailing backslash, yet still matches the folder given
    // in mixed case without one.
    d.registerEntry(u"Editor v2.1", asciiLower(c.folder) + u"\\", c.created);  // case and "\" aside
    // The constructor's feedback target, not the ini's "Feedback=me", ends up in
    // config.feedbackTarget.
    InstallerWizard w(d.os, d.ui, {u"maker@example.com"});
    w.FormActivate(c.args);
    ASSERT_FALSE(w.ended);
    EXPECT_TRUE(w.uninstallMode);
    EXPECT_EQ(w.pageIndex, page::UnWelcome);
    EXPECT_EQ(w.curDir, c.folder);
    EXPECT_EQ(w.folderCreated, c.created);
    EXPECT_EQ(w.heading, u"Editor v2.1 Uninstall");
    EXPECT_EQ(w.config.feedbackTarget, u"maker@example.com");
    EXPECT_FALSE(w.Button3.enabled);
  }
}

// The split arguments are rejoined with one blank, so "c:\two  blanks" becomes "c:\two blanks".
// That folder does not exist, so start-up fails.
TEST(InstallerStartUp, TwoBlanksInTheFolderCannotBeFoundAgain) {
  Deployment d("startup-blanks");
  d.os.createDir(u"c:\\two  blanks");
  writeTextFile(d.os, u"c:\\two  blanks\\setup.ini", kProduct);
  InstallerWizard w(d.os, d.ui);
  w.FormActivate({u"/uninstall:", u"1,c:\\two", u"blanks"});
  EXPECT_TRUE(w.ended);
  EXPECT_EQ(d.ui.lastMessage().message, u"Error in locating Uninstall components!");
}

// ---- navigation ------------------------------------------------------------------------------

struct Walk {
  // The default destination folders are created after FormActivate. Next on Location then finds
  // them present and asks no create question; several Walk tests expect no messages at all.
  explicit Walk(const std::vector<text>& extra, const std::string& name = "walk") : d(name), w(d.os, d.ui) {
    d.ini(withLines(kProduct, extra));
    w.FormActivate({});
    d.os.createDir(u"C:\\Program files (x86)");
    d.os.createDir(u"C:\\Program files (x86)\\Acme");
    d.os.createDir(u"C:\\Program files (x86)\\Acme\\Editor");
  }
  Deployment d;
  InstallerWizard w;
};

// On License, Next is enabled only through CheckBox1Click reading CheckBox1.checked. A press on a
// disabled Next is a no-op.
TEST(InstallerWizardNavigation, LicenceGatesNextAndWelcomeFreesItAgain) {
  Walk t({});
  test::next(t.w);
  EXPECT_EQ(t.w.pageIndex, page::License);
  EXPECT_TRUE(t.w.licenceFocus);
  EXPECT_FALSE(t.w.Button2.enabled);
  test::next(t.w);
  EXPECT_EQ(t.w.pageIndex, page::License);  // a disabled button does nothing

  t.w.CheckBox1.checked = true;
  t.w.CheckBox1Click();
  EXPECT_TRUE(t.w.Button2.enabled);
  t.w.CheckBox1.checked = false;
  t.w.CheckBox1Click();
  EXPECT_FALSE(t.w.Button2.enabled);

  // Back to Welcome re-enables Next there. Coming forward again disables it, because the box is
  // still unticked.
  t.w.Button3Click();
  EXPECT_EQ(t.w.pageIndex, page::Welcome);
  EXPECT_TRUE(t.w.Button2.enabled);
  EXPECT_FALSE(t.w.Button3.enabled);
  test::next(t.w);
  EXPECT_FALSE(t.w.Button2.enabled);  // still not agreed
}

// Each forward list is the page index after each Next. Index 3 (Type) appears only when sections
// follow [Minimal], and 5 only when Associate lines exist; Back must retrace the same pages.
TEST(InstallerWizardNavigation, PagesWithNothingToOfferAreSkippedBothWays) {
  struct Case {
    const char* name;
    std::vector<text> extra;
    std::vector<int> forward;
  } cases[] = {
      {"no groups, no associations", {u"[Minimal]", u"File=a.txt"}, {1, 2, 4, 6}},
      {"groups and associations", {u"[Minimal]", u"[Extras]", u"File=a.txt", u"Associate=.a|a.txt"}, {1, 2, 3, 4, 5, 6}},
      {"associations only", {u"Associate=.a|a.txt"}, {1, 2, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Walk t(c.extra);
    // Ticking the box before License is reached is enough. The tests expect License to take Next's
    // state from CheckBox1.checked on entry, with no click.
    t.w.CheckBox1.checked = true;
    std::vector<int> seen;
    for (size_t i = 0; i < c.forward.size(); ++i) {
      test::next(t.w);
      seen.push_back(t.w.pageIndex);
    }
    EXPECT_EQ(seen, c.forward);
    EXPECT_TRUE(t.w.Button3.enabled);
    std::vector<int> back;
    while (t.w.pageIndex != page::Welcome) {
      t.w.Button3Click();
      back.push_back(t.w.pageIndex);
    }
    // Back is expected to visit the forward pages in reverse without the current one, then
    // Welcome. For {1,2,4,6} that is 4, 2, 1, Welcome.
    std::vector<int> expectedBack(c.forward.rbegin() + 1, c.forward.rend());
    expectedBack.push_back(page::Welcome);
    EXPECT_EQ(back, expectedBack);
    EXPECT_TRUE(t.d.ui.messages.empty());
  }
}

// Two presses reach Location. Answering No keeps Location after one question; the next press asks
// again, and Yes moves on to Folder.
TEST(InstallerWizardNavigation, AMissingFolderIsConfirmedOnce) {
  Walk t({});
  t.w.CheckBox1.checked = true;
  test::next(t.w, 2);
  ASSERT_EQ(t.w.pageIndex, page::Location);
  t.w.DirectoryEdit1 = u"C:\\Apps\\New";
  t.d.ui.messageAnswers = {MsgResult::No, MsgResult::Yes};
  test::next(t.w);
  EXPECT_EQ(t.w.pageIndex, page::Location);
  ASSERT_EQ(t.d.ui.messages.size(), 1u);
  EXPECT_EQ(t.d.ui.lastMessage().message, u"This folder does not currently exist, ok to create it?");
  EXPECT_EQ(t.d.ui.lastMessage().icon, MsgIcon::Confirmation);
  EXPECT_EQ(t.d.ui.lastMessage().buttons, MsgButtons::YesNo);
  test::next(t.w);
  EXPECT_EQ(t.w.pageIndex, page::Folder);
  EXPECT_EQ(t.d.ui.messages.size(), 2u);
  // The wizard only records the choice; the folder is made later by the install run.
  EXPECT_FALSE(t.d.os.dirExists(u"C:\\Apps\\New"));  // made by the install run, not here
}

// The folder is checked when Next is pressed on Location, before the question about creating
// it: one message, and the wizard stays. A good folder goes on in its cleaned-up form.
TEST(InstallerWizardNavigation, TheLocationPageRefusesAFolderThatCannotBeUsed) {
  // Each bad folder yields one Error message equal to checkFolder().error(), no page change and
  // unchanged text.
  Walk t({});
  t.w.CheckBox1.checked = true;
  test::next(t.w, 2);
  ASSERT_EQ(t.w.pageIndex, page::Location);
  // An illegal character, a Q: drive, a bare root, a reserved device name, a relative name, the
  // Windows folder and a 300-character path.
  for (const text& folder : {text(u"C:\\bad?name"), text(u"Q:\\Walk Viewer"), text(u"C:\\"), text(u"C:\\Apps\\CON"),
                             text(u"Apps"), text(u"C:\\Windows"), u"C:\\" + text(300, u'x')}) {
    SCOPED_TRACE(toUtf8(folder));
    t.d.ui.messages.clear();
    t.w.DirectoryEdit1 = folder;
    test::next(t.w);
    EXPECT_EQ(t.w.pageIndex, page::Location);
    ASSERT_EQ(t.d.ui.messages.size(), 1u);
    EXPECT_EQ(t.d.ui.lastMessage().icon, MsgIcon::Error);
    EXPECT_EQ(t.d.ui.lastMessage().buttons, MsgButtons::Ok);
    EXPECT_EQ(t.d.ui.lastMessage().message, t.w.checkFolder().error());
    EXPECT_EQ(t.w.DirectoryEdit1, folder);  // left as typed, to be mended
  }
  t.d.ui.messages.clear();
  // A valid entry is trimmed, its forward slashes become backslashes and its trailing separator is
  // dropped. Only then is the create question asked.
  t.w.DirectoryEdit1 = u" C:/Apps/New/ ";
  test::next(t.w);
  EXPECT_EQ(t.w.pageIndex, page::Folder);
  EXPECT_EQ(t.w.DirectoryEdit1, u"C:\\Apps\\New");
  ASSERT_EQ(t.d.ui.messages.size(), 1u);
  EXPECT_EQ(t.d.ui.lastMessage().message, u"This folder does not currently exist, ok to create it?");
}

// The Finished page never says "complete" after a run that failed.
TEST(InstallerWizardNavigation, TheFinishedPageSaysWhetherTheInstallationWorked) {
  // In the failing case a read-only path is added after Location's check, so the run meets "Access
  // is denied". The expectations are an undo notice, a Label24 warning starting with "WARNING:"
  // and two line breaks, and exit code 3.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "complete");
    Deployment d(fails ? "finished-failed" : "finished-complete");
    d.ini(withLines(kProduct, {u"[Minimal]", u"File=a.txt"}));
    d.archive({{u"a.txt", "a"}});
    InstallerWizard w(d.os, d.ui);
    w.FormActivate({});
    w.CheckBox1.checked = true;
    while (w.pageIndex != page::Summary) w.Button2Click();
    // Checked on Location, but unwritable by the time the run starts.
    if (fails) d.os.readOnlyPaths.push_back(u"C:\\Program files (x86)");
    // Next on Summary starts the install run and lands on Finished whether it succeeds or fails.
    w.Button2Click();
    ASSERT_EQ(w.pageIndex, page::Finished);
    EXPECT_EQ(w.installFailed, fails);
    if (!fails) {
      EXPECT_EQ(w.finishedBody, u"Installation complete.  Press [Finish] to exit.");
      EXPECT_EQ(w.Label24, u"");
      continue;
    }
    EXPECT_EQ(w.finishedBody, u"Installation failed, and its changes were undone.  Press [Finish] to exit.");
    EXPECT_EQ(w.Label24.find(u"WARNING:" + newLine(2) + u"The installation failed and its changes were undone: Access is "
                                                       u"denied."),
              0u)
        << toUtf8(w.Label24);
    EXPECT_EQ(w.exitCode, 3);
  }
}

// fileAnswers are used in order. The folder chosen first fills DirectoryEdit1; the nullopt second
// answer is a cancelled dialog and leaves the text unchanged.
TEST(InstallerWizardNavigation, FolderBrowserFillsTheDestination) {
  Walk t({});
  t.d.ui.fileAnswers = {text(u"D:\\Elsewhere"), std::nullopt};
  t.w.DirectoryEdit1ButtonClick();
  EXPECT_EQ(t.w.DirectoryEdit1, u"D:\\Elsewhere");
  t.w.DirectoryEdit1ButtonClick();
  EXPECT_EQ(t.w.DirectoryEdit1, u"D:\\Elsewhere");
}

// Minimal unticks and locks every group, Custom unticks and unlocks them, and Full ticks and locks
// them. Full overrides the box ticked by hand under Custom.
TEST(InstallerWizardNavigation, InstallationTypeLocksAndTicksTheGroups) {
  Walk t({u"[Minimal]", u"[A]", u"[B]"});
  t.w.RadioButton2Click();  // Minimal
  for (const ControlState& box : t.w.groupBoxes) EXPECT_TRUE(!box.checked && !box.enabled);
  t.w.RadioButton1Click();  // Custom
  for (const ControlState& box : t.w.groupBoxes) EXPECT_TRUE(!box.checked && box.enabled);
  t.w.groupBoxes[1].checked = true;
  t.w.RadioButton3Click();  // Full
  for (const ControlState& box : t.w.groupBoxes) EXPECT_TRUE(box.checked && !box.enabled);
}

// After Type, Next reaches Folder, where Edit1 names the Start-menu folder and CheckBox9 the
// desktop icon. Another Next reaches Summary, whose text is rebuilt each time it is entered.
TEST(InstallerWizardNavigation, SummaryShowsTheChoices) {
  Walk t({u"[Minimal]", u"[A]"});
  t.w.CheckBox1.checked = true;
  test::next(t.w, 3);
  ASSERT_EQ(t.w.pageIndex, page::Type);
  t.w.RadioButton2Click();
  test::next(t.w);
  t.w.Edit1 = u"Acme Tools";
  t.w.CheckBox9.checked = false;
  test::next(t.w);
  ASSERT_EQ(t.w.pageIndex, page::Summary);
  EXPECT_EQ(t.w.summaryFolder, u"C:\\Program files (x86)\\Acme\\Editor");
  EXPECT_EQ(t.w.summaryType, u"Minimal Installation");
  EXPECT_EQ(t.w.summaryStartMenu, u"Acme Tools");
  EXPECT_EQ(t.w.summaryDesktop, u"No");

  // Two Back presses return from Summary through Folder to Type; two Nexts return to Summary.
  t.w.Button3Click();
  t.w.Button3Click();
  t.w.RadioButton1Click();
  t.w.CheckBox9.checked = true;
  test::next(t.w, 2);
  EXPECT_EQ(t.w.summaryType, u"Custom Installation");
  EXPECT_EQ(t.w.summaryDesktop, u"Yes");
}

// Button4 unticks and Button5 ticks every aCheck entry, including those hidden beyond the single
// association.
TEST(InstallerWizardNavigation, SelectAllAndNoneReachHiddenBoxesToo) {
  Walk t({u"Associate=.a|a.txt"});
  t.w.Button4Click();
  for (const ControlState& box : t.w.aCheck) EXPECT_FALSE(box.checked);
  t.w.Button5Click();
  for (const ControlState& box : t.w.aCheck) EXPECT_TRUE(box.checked);
}

// On install pages, Cancel asks first: No keeps the wizard open, Yes ends it.
TEST(InstallerWizardNavigation, CancelAsksOnTheInstallPagesOnly) {
  Walk t({});
  t.d.ui.messageAnswers = {MsgResult::No, MsgResult::Yes};
  t.w.Button1Click();
  EXPECT_FALSE(t.w.ended);
  EXPECT_EQ(t.d.ui.lastMessage().message, u"Are you sure you wish to cancel this setup?");
  EXPECT_EQ(t.d.ui.lastMessage().buttons, MsgButtons::YesNo);
  t.w.Button1Click();
  EXPECT_TRUE(t.w.ended);

  Deployment d("cancel-uninstall");
  writeTextFile(d.os, u"c:\\deploy\\setup.ini", kProduct);
  d.registerEntry(u"Editor v2.1", u"c:\\deploy");
  InstallerWizard u(d.os, d.ui);
  // On the uninstall Welcome page, Cancel ends at once without a question.
  u.FormActivate({u"/uninstall:", u"0,c:\\deploy"});
  u.Button1Click();
  EXPECT_TRUE(u.ended);
  EXPECT_TRUE(d.ui.messages.empty());
}

// ---- uninstall wizard and the browser --------------------------------------------------------

struct UninstallWalk {
  // The Feedback line is written only for a non-empty target. submitFeedback is replaced by a
  // counter so tests can see when it runs. The registry entry lets flag 0 with c:\deploy pass
  // start-up.
  explicit UninstallWalk(const text& feedback) : d("uninstall-walk"), w(d.os, d.ui) {
    std::vector<text> lines = kProduct;
    if (!feedback.empty()) lines.push_back(u"Feedback=" + feedback);
    d.ini(lines);
    d.registerEntry(u"Editor v2.1", u"c:\\deploy");
    w.submitFeedback = [this] { ++runs; };
    w.FormActivate({u"/uninstall:", u"0,c:\\deploy"});
  }
  Deployment d;
  InstallerWizard w;
  int runs = 0;
};

// With no target, one Next runs the removal through UnInstall to UnFinished. With a target it
// first stops on UnFeedback, and the removal runs only on the next press.
TEST(UninstallWizardNavigation, FeedbackPageOnlyWithATarget) {
  UninstallWalk none(u"");
  // Next on Un-Welcome runs the whole removal (feedback first) and arrives at Un-Finished.
  none.w.onRefresh = [&] {
    if (none.w.pageIndex == page::UnInstall) {
      EXPECT_FALSE(none.w.Button2.enabled);
      EXPECT_FALSE(none.w.Button1.enabled);
    }
  };
  test::next(none.w);
  EXPECT_EQ(none.w.pageIndex, page::UnFinished);
  EXPECT_EQ(none.runs, 1);
  EXPECT_TRUE(none.w.Button2.enabled);
  EXPECT_EQ(none.w.Button2.caption, u"Finish");
  EXPECT_FALSE(none.w.Button3.enabled);

  UninstallWalk mail(u"support@acme.com");
  test::next(mail.w);
  EXPECT_EQ(mail.w.pageIndex, page::UnFeedback);
  EXPECT_FALSE(mail.w.Button3.enabled);
  EXPECT_EQ(mail.runs, 0);
  test::next(mail.w);
  EXPECT_EQ(mail.w.pageIndex, page::UnFinished);
  EXPECT_EQ(mail.runs, 1);
  EXPECT_TRUE(mail.d.os.shellRequests.empty());  // an e-mail address opens no browser
}

TEST(UninstallWizardNavigation, AWebAddressOpensTheBrowserOnEveryPress) {
  UninstallWalk web(u"http://www.acme.com/tell us");
  // The registry gives the browser's open command. The test expects the quoted program as the file
  // and only the quoted address as parameters; the template's "--" is not passed on.
  web.d.os.registry.setValue(RegRoot::ClassesRoot, u"htmlfile\\shell\\open\\command", u"",
                             RegValue{RegValue::Type::String, u"\"C:\\Browser\\browse.exe\" -- \"%1\"", 0, {}});
  test::next(web.w, 2);
  // Two presses, two requests: leaving UnWelcome and leaving UnFeedback each open the browser.
  ASSERT_EQ(web.d.os.shellRequests.size(), 2u);
  const ShellRequest& r = web.d.os.shellRequests.back();
  EXPECT_EQ(r.verb, u"open");
  EXPECT_EQ(r.file, u"C:\\Browser\\browse.exe");
  EXPECT_EQ(r.parameters, u"\"http://www.acme.com/tell us\"");
  EXPECT_EQ(web.w.pageIndex, page::UnFinished);
}

// With no browser command in the registry, only a warning beginning with the fixed text and two
// line breaks appears; the wizard stays on UnFeedback and opens nothing.
TEST(UninstallWizardNavigation, WithoutABrowserTheWizardWarnsAndGoesOn) {
  UninstallWalk web(u"https://www.acme.com");
  test::next(web.w);
  EXPECT_EQ(web.w.pageIndex, page::UnFeedback);
  ASSERT_EQ(web.d.ui.messages.size(), 1u);
  EXPECT_TRUE(CompareLeft(web.d.ui.lastMessage().message, u"Unable to detect a suitable web browser!" + newLine(2)));
  EXPECT_EQ(web.d.ui.lastMessage().icon, MsgIcon::Warning);
  EXPECT_TRUE(web.d.os.shellRequests.empty());
}

// Only a plain web address reaches the browser's command line; anything else that passes for a
// web address (no "@", longer than five) opens nothing and asks nothing.
TEST(UninstallWizardNavigation, OnlyHttpAddressesReachTheBrowser) {
  // A command-line switch, an address with no scheme, a file URL and an address with a quote. Each
  // reaches UnFinished with no shell request and no message.
  for (const char16_t* target : {u"--some-switch", u"www.acme.com", u"file:///c:/x.html", u"http://a\" b"}) {
    SCOPED_TRACE(toUtf8(target));
    UninstallWalk web(target);
    web.d.os.registry.setValue(RegRoot::ClassesRoot, u"htmlfile\\shell\\open\\command", u"",
                               RegValue{RegValue::Type::String, u"\"C:\\Browser\\browse.exe\" \"%1\"", 0, {}});
    test::next(web.w, 2);
    EXPECT_EQ(web.w.pageIndex, page::UnFinished);
    EXPECT_TRUE(web.d.os.shellRequests.empty());
    EXPECT_TRUE(web.d.ui.messages.empty());
  }
}

// A file name longer than eight characters or containing a blank keeps its first six characters
// plus "~1" and the extension. "Aquarium Deluxe" becomes "Aquari~1", "my fish" becomes "my fis~1"
// and "fishtank" stays unchanged.
TEST(ScreensaverShortPath, LongNamesGetTheirShortForm) {
  struct Case {
    text path, expected;
  } cases[] = {
      {u"c:\\windows\\system32\\Aquarium Deluxe.scr", u"c:\\windows\\system32\\Aquari~1.scr"},
      {u"c:\\windows\\system32\\fishtank.scr", u"c:\\windows\\system32\\fishtank.scr"},
      {u"c:\\windows\\system32\\my fish.scr", u"c:\\windows\\system32\\my fis~1.scr"},
  };
  for (const Case& c : cases) EXPECT_EQ(screensaverShortPath(c.path), c.expected);
}

}  // namespace
}  // namespace qh::installer
