#include "installer/install_folder_check.h"

#include <gtest/gtest.h>

#include "deployment_fixture.h"
#include "installer/install_run.h"

namespace qh::installer {
namespace {

using test::Deployment;

FolderRules rules(bool allowRoot = false, PayloadDepth depth = {}) {
  FolderRules r;
  r.windowsFolder = u"c:\\windows\\";
  r.allowRootFolder = allowRoot;
  r.depth = depth;
  return r;
}

TEST(InstallFolderText, EachKindOfBadFolderHasItsMessage) {
  struct Case {
    text typed;
    text folder;        // as it will be used (when accepted)
    const char16_t* problem;  // a part of the message; nullptr: accepted
    bool allowRoot = false;
  };
  const text letters250(250, u'x');
  const Case cases[] = {
      {u"C:\\Program Files\\Acme Notes", u"C:\\Program Files\\Acme Notes", nullptr},
      // Cleaned up: blanks around it, "/" as the separator, doubled and closing "\".
      {u"  c:/Apps//Acme\\\\Notes\\ ", u"c:\\Apps\\Acme\\Notes", nullptr},
      {u"D:\\Apps\\COM10\\CONSOLE\\nul-not", u"D:\\Apps\\COM10\\CONSOLE\\nul-not", nullptr},
      {u"C:\\Windows\\System32", u"C:\\Windows\\System32", nullptr},  // a screensaver's folder
      {u"", u"", u"Enter the folder"},
      {u"   ", u"", u"Enter the folder"},
      // Relative: to the working folder, to the current drive's root, or to a drive's current folder.
      {u"CON", u"", u"not a complete path"},
      {u"NUL", u"", u"not a complete path"},
      {u"folder", u"", u"not a complete path"},
      {u"\\Apps\\Acme", u"", u"not a complete path"},
      {u"C:Apps", u"", u"not a complete path"},
      {u"C:", u"", u"not a complete path"},
      {u"1:\\Apps", u"", u"not a complete path"},
      {u"\\\\server\\share\\Acme", u"", u"network path"},
      {u"C:\\bad?name", u"", u"does not allow"},
      {u"C:\\Apps\\a*b", u"", u"does not allow"},
      {u"C:\\Apps\\x:y", u"", u"does not allow"},
      {u"C:\\Apps\\<x>", u"", u"does not allow"},
      {u"C:\\Apps\\a|b", u"", u"does not allow"},
      {u"C:\\Apps\\say \"hi\"", u"", u"does not allow"},
      {u"C:\\Apps\\tab\there", u"", u"does not allow"},
      {u"C:\\CON", u"", u"keeps for a device"},
      {u"C:\\Apps\\nul.txt\\x", u"", u"keeps for a device"},
      {u"C:\\Apps\\Com1", u"", u"keeps for a device"},
      {u"C:\\Apps\\LPT9.log", u"", u"keeps for a device"},
      {u"C:\\Apps\\aux .dat", u"", u"keeps for a device"},
      {u"C:\\Apps\\CONOUT$", u"", u"keeps for a device"},
      {u"C:\\Apps\\..\\Windows", u"", u"cannot hold \"..\""},
      {u"C:\\Apps\\.\\Acme", u"", u"cannot hold \".\""},
      {u"C:\\Apps.\\Acme", u"", u"ends with a dot or a blank"},
      {u"C:\\Apps \\Acme", u"", u"ends with a dot or a blank"},
      // The root of a drive and the Windows folder, unless the setup allows them.
      {u"C:\\", u"", u"root folder of a drive (C:\\)"},
      {u"d:/", u"", u"root folder of a drive (d:\\)"},
      {u"C:\\windows", u"", u"Windows folder (C:\\windows)"},
      {u"c:\\WINDOWS\\", u"", u"Windows folder"},
      {u"C:\\", u"C:\\", nullptr, true},
      {u"C:\\Windows", u"C:\\Windows", nullptr, true},
      {u"C:\\" + letters250, u"", u"too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.typed));
    const Result<text> check = checkFolderText(c.typed, rules(c.allowRoot));
    if (!c.problem) {
      ASSERT_TRUE(check.ok()) << toUtf8(check.error());
      EXPECT_EQ(*check, c.folder);
    } else {
      EXPECT_NE(check.error().find(c.problem), text::npos) << toUtf8(check.error());
    }
  }
}

// The deepest file and the deepest folder of the setup decide how long the folder may be:
// 259 characters for a file's path, 247 for a folder's.
TEST(InstallFolderText, TheDeepestFileAndFolderSetTheLongestFolder) {
  struct Case {
    PayloadDepth depth;
    size_t longest;  // the longest folder accepted
  } cases[] = {
      {{12, 0}, 246},    // a file of 12: 246 + 1 + 12 = 259; the folder itself stays within 247
      {{100, 0}, 158},   // 158 + 1 + 100 = 259
      {{40, 30}, 216},   // the sub folder of 30: 216 + 1 + 30 = 247
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longest);
    const text fits = u"C:\\" + text(c.longest - 3, u'a');
    EXPECT_TRUE(checkFolderText(fits, rules(false, c.depth)).ok());
    const Result<text> over = checkFolderText(fits + u"a", rules(false, c.depth));
    EXPECT_NE(over.error().find(u"at most " + toText((long long)c.longest) + u" characters"), text::npos)
        << toUtf8(over.error());
  }
}

TEST(InstallFolderMachine, TheDriveTheLevelsAndTheRightToWrite) {
  Deployment d("folder-machine");
  d.os.createDir(u"C:\\Locked");
  d.os.readOnlyPaths.push_back(u"C:\\Locked");
  struct Case {
    text folder;
    const char16_t* problem;  // nullptr: accepted
  } cases[] = {
      {u"Q:\\Walk Viewer", u"Drive Q: does not exist or is not ready."},
      {u"C:\\deploy\\setup.exe\\Acme", u"\"C:\\deploy\\setup.exe\" is a file"},
      {u"C:\\Locked\\Acme", u"The folder \"C:\\Locked\\Acme\" cannot be created: Access is denied."},
      {u"C:\\Locked", u"Setup cannot write to the folder \"C:\\Locked\": Access is denied."},
      {u"C:\\deploy", nullptr},
      {u"C:\\New\\Deeper\\Acme", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.folder));
    const Result<text> check = checkInstallFolder(d.os, c.folder, rules());
    if (c.problem) {
      EXPECT_NE(check.error().find(c.problem), text::npos) << toUtf8(check.error());
    } else {
      EXPECT_TRUE(check.ok()) << toUtf8(check.error());
    }
  }
  // Trying leaves nothing behind: no folder made for the trial, no file written for it.
  EXPECT_FALSE(d.os.dirExists(u"C:\\New"));
  EXPECT_EQ(d.os.listDir(u"C:\\deploy", u"~qh*").size(), 0u);
}

TEST(InstallFolderMachine, PayloadDepthComesFromTheEntriesTheFileLinesSelect) {
  Deployment d("folder-depth");
  d.ini({u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=1", u"", u"[Minimal]", u"File=readme.txt",
         u"[Docs]", u"File=*.pdf,Docs\\Deep Manuals", u"File=unused*.bin,A Much Longer Sub Folder Name"});
  d.archive({{u"readme.txt", "r"}, {u"a-rather-long-manual-name.pdf", "m"}, {u"other-much-longer-file-name.dat", "o"}});
  SetupConfig config;
  ReadOptions options;
  ASSERT_TRUE(readSetupIni(d.os, u"c:\\deploy\\setup.ini", options, config));
  const PayloadDepth depth = payloadDepth(d.os, u"c:\\deploy\\setup.qhs", config);
  // "Docs\Deep Manuals\a-rather-long-manual-name.pdf"; the .dat entry and the sub folder of a
  // line that selects nothing do not count.
  EXPECT_EQ(depth.file, text(u"Docs\\Deep Manuals\\a-rather-long-manual-name.pdf").size());
  EXPECT_EQ(depth.folder, text(u"Docs\\Deep Manuals").size());
  EXPECT_EQ(payloadDepth(d.os, u"c:\\deploy\\missing.qhs", config).file, PayloadDepth{}.file);
}

// A folder on a drive that is not there ends the run at once with the system's reason, however
// it got past the Location page (the drive went away meanwhile), and nothing stays.
TEST(InstallFolderMachine, TheRunOnAMissingDriveFailsAtOnce) {
  Deployment d("folder-missing-drive");
  d.ini({u"[Heron Installer v2.00]", u"ProgName=Editor", u"Version=1", u"File=a.txt"});
  d.archive({{u"a.txt", "a"}});
  InstallerWizard w(d.os, d.ui);
  w.FormActivate({});
  for (const text& folder : {text(u"Q:\\Walk Test"), text(u"Q:\\Walk\\Deeper\\Test")}) {
    SCOPED_TRACE(toUtf8(folder));
    w.DirectoryEdit1 = folder;
    InstallPageState page;
    const InstallRequest request = w.installRequest();
    InstallRun run(d.os, w.textHandler(), request, page);
    const InstallOutcome outcome = run.run();
    EXPECT_TRUE(outcome.failed);
    EXPECT_NE(outcome.failureMessage.find(u"The system cannot find the path specified."), text::npos)
        << toUtf8(outcome.failureMessage);
    EXPECT_TRUE(outcome.notUndone.empty());
    EXPECT_TRUE(d.os.registry.keys().empty());
  }
}

}  // namespace
}  // namespace qh::installer
