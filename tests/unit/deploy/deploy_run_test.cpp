/*
 * Tests DeployRun, which turns a saved project into setup files in a deployment folder using a
 * sandboxed Os, a recording sink and a fake packer. A Deployment builds one sandboxed machine
 * holding a builder folder, source files, artwork and a project request. Each test changes the
 * request or the machine, calls run() once, and checks the DeployOutcome, the files left in the
 * folder, what the packer received, the sink's reports and the shell requests. In
 * installation-files mode the folder is the result. In single-file mode the parts are archived,
 * joined after the module into <project>.exe and then removed.
 */
#include "builder/deploy/deploy_run.h"

#include <gtest/gtest.h>

#include <functional>

#include "archive/zip_reader.h"
#include "support/module_fixture.h"
#include "support/sandbox_os.h"
#include "shared/text_file.h"
#include "support/test_paths.h"

namespace qh::builder::deploy {
namespace {

// Records what the run reports.
struct RecordingSink : DeploySink {
  // Every status text in order, which lets tests compare whole sequences or the last few entries.
  std::vector<text> statuses;
  // Every progress value in order; the tests check that it starts at 0, never falls and ends at
  // 40.
  std::vector<int> percents;
  // Keeps only the last visibility, so after a run it shows whether the bar was hidden at the end.
  bool visible = false;
  int pumps = 0;
  void status(const text& s) override { statuses.push_back(s); }
  void progress(int p) override { percents.push_back(p); }
  void progressVisible(bool v) override { visible = v; }
  // Counts pumps so a test can require at least one per status.
  void processMessages() override { ++pumps; }
};

// Packs by writing the names it was given, joins for real; either step can be made to fail.
struct FakePacker : Packer {
  explicit FakePacker(Os& os) : os(os) {}
  Os& os;
  std::vector<text> archivedFiles;
  // Set when the archive path already existed as archive() was entered; the single-file test uses
  // it to show that a stale archive was deleted first.
  bool archiveExistedBefore = false;
  bool failArchive = false;
  bool shortJoin = false;
  Result<> archive(const text& archive, const std::vector<text>& files) override {
    archiveExistedBefore = os.fileExists(archive);
    archivedFiles = files;
    // The error text is passed through, so the failure case looks for "exit code 2" in the
    // outcome's error.
    if (failArchive) return Error{u"7zr.exe ended with exit code 2."};
    std::string bytes = "7z";
    // The fake archive is "7z" followed by each file name and ";". For example, the last name
    // gives a package ending in "setup.qhs;".
    for (const text& f : files) bytes += toUtf8(f) + ";";
    if (!os.writeFile(archive, bytes)) return Error{};
    return {};
  }
  Result<> join(const std::vector<text>& parts, const text& result) override {
    std::string all;
    for (const text& part : parts) {
      const Result<std::string> bytes = os.readFile(part);
      if (!bytes) return Error{};
      all += *bytes;
    }
    // Drops the last byte so the joined file is one byte short, which the run must detect as an
    // incomplete join.
    if (shortJoin) all.pop_back();
    if (!os.writeFile(result, all)) return Error{};
    return {};
  }
};

// A machine with a builder folder, a project's files and a saved project.
struct Deployment {
  qh::test::ScratchDir scratch{"deploy"};
  qh::test::SandboxOs os{scratch.path()};
  TextHandler th{os};
  RecordingSink sink;
  FakePacker packer{os};
  DeployRequest req;
  // The default deployment subfolder below the project's folder c:\work, with a trailing backslash
  // so that file names can be appended.
  const text dep = u"c:\\work\\_deployment\\";

  Deployment() {
    put(u"c:\\builder\\setup.exe", "MZ setup");
    put(u"c:\\builder\\quillheron.sfx", qh::test::moduleFixture());
    // A config that holds only the begin and end markers; in single-file mode its
    // ";!@Install@!UTF-8!" line shows where the module ends inside the package.
    put(u"c:\\builder\\config.txt", ";!@Install@!UTF-8!\r\n;!@InstallEnd@!\r\n");
    put(u"c:\\src\\app.exe", "MZ app");
    put(u"c:\\src\\docs\\readme.txt", "read me");
    put(u"c:\\art\\picture.jpeg", "jpeg");
    put(u"c:\\art\\app.ico", qh::test::iconFixture());
    put(u"c:\\art\\licence.txt", "licence");
    req.projectPath = u"c:\\work\\demo.qhp";
    req.builderFolder = u"c:\\builder\\";
    Project& p = req.project;
    p.company = u"Acme";
    p.progName = u"Demo";
    p.version = u"1.0";
    p.logo = u"c:\\art\\picture.jpeg";
    p.icon = u"c:\\art\\app.ico";
    p.agreement = u"c:\\art\\licence.txt";
    p.groups = {u"Minimal", u"Extras"};
    p.files = {u"Minimal: c:\\src\\app.exe (desktop)", u"Extras: c:\\src\\docs\\readme.txt,docs (copy)"};
    // The value " 5" with its type in parentheses; the ini test below shows how it is rewritten as
    // key, type, name, value.
    p.registry = {u"HKEY_CURRENT_USER\\Software\\Acme\\Runs= 5 (integer)"};
    p.associations = {u".dem > app.exe"};
    os.createDir(u"c:\\work");
  }

  void put(const text& path, const std::string& bytes) { qh::test::writeBytes(os.nativePath(path), bytes); }
  std::string bytesOf(const text& path) {
    const Result<std::string> b = os.readFile(path);
    return b ? *b : std::string();
  }
  std::vector<text> filesIn(const text& folder) {
    std::vector<text> names;
    for (const DirEntry& e : os.listDir(folder, u"*")) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // A new DeployRun for each call, sharing the Deployment's Os, sink and packer, so the packer's
  // records show only the latest run.
  DeployOutcome run() { return DeployRun(os, th, req, sink, packer).run(); }
};

// Combines gtest's fixture with a Deployment so that the tests can reach its members directly.
class DeployRunTest : public ::testing::Test, public Deployment {};

TEST_F(DeployRunTest, InstallationFilesModeLeavesTheDeploymentFolder) {
  req.mode = Mode::InstallationFiles;
  const DeployOutcome out = run();
  ASSERT_EQ(out.result, DeployOutcome::Result::Deployed) << toUtf8(out.error);
  EXPECT_EQ(out.resultPath, dep);
  EXPECT_FALSE(out.folderOpened);

  // A ".jpeg" logo keeps the last three characters of its name.
  EXPECT_EQ(filesIn(dep), (std::vector<text>{u"agreement.txt", u"logo.peg", u"setup.exe", u"setup.ico", u"setup.ini",
                                            u"setup.qhs"}));
  EXPECT_EQ(bytesOf(dep + u"setup.exe"), "MZ setup");
  EXPECT_EQ(bytesOf(dep + u"logo.peg"), "jpeg");
  const Result<std::vector<text>> iniRead = readTextFile(os, dep + u"setup.ini");
  ASSERT_TRUE(iniRead) << toUtf8(iniRead.error());
  const std::vector<text>& ini = *iniRead;
  // Each group gets its own section. The desktop entry "c:\src\app.exe (desktop)" becomes
  // App=app.exe, and the copy entry "readme.txt,docs (copy)" keeps its ",docs" part as
  // File=readme.txt,docs. The association ".dem > app.exe" becomes Associate=.dem|app.exe in the
  // last group's section.
  EXPECT_EQ(ini, (std::vector<text>{u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Demo", u"Version=1.0", u"",
                                    u"[Registry]", u"Key=HKEY_CURRENT_USER\\Software\\Acme,integer,Runs,5", u"",
                                    u"[Minimal]", u"App=app.exe", u"", u"[Extras]", u"File=readme.txt,docs",
                                    u"Associate=.dem|app.exe"}));

  zip::Reader payload;
  ASSERT_TRUE(payload.open(os.nativePath(dep + u"setup.qhs")));
  ASSERT_EQ(payload.count(), 2u);
  EXPECT_EQ(payload.entry(0).name, u"app.exe");
  EXPECT_EQ(payload.entry(1).name, u"readme.txt");
  // Seven bytes, the length of "read me", show that the archive holds the file's content and not
  // its path.
  EXPECT_EQ(payload.entry(1).size, 7u);

  EXPECT_EQ(sink.statuses, (std::vector<text>{u"Starting...", u"Compressing files (1/2)...",
                                              u"Compressing files (2/2)...", u"Creating INI file...", u"Copy Logo...",
                                              u"Copy Icon...", u"Copy Agreement...", u"Copy Setup Application...",
                                              u"Complete."}));
  EXPECT_EQ(sink.percents.front(), 0);
  EXPECT_TRUE(std::is_sorted(sink.percents.begin(), sink.percents.end()));
  // This mode stops at 40, because the packing and joining steps of single-file mode never run.
  EXPECT_EQ(sink.percents.back(), 40);
  EXPECT_FALSE(sink.visible);
  EXPECT_GE(sink.pumps, int(sink.statuses.size()));  // the window repaints after every status
}

TEST_F(DeployRunTest, SingleSfxModePacksJoinsAndCleansUp) {
  // Files from an earlier run: a leftover archive, a logo under a different name, and this
  // product's older setup.ini, which allows the run to replace them.
  put(dep + u"demo.7za", "left by an interrupted run");
  put(dep + u"logo.png", "from an earlier run");
  put(dep + u"setup.ini", "[Heron Installer v2.00]\r\nCompany=Acme\r\nProgName=Demo\r\nVersion=0.9\r\n");
  const DeployOutcome out = run();
  ASSERT_EQ(out.result, DeployOutcome::Result::Deployed) << toUtf8(out.error);
  EXPECT_EQ(out.resultPath, dep + u"demo.exe");

  EXPECT_FALSE(packer.archiveExistedBefore);  // a stale archive never ends up in the package
  // The order in which the parts are handed to the archiver: ini, logo, icon, agreement,
  // setup.exe, payload. An asset is listed only when the project sets it.
  EXPECT_EQ(packer.archivedFiles, (std::vector<text>{dep + u"setup.ini", dep + u"logo.peg", dep + u"setup.ico",
                                                     dep + u"agreement.txt", dep + u"setup.exe", dep + u"setup.qhs"}));
  const std::string package = bytesOf(dep + u"demo.exe");
  // The module in front carries the product's icon and version, and the block follows it.
  const size_t block = package.find(";!@Install@!UTF-8!");
  ASSERT_NE(block, std::string::npos);
  // Only the bytes before the config block are parsed, which is the module as it was changed for
  // this product.
  const Result<std::vector<Resource>> resources = readResources(std::vector<uint8_t>(package.begin(), package.begin() + block));
  ASSERT_TRUE(resources.ok()) << toUtf8(resources.error());
  std::vector<uint16_t> types;
  for (const Resource& r : *resources) types.push_back(r.type.id);
  EXPECT_EQ(types, (std::vector<uint16_t>{kRtIcon, kRtGroupIcon, kRtVersion, kRtManifest}));
  // The icon fixture yields one 16 by 16 image, which is reported back in the outcome.
  EXPECT_EQ(out.identity.iconSizes, (std::vector<std::pair<int, int>>{{16, 16}}));
  EXPECT_EQ(package.substr(package.size() - 10), "setup.qhs;");
  // The agreement and a logo whose name the clean-up does not list stay beside the package.
  EXPECT_EQ(filesIn(dep), (std::vector<text>{u"agreement.txt", u"demo.exe", u"logo.peg"}));
  const std::vector<text> tail(sink.statuses.end() - 4, sink.statuses.end());
  EXPECT_EQ(tail, (std::vector<text>{u"Preparing SFX...", u"Creating EXE...", u"Removing temporary files...",
                                     u"Complete."}));
}

TEST_F(DeployRunTest, ProjectWithoutAssetsPacksTheThreeSetupFiles) {
  req.project.logo.clear();
  req.project.icon.clear();
  req.project.agreement.clear();
  ASSERT_EQ(run().result, DeployOutcome::Result::Deployed);
  EXPECT_EQ(packer.archivedFiles,
            (std::vector<text>{dep + u"setup.ini", dep + u"setup.exe", dep + u"setup.qhs"}));
  // With no assets, nothing stays beside the package, and the three setup files the packer
  // received are removed.
  EXPECT_EQ(filesIn(dep), std::vector<text>{u"demo.exe"});
}

TEST_F(DeployRunTest, EdgesOfTheFolderAndTheList) {
  req.mode = Mode::InstallationFiles;
  // An empty subfolder makes the project's folder the deployment folder, as deploymentFolder
  // shows.
  req.deploySubFolder.clear();  // the project folder itself
  put(u"c:\\src\\other\\readme.txt", "second");
  req.project.files.push_back(u"Extras: c:\\src\\other\\readme.txt (copy)");
  // The group Gone is not in the project's groups. Its file is still packed as entry 3, but it
  // adds no second App= line to the ini.
  req.project.files.push_back(u"Gone: c:\\src\\app.exe (copy)");  // its group was deleted
  const DeployOutcome out = run();
  ASSERT_EQ(out.result, DeployOutcome::Result::Deployed) << toUtf8(out.error);
  EXPECT_EQ(out.deploymentFolder, u"c:\\work\\");
  zip::Reader payload;
  ASSERT_TRUE(payload.open(os.nativePath(u"c:\\work\\setup.qhs")));
  ASSERT_EQ(payload.count(), 4u);  // two entries named readme.txt, and the one without a group
  EXPECT_EQ(payload.entry(2).name, u"readme.txt");
  EXPECT_EQ(payload.entry(3).name, u"app.exe");
  const Result<std::vector<text>> iniRead = readTextFile(os, u"c:\\work\\setup.ini");
  ASSERT_TRUE(iniRead) << toUtf8(iniRead.error());
  const std::vector<text>& ini = *iniRead;
  EXPECT_EQ(std::count(ini.begin(), ini.end(), u"App=app.exe"), 1);
}

TEST_F(DeployRunTest, RunBeforeRunAfterAndTheOpenedFolder) {
  req.mode = Mode::InstallationFiles;
  req.runBefore = u"c:\\tools\\sign.exe";
  req.runBeforeParam = u"/all";
  req.runAfter = u"c:\\tools\\upload.exe";
  req.openDepFolder = true;
  const DeployOutcome out = run();
  ASSERT_EQ(out.result, DeployOutcome::Result::Deployed);
  EXPECT_TRUE(out.folderOpened);
  // In order: the Run Before program, the Run After program and Explorer on the deployment folder.
  // The first is started without waiting.
  ASSERT_EQ(os.shellRequests.size(), 3u);
  EXPECT_EQ(os.shellRequests[0].file, u"c:\\tools\\sign.exe");
  EXPECT_EQ(os.shellRequests[0].parameters, u"/all");
  EXPECT_FALSE(os.shellRequests[0].wait);
  EXPECT_EQ(os.shellRequests[1].file, u"c:\\tools\\upload.exe");
  EXPECT_EQ(os.shellRequests[2].file, th.GetWinFolder(u"windows") + u"explorer.exe");
  EXPECT_EQ(os.shellRequests[2].parameters, dep);
}

// Every failure stops the run with an error naming the file, and leaves no package behind.
TEST_F(DeployRunTest, FailuresAreReportedAndLeaveNoPackage) {
  // A case holds the change to make on a fresh machine, the result it should produce, and a text
  // that must appear in the error.
  struct Case {
    const char* name;
    std::function<void(Deployment&)> arrange;
    DeployOutcome::Result result;
    text errorNames;  // a text the error must hold
  } cases[] = {
      {"listed file missing", [](Deployment& t) { t.os.deleteFile(u"c:\\src\\app.exe"); },
       DeployOutcome::Result::FilesMissing, u"One or more files selected are not found!"},
      {"path cut at a comma", [](Deployment& t) { t.req.project.files = {u"Minimal: c:\\src\\a,b.exe (copy)"}; },
       DeployOutcome::Result::FilesMissing, u"One or more files selected are not found!"},
      {"setup.exe missing", [](Deployment& t) { t.os.deleteFile(u"c:\\builder\\setup.exe"); },
       DeployOutcome::Result::Failed, u"c:\\builder\\setup.exe"},
      {"module missing", [](Deployment& t) { t.os.deleteFile(u"c:\\builder\\quillheron.sfx"); },
       DeployOutcome::Result::Failed, u"c:\\builder\\quillheron.sfx"},
      {"config missing", [](Deployment& t) { t.os.deleteFile(u"c:\\builder\\config.txt"); },
       DeployOutcome::Result::Failed, u"c:\\builder\\config.txt"},
      {"logo missing", [](Deployment& t) { t.os.deleteFile(u"c:\\art\\picture.jpeg"); },
       DeployOutcome::Result::Failed, u"c:\\art\\picture.jpeg"},
      {"archiver fails", [](Deployment& t) { t.packer.failArchive = true; }, DeployOutcome::Result::Failed,
       u"exit code 2"},
      {"join incomplete", [](Deployment& t) { t.packer.shortJoin = true; }, DeployOutcome::Result::Failed,
       u"demo.exe"},
      {"folder cannot be created", [](Deployment& t) { t.os.readOnlyPaths.push_back(u"c:\\work\\_deployment"); },
       DeployOutcome::Result::Failed, u"_deployment"},
      // The file goes away after the check (the "Run Before:" program moves it).
      {"a group setup.ini cannot keep", [](Deployment& t) { t.req.project.groups.push_back(u"registry"); },
       DeployOutcome::Result::Failed, u"\"registry\""},
      {"setup.exe cannot be signed",
       [](Deployment& t) {
         // The signing hook's error text is passed into the outcome unchanged, with the path of
         // the setup.exe in the deployment folder.
         t.req.sign = [](const text& file) -> Result<> { return Error{u"osslsigncode could not sign " + file}; };
       },
       DeployOutcome::Result::Failed, u"osslsigncode could not sign c:\\work\\_deployment\\setup.exe"},
      {"setup.exe of installation files cannot be signed",
       [](Deployment& t) {
         t.req.mode = Mode::InstallationFiles;
         t.req.sign = [](const text&) -> Result<> { return Error{}; };
       },
       DeployOutcome::Result::Failed, u"setup.exe"},
      {"the package cannot be signed",
       [](Deployment& t) {
         t.req.sign = [](const text& file) -> Result<> {
           // Fails only for the joined package, so signing of setup.exe succeeds and the failure
           // comes at the last step of single-file mode.
           if (file.find(u"demo.exe") != text::npos) return Error{};
           return {};
         };
       },
       DeployOutcome::Result::Failed, u"demo.exe"},
      {"file unreadable while packing",
       [](Deployment& t) {
         t.req.runBefore = u"c:\\tools\\prepare.exe";
         // The shell hook runs as the Run Before program. It deletes readme.txt after the file
         // check, so the failure happens while packing.
         t.os.onShellExecute = [&t](const ShellRequest&) -> Result<uint32_t> {
           t.os.deleteFile(u"c:\\src\\docs\\readme.txt");
           return 0u;
         };
       },
       DeployOutcome::Result::Failed, u"readme.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate Deployment per case, because several cases delete builder files or change the
    // packer.
    Deployment local;  // each case on a fresh machine
    c.arrange(local);
    const DeployOutcome out = local.run();
    EXPECT_EQ(out.result, c.result);
    EXPECT_NE(out.error.find(c.errorNames), text::npos) << toUtf8(out.error);
    // Neither the package nor any of its parts stays, in either mode.
    if (local.os.dirExists(local.dep)) {
      // When the folder exists after a failure, it must be empty, so no parts or partial package
      // stay in it.
      EXPECT_EQ(local.filesIn(local.dep), std::vector<text>{});
    }
    EXPECT_NE(local.sink.statuses.empty() ? text() : local.sink.statuses.back(), u"Complete.");
    // A missing listed file is found before the deployment folder is created.
    if (c.result == DeployOutcome::Result::FilesMissing) { EXPECT_FALSE(local.os.dirExists(local.dep)); }
  }
}

// The run deletes and replaces only what an earlier run of the same project left; a folder that
// holds another setup's files stops it before anything there is touched.
TEST(DeployRunFolder, OnlyThisProjectsEarlierFilesAreReplaced) {
  // A setup.ini from another product; the refused cases show that the error quotes its name and
  // company.
  const std::string otherIni = "[Heron Installer v2.00]\r\nCompany=Other Co\r\nProgName=Other Tool\r\n";
  struct Case {
    const char* name;
    Mode mode;
    std::vector<std::pair<text, std::string>> present;
    bool refused;
    text errorHolds;
  } cases[] = {
      {"another product's installation files", Mode::InstallationFiles,
       {{u"setup.exe", "MZ other"}, {u"setup.ini", otherIni}, {u"setup.qhs", "PK other"}, {u"setup.ico", "other ico"},
        {u"logo.png", "other logo"}},
       true, u"\"Other Tool\" by Other Co"},
      {"another product's files, single-file mode", Mode::SingleSfx,
       {{u"setup.ini", otherIni}, {u"agreement.txt", "their licence"}}, true, u"agreement.txt"},
      {"a setup.ini no builder wrote", Mode::InstallationFiles, {{u"setup.ini", "[notes]\r\n"}, {u"setup.exe", "MZ"}},
       true, u"not written for this project"},
      {"installer files without a setup.ini", Mode::SingleSfx, {{u"setup.exe", "MZ"}, {u"setup.qhs", "PK"}}, true,
       u"No setup.ini of this project"},
      {"this product's earlier version", Mode::InstallationFiles,
       {{u"setup.ini", "[Heron Installer v2.00]\r\nCompany=ACME\r\nProgName=demo\r\nVersion=0.9\r\n"},
        {u"setup.exe", "MZ old"}, {u"logo.png", "old logo"}},
       false, u""},
      {"this project's package and what stays beside it", Mode::SingleSfx,
       {{u"demo.exe", "MZ old package"}, {u"agreement.txt", "old licence"}, {u"logo.peg", "old"}}, false, u""},
      // The package was moved away after the last run: what that run left beside it remains.
      {"what a single-file run leaves, without its package", Mode::SingleSfx, {{u"agreement.txt", "old licence"}},
       false, u""},
      {"an agreement beside installer files of no setup.ini", Mode::SingleSfx,
       {{u"agreement.txt", "their licence"}, {u"setup.exe", "MZ"}}, true, u"No setup.ini of this project"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deployment t;
    t.req.mode = c.mode;
    std::vector<text> names;
    // Writes each file into the deployment folder and keeps its name, so a refusal can be checked
    // against an unchanged file list.
    for (const auto& [name, bytes] : c.present) {
      t.put(t.dep + name, bytes);
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    const DeployOutcome out = t.run();
    if (!c.refused) {
      EXPECT_EQ(out.result, DeployOutcome::Result::Deployed) << toUtf8(out.error);
      if (c.mode == Mode::SingleSfx) {
        EXPECT_NE(t.bytesOf(t.dep + u"demo.exe").find(";!@Install@!UTF-8!"), std::string::npos);
      } else {
        EXPECT_EQ(t.bytesOf(t.dep + u"setup.exe"), "MZ setup");
      }
      // In every accepted case the agreement is overwritten with this project's licence, even when
      // an older one was present.
      EXPECT_EQ(t.bytesOf(t.dep + u"agreement.txt"), "licence");
      continue;
    }
    EXPECT_EQ(out.result, DeployOutcome::Result::Failed);
    EXPECT_NE(out.error.find(c.errorHolds), text::npos) << toUtf8(out.error);
    for (const auto& [name, bytes] : c.present) {
      // A refusal names every file found in the folder and leaves each of them byte for byte as it
      // was.
      EXPECT_NE(out.error.find(name), text::npos) << toUtf8(name);
      EXPECT_EQ(t.bytesOf(t.dep + name), bytes) << toUtf8(name);
    }
    EXPECT_EQ(t.filesIn(t.dep), names);  // nothing added either
  }
}

}  // namespace
}  // namespace qh::builder::deploy
