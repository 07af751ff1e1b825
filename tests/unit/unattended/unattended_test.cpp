/*
 * Tests the installer's unattended paths end to end against a sandboxed deployment. parseSwitches
 * turns a command line into a Switches record. InstallerWizard::runUnattended then performs a
 * silent or passive install or removal from the setup.ini and payload archive that the Deployment
 * fixture holds. Every change and every ending goes to a LogSink, and closeLog writes the exit
 * code as that log's last line. Removal tests take the wizard arguments parsed from the
 * QuietUninstallString that the install wrote, so install and removal are checked as a pair. Tests
 * share only the constant ini and payload tables; each builds its own sandbox.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "installer/install_log.h"
#include "installer/installer_wizard.h"
#include "installer/setup_switches.h"
#include "installer/silent_ui.h"
#include "shared/text_fields.h"
#include "unit/installer/deployment_fixture.h"

namespace qh::installer {
namespace {

using test::Deployment;

// Drives parseSwitches through a table: each row is a raw command line and either the Switches
// fields it must yield or bad, meaning the parse must report an error text.
TEST(SetupSwitches, ReadsTheCommandLine) {
  struct Case {
    const char16_t* line;
    bool silent;
    std::optional<text> folder;
    TypeSwitch type;
    std::vector<text> groups;
    text logFile;
    std::vector<text> wizardArgs;
    bool bad;
  };
  // The rows show the parser's rules: switch names ignore case, /D= keeps the rest of its text
  // including doubled spaces, and a quoted value loses its quotes and the blank after them. A lone
  // /GROUPS= implies the Custom type, and a bare /LOG leaves logFile empty.
  const Case cases[] = {
      {u"", false, {}, TypeSwitch::Unset, {}, u"", {}, false},
      {u"/S /D=C:\\Program Files\\Acme  Tools", true, u"C:\\Program Files\\Acme  Tools", TypeSwitch::Unset, {}, u"", {}, false},
      {u"/s /D=\"C:\\My Apps\\X\" ", true, u"C:\\My Apps\\X", TypeSwitch::Unset, {}, u"", {}, false},
      {u"/S /LOG=C:\\a.log \"/D=C:\\Acme  Try\"", true, u"C:\\Acme  Try", TypeSwitch::Unset, {}, u"C:\\a.log", {}, false},
      {u"/TYPE=Custom /GROUPS=docs,Samples /LOG=\"C:\\log dir\\a.log\"", false, {}, TypeSwitch::Custom,
       {u"docs", u"Samples"}, u"C:\\log dir\\a.log", {}, false},
      {u"/GROUPS=Docs", false, {}, TypeSwitch::Custom, {u"Docs"}, u"", {}, false},
      {u"/type=MINIMAL", false, {}, TypeSwitch::Minimal, {}, u"", {}, false},
      // The uninstall arguments keep their folder; switches around them are taken.
      {u"/S /LOG /uninstall: 1,C:\\Program Files\\Acme  Notes", true, {}, TypeSwitch::Unset, {}, u"",
       {u"/uninstall: 1,C:\\Program Files\\Acme  Notes"}, false},
      {u"/uninstall: 0,C:\\Apps\\Acme /S /LOG=C:\\x.log ", true, {}, TypeSwitch::Unset, {}, u"C:\\x.log",
       {u"/uninstall: 0,C:\\Apps\\Acme"}, false},
      // Refused: unknown switches and values, /D= with nothing, groups with another type.
      {u"/X", false, {}, TypeSwitch::Unset, {}, u"", {}, true},
      {u"stray", false, {}, TypeSwitch::Unset, {}, u"", {}, true},
      {u"/TYPE=everything", false, {}, TypeSwitch::Unset, {}, u"", {}, true},
      {u"/S /D=", true, {}, TypeSwitch::Unset, {}, u"", {}, true},
      {u"/LOG=", false, {}, TypeSwitch::Unset, {}, u"", {}, true},
      {u"/TYPE=full /GROUPS=Docs", false, {}, TypeSwitch::Full, {u"Docs"}, u"", {}, true},
      {u"/GROUPS=,", false, {}, TypeSwitch::Unset, {}, u"", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.line));
    const Switches s = parseSwitches(c.line);
    // A refusal shows only as a non-empty error text; the streamed text prints that error when the
    // expectation fails.
    EXPECT_EQ(!s.error.empty(), c.bad) << toUtf8(s.error);
    // For refused lines no other field is compared, so the values listed in those rows are never
    // checked.
    if (c.bad) continue;
    EXPECT_EQ(s.silent, c.silent);
    EXPECT_EQ(s.folder, c.folder);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.groups, c.groups);
    EXPECT_EQ(s.logFile, c.logFile);
    // The /uninstall: argument travels as one element, folder and all, so the removal receives it
    // unsplit even when its path holds spaces.
    EXPECT_EQ(s.wizardArgs, c.wizardArgs);
  }
  // A refusal is still logged where the command line asks.
  const Switches refused = parseSwitches(u"/S /TYPE=all /X /LOG=C:\\setup.log");
  // The message names the bad /TYPE= value rather than the later /X. The /LOG= written after both
  // is still read, so the refusal can be logged to that file.
  EXPECT_EQ(refused.error, u"/TYPE= takes full, minimal or custom, not \"all\".");
  EXPECT_EQ(refused.logFile, u"C:\\setup.log");
  // "/?" sets help even next to /S.
  EXPECT_TRUE(parseSwitches(u"/S /?").help);
  // A /LOG with no value still sets the log flag.
  EXPECT_TRUE(parseSwitches(u"/LOG").log);
}

// /PASSIVE is /S with a progress window: silent in everything else, also behind the folder of
// an uninstall line; /D= takes the rest of the line, so a /PASSIVE behind it is part of it.
TEST(SetupSwitches, PassiveIsSilentWithAProgressWindow) {
  // Each row gives the line, whether it counts as passive, the folder /D= must yield, and the
  // arguments handed on to the wizard.
  struct Case {
    const char16_t* line;
    bool passive;
    std::optional<text> folder;
    std::vector<text> wizardArgs;
  };
  const Case cases[] = {
      {u"/PASSIVE", true, {}, {}},
      {u"/passive /LOG=C:\\a.log /D=C:\\Apps\\X", true, u"C:\\Apps\\X", {}},
      {u"/S", false, {}, {}},
      {u"/uninstall: 1,C:\\Apps\\Acme  Notes /PASSIVE", true, {}, {u"/uninstall: 1,C:\\Apps\\Acme  Notes"}},
      {u"/D=C:\\Apps\\X /PASSIVE", false, u"C:\\Apps\\X /PASSIVE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.line));
    const Switches s = parseSwitches(c.line);
    EXPECT_TRUE(s.error.empty()) << toUtf8(s.error);
    EXPECT_EQ(s.passive, c.passive);
    // Silent is expected when the run is passive or the line starts with "/S". For "/D=C:\\Apps\\X
    // /PASSIVE" neither holds, because /PASSIVE was taken into the folder.
    EXPECT_EQ(s.silent, c.passive || text(c.line).find(u"/S") == 0);
    EXPECT_EQ(s.folder, c.folder);
    EXPECT_EQ(s.wizardArgs, c.wizardArgs);
  }
  // A value after /PASSIVE makes it a different switch, refused as unknown with its full text.
  EXPECT_EQ(parseSwitches(u"/PASSIVE=1").error, u"Unknown switch: /PASSIVE=1");
  EXPECT_NE(switchesHelpText().find(u"/PASSIVE"), text::npos);
}

// The log as the runs write it, kept in memory.
struct MemoryLog : LogSink {
  // One entry per write call, in call order, so tests can check both that an entry is present and
  // which entry came last.
  std::vector<text> lines;
  // Each entry is the caption and the detail joined by ": ", the shape the tests search for, such
  // as "File: " followed by a path.
  void write(text_view what, const text& detail) override { lines.push_back(text(what) + u": " + detail); }
  bool has(const text& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // rfind with position 0 only tests a match at the start, so a prefix matches the beginning of an
  // entry and never its middle.
  bool hasPrefix(const text& prefix) const {
    for (const text& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

// Checks the exact bytes FileLog writes: stamp, two spaces, caption, ": ", the detail in UTF-8,
// and CR LF after each entry.
TEST(InstallLog, WritesTimedUtf8LinesOneEntryPerLine) {
  qh::test::ScratchDir scratch("install-log");
  const auto path = scratch.path() / "setup.log";
  {
    // The stamp function returns a fixed "T" so the expected bytes do not depend on the clock. The
    // enclosing block ends the log before the file is read back.
    FileLog log([] { return std::string("T"); });
    ASSERT_TRUE(log.open(path));
    // The ü must come out as the two UTF-8 bytes C3 BC.
    log.write(u"File", u"C:\\Programme\\Bücher\\a.txt");
    // The CR LF inside the detail comes out as a single space, so an entry never spans two lines.
    log.write(u"Error", u"Access is denied.\r\nC:\\x");
  }
  // The literal is split after \xBC because a hex escape would otherwise take the following "c" as
  // one more hex digit.
  EXPECT_EQ(qh::test::readBytes(path), "T  File: C:\\Programme\\B\xC3\xBC" "cher\\a.txt\r\nT  Error: Access is denied. C:\\x\r\n");
  FileLog nowhere;
  // Opening in a folder that does not exist returns false.
  EXPECT_FALSE(nowhere.open(scratch.path() / "missing" / "x.log"));
  nowhere.write(u"File", u"dropped");  // no file: nothing happens
}

TEST(InstallLog, StampsAndFileNamesHoldTheLocalTimeInFixedWidthFields) {
  // The current local year is computed independently, so the stamp and the file name can be
  // checked against it.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // localtime_s on Windows and localtime_r on POSIX take their arguments in opposite order; both
  // fill local without a shared static buffer.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts years from 1900.
  const std::string year = std::to_string(local.tm_year + 1900);

  const std::string stamp = localTimeStamp();
  // Fixed width: YYYY-MM-DD HH:MM:SS.mmm, milliseconds included, 23 characters.
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})"))) << stamp;
  EXPECT_EQ(stamp.substr(0, 4), year);

  // With or without a trailing backslash, the folder must yield exactly one separator before the
  // file name.
  for (const text& folder : {text(u"C:\\Temp"), text(u"C:\\Temp\\")}) {
    const std::string path = qh::toUtf8(defaultLogPath(folder));
    EXPECT_TRUE(std::regex_match(path, std::regex(R"(C:\\Temp\\setup-\d{8}-\d{6}\.log)"))) << path;
    // In "C:\\Temp\\setup-" the year starts at index 14: "C:" is 2, the backslash 1, "Temp" 4, the
    // backslash 1 and "setup-" 6, so 2+1+4+1+6 = 14.
    EXPECT_EQ(path.substr(14, 4), year);
  }
}

// The key the install writes its uninstall entry under; its last part matches ProgName and Version
// in kIni.
const text kEntry = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Editor v2.1";
// The all-users Start menu Programs folder, as the sandbox spells it: in lower case and with a
// trailing separator.
const text kPrograms = u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\";

// A setup.ini with a header, one registry value and three groups: Minimal (editor.exe, core.dll),
// Docs (manual.txt into a docs subfolder) and Samples (sample.dat and the .acme association).
// Element 6 is the Key line that the exit-code test replaces.
const std::vector<text> kIni = {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Editor", u"Version=2.1", u"",
                                u"[Registry]", u"Key=HKEY_CURRENT_USER\\Software\\Acme,string,Colour,blue", u"",
                                u"[Minimal]", u"App=editor.exe", u"File=core.dll", u"", u"[Docs]",
                                u"File=manual.txt,docs", u"", u"[Samples]", u"File=sample.dat",
                                u"Associate=.acme|editor.exe"};
// Bytes that do not compress, so that they stand as they are in the archive.
std::string noise(size_t n) {
  // Each byte is the top eight bits of a 32-bit state advanced by a multiply-and-add that wraps
  // modulo 2^32. The fixed seed gives the same bytes on every run.
  std::string bytes(n, 0);
  uint32_t x = 12345;
  for (char& c : bytes) c = char((x = x * 1103515245u + 12345u) >> 24);
  return bytes;
}
// 3000 bytes, so a 16-byte slice from its middle can be found again inside the archive.
const std::string kEditor = noise(3000);
// The archive contents by file name, at 3000, 4, 6 and 6 bytes; these sizes feed the EstimatedSize
// check.
const std::vector<std::pair<text, std::string>> kPayload = {
    {u"editor.exe", kEditor}, {u"core.dll", "core"}, {u"manual.txt", "manual"}, {u"sample.dat", "sample"}};

// Choices with only the target folder set; type and groups keep their defaults.
InstallerWizard::Choices into(const text& folder) {
  InstallerWizard::Choices choices;
  choices.folder = folder;
  return choices;
}

// A deployment sandbox plus a silent UI that answers every message box itself and writes each
// answer into log.
struct Silent {
  // ui receives log's address. Members are built in declaration order, so log must stay declared
  // before ui for it to exist when ui is built.
  explicit Silent(const std::string& name) : d(name), ui(&log) {}
  // Each call builds a fresh wizard, so only the files and registry in d carry over between runs.
  int run(const std::vector<text>& args, InstallerWizard::Choices choices = {}) {
    InstallerWizard w(d.os, ui);
    w.log = &log;
    // choices supply the folder, type and groups that the pages would otherwise ask for.
    w.choices = std::move(choices);
    return w.runUnattended(args);
  }
  Deployment d;
  MemoryLog log;
  SilentUi ui;
};

TEST(SilentRun, InstallsTheChosenGroupsLogsEveryChangeAndRemovesItAllAgain) {
  // One Custom install into a folder with a doubled space, then a removal driven by the entry's
  // own QuietUninstallString.
  Silent s("silent-install");
  s.d.ini(kIni);
  s.d.archive(kPayload);
  // setup.ico sits beside the archive; DisplayIcon below must then point at a setup.ico inside the
  // target folder.
  s.d.put(u"c:\\deploy\\setup.ico", "icon");
  const text folder = u"C:\\Program Files\\Acme  Editor";
  // The group is asked for as "DOCS" yet matches [Docs], and the log names it "Group: Docs" as the
  // ini spells it.
  EXPECT_EQ(s.run({}, {folder, InstallType::Custom, {u"DOCS"}}), kExitDone);

  // The required group and Docs; Samples was not named.
  EXPECT_EQ(s.d.get(folder + u"\\editor.exe"), kEditor);
  // manual.txt lands in the docs subfolder named after the comma of its File= line.
  EXPECT_EQ(s.d.get(folder + u"\\docs\\manual.txt"), "manual");
  EXPECT_FALSE(s.d.exists(folder + u"\\sample.dat"));
  EXPECT_EQ(s.d.regText(RegRoot::CurrentUser, u"Software\\Acme", u"Colour"), u"blue");
  EXPECT_TRUE(s.d.exists(kPrograms + u"Editor\\Editor.lnk"));
  for (const text& file : {folder + u"\\editor.exe", folder + u"\\core.dll", folder + u"\\docs\\manual.txt"})
    EXPECT_TRUE(s.log.has(u"File: " + file)) << toUtf8(file);
  // A registry value is logged as root name, key and value name joined by backslashes.
  EXPECT_TRUE(s.log.has(u"Registry value: HKEY_CURRENT_USER\\Software\\Acme\\Colour"));
  EXPECT_TRUE(s.log.has(u"Link: " + kPrograms + u"Editor\\Editor.lnk"));
  EXPECT_TRUE(s.log.hasPrefix(u"Association: .acme opens with "));
  EXPECT_TRUE(s.log.has(u"Group: Docs"));
  EXPECT_FALSE(s.log.has(u"Group: Samples"));

  // The complete uninstall entry.
  const std::vector<std::pair<text, text>> values = {
      {u"DisplayName", u"Editor"},
      {u"DisplayVersion", u"2.1"},
      {u"Publisher", u"Acme"},
      {u"DisplayIcon", folder + u"\\setup.ico"},
      {u"InstallLocation", folder},
      {u"UninstallString", u"c:\\windows\\\\$qhUninstallV2$\\setup.exe /uninstall: 1," + folder},
      {u"QuietUninstallString", u"c:\\windows\\\\$qhUninstallV2$\\setup.exe /S /uninstall: 1," + folder}};
  // Each string value of the entry is compared in turn, and the value name is printed on a
  // mismatch.
  for (const auto& [name, value] : values) EXPECT_EQ(s.d.regText(RegRoot::LocalMachine, kEntry, name), value) << toUtf8(name);
  // Reads a DWORD value, or nullopt when the entry lacks it, so a missing value and a wrong number
  // fail differently.
  auto dword = [&](const text& name) {
    const RegValue* v = s.d.reg(RegRoot::LocalMachine, kEntry, name);
    return v ? std::optional<uint32_t>(v->dword) : std::nullopt;
  };
  // sample.dat is not counted because Samples was not installed; 3010 bytes are about 2.94 KB,
  // which rounds up to 3.
  EXPECT_EQ(dword(u"EstimatedSize"), 3u);  // 3000 + 4 + 6 bytes, in whole KB rounded up
  EXPECT_EQ(dword(u"NoModify"), 1u);
  EXPECT_EQ(dword(u"NoRepair"), 1u);

  // The quiet uninstall string's arguments remove everything, entry and all.
  const text quiet = s.d.regText(RegRoot::LocalMachine, kEntry, u"QuietUninstallString");
  // Parsing starts at "/S" so the uninstaller's own path is left out; wizardArgs then holds
  // "/uninstall: 1," followed by the folder.
  const Switches removal = parseSwitches(quiet.substr(quiet.find(u"/S")));
  ASSERT_TRUE(removal.error.empty() && removal.silent);
  // Cleared so the checks below see only the removal's lines.
  s.log.lines.clear();
  // A new wizard with no choices, so the removal takes everything from its arguments.
  InstallerWizard w(s.d.os, s.ui);
  w.log = &s.log;
  EXPECT_EQ(w.runUnattended(removal.wizardArgs), kExitDone);
  EXPECT_FALSE(s.d.exists(folder + u"\\editor.exe"));
  // The folder itself goes, not only its files.
  EXPECT_FALSE(s.d.os.dirExists(folder));
  EXPECT_FALSE(s.d.os.registry.value(RegRoot::LocalMachine, kEntry, u"DisplayName"));
  EXPECT_FALSE(s.d.os.registry.value(RegRoot::LocalMachine, kEntry, u"NoModify"));
  EXPECT_FALSE(s.d.os.dirExists(kPrograms + u"Editor"));
  EXPECT_TRUE(s.log.has(u"File removed: " + folder + u"\\core.dll"));
  EXPECT_TRUE(s.log.has(u"Uninstall entry removed: HKEY_LOCAL_MACHINE\\" + kEntry));
}

// Every end of a silent run has its exit code, and the reason is in the log.
TEST(SilentRun, EndsWithTheExitCodeOfWhatHappened) {
  // Each row sets up a deployment from nothing and names the exit code and the start of one log
  // line the run must produce.
  struct Case {
    const char* name;
    std::vector<text> ini;   // empty: none
    bool payload, damaged;
    InstallerWizard::Choices choices;
    int code;
    text logged;             // the start of a log line
  };
  // A copy of kIni whose registry line asks for an integer but gives "many", so that write fails
  // and the run ends with a warning.
  std::vector<text> badRegistry = kIni;
  badRegistry[6] = u"Key=HKEY_CURRENT_USER\\Software\\Acme,integer,Count,many";
  const Case cases[] = {
      {"done", kIni, true, false, {}, kExitDone, u"Done: Editor"},
      {"no setup.ini", {}, true, false, {}, kExitStartUpFailed, u"Error: Error in locating Setup components!"},
      {"unknown group", kIni, true, false, {std::nullopt, InstallType::Custom, {u"Extras"}}, kExitStartUpFailed,
       u"Error: Unknown group: Extras"},
      {"damaged payload", kIni, true, true, {}, kExitRunFailed, u"Failed: "},
      {"warning", badRegistry, true, false, {}, kExitDoneWithWarnings, u"Warning: cannot write registry value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row builds its own Silent, so no row sees another's files, registry or log.
    Silent s(std::string("silent-exit-") + c.name);
    if (!c.ini.empty()) s.d.ini(c.ini);
    if (c.payload) s.d.archive(kPayload);
    if (c.damaged) {
      // The first entry's data no longer matches its checksum.
      std::string bytes = s.d.get(u"c:\\deploy\\setup.qhs");
      // The archive holds kEditor as it is, because noise does not compress, so a 16-byte slice
      // from offset 100 locates its data.
      const size_t data = bytes.find(kEditor.substr(100, 16));
      ASSERT_NE(data, std::string::npos);
      // XOR with 0x55 changes kEditor's bytes 110 and 111 inside the archive, whatever they were,
      // so the checksum no longer matches.
      bytes[data + 10] ^= 0x55;
      bytes[data + 11] ^= 0x55;
      s.d.put(u"c:\\deploy\\setup.qhs", bytes);
    }
    EXPECT_EQ(s.run({}, c.choices), c.code);
    EXPECT_TRUE(s.log.hasPrefix(c.logged)) << toUtf8(c.logged);
    // No line may repeat the "Error: " caption, so a reason is never prefixed twice.
    for (const text& line : s.log.lines) EXPECT_EQ(line.find(u"Error: Error:"), text::npos) << toUtf8(line);
    // A start-up failure must stop before the default folder is created.
    if (c.code == kExitStartUpFailed) { EXPECT_FALSE(s.d.os.dirExists(u"C:\\Program files (x86)\\Acme\\Editor")); }
  }
}

// The wizard's own ends: Cancel is 1, Finish after a warning 4, the window's fatal messages 2.
TEST(InteractiveExitCodes, FollowTheWayTheWizardEnded) {
  Deployment d("interactive-exit");
  d.ini(kIni);
  d.archive(kPayload);
  {
    InstallerWizard w(d.os, d.ui);
    // Opening with no arguments starts the wizard on an install.
    w.FormActivate({});
    // The queued answers are handed out in order: the first Button1Click gets No and the wizard
    // goes on, the second gets Yes and it ends.
    d.ui.messageAnswers = {MsgResult::No, MsgResult::Yes};
    w.Button1Click();
    EXPECT_FALSE(w.ended);
    w.Button1Click();
    EXPECT_TRUE(w.ended);
    EXPECT_EQ(w.exitCode, kExitCancelled);
  }
  {
    InstallerWizard w(d.os, d.ui);
    // The command line arrives split at its space; an uninstall for a folder with nothing
    // installed ends at once as a start-up failure.
    w.FormActivate({u"/uninstall:", u"0,C:\\Nowhere"});
    EXPECT_TRUE(w.ended);
    EXPECT_EQ(w.exitCode, kExitStartUpFailed);
  }
}

// A /PASSIVE run is the silent run, shown: the window sees the Install (Un-Install) page with
// its bars moving and no button to press, is kept painted, and is asked nothing; a question of
// the run (a file that cannot be replaced) gets the silent answer, Cancel, in the log.
TEST(PassiveRun, ShowsTheSilentRunWithoutAskingTheWindowAnything) {
  // One frame as the window was painted: the page index, whether any of the three buttons was
  // enabled, and the progress value of that page.
  struct Shown {
    int page;
    bool buttons;  // any button enabled
    int overall;
  };
  struct Passive {
    // ui gets log for its answers and d.ui, whose messages, pumps and busyDepth the test reads
    // afterwards; d and log are declared before ui, so both exist when ui is built.
    explicit Passive(const std::string& name) : d(name), ui(&log, d.ui) {
      d.ini(kIni);
      d.archive(kPayload);
    }
    int run(const std::vector<text>& args, InstallerWizard::Choices choices = {}) {
      InstallerWizard w(d.os, ui);
      w.log = &log;
      w.choices = std::move(choices);
      // Records a frame at every refresh; the uninstall page reports its progress value, every
      // other page the install page's overall progress.
      w.onRefresh = [&] {
        shown.push_back({w.pageIndex, w.Button1.enabled || w.Button2.enabled || w.Button3.enabled,
                         w.pageIndex == page::UnInstall ? w.uninstallPage.progress : w.installPage.overallProgress});
      };
      return w.runUnattended(args);
    }
    // No frame on runPage may show an enabled button. The result is true only if some frame showed
    // progress strictly between 0 and 100, so a bar that went straight from 0 to 100 does not
    // count as moving.
    bool showedRunPage(int runPage) const {
      bool moved = false;
      for (const Shown& s : shown) {
        if (s.page != runPage) continue;
        EXPECT_FALSE(s.buttons) << "a button to press on page " << s.page;
        moved = moved || (s.overall > 0 && s.overall < 100);
      }
      return moved;
    }
    Deployment d;
    MemoryLog log;
    PassiveUi ui;
    std::vector<Shown> shown;
  };

  const text folder = u"C:\\Apps\\Editor";
  Passive install("passive-install");
  EXPECT_EQ(install.run({}, into(folder)), kExitDone);
  EXPECT_EQ(install.d.get(folder + u"\\editor.exe"), kEditor);
  EXPECT_TRUE(install.showedRunPage(page::Install));
  // pumps above 0: the window was kept painted during the run. busyDepth back at 0: every increase
  // was matched by a decrease.
  EXPECT_GT(install.d.ui.pumps, 0);
  EXPECT_EQ(install.d.ui.busyDepth, 0);
  EXPECT_TRUE(install.d.ui.messages.empty());

  // Installing again while editor.exe cannot be replaced: the run's Retry/Cancel question gets
  // Cancel, in the log, and the run is undone; the installation before it stays.
  install.d.os.refuse = [](std::string_view kind, const text& place) {
    return kind == "move" && place.find(u"editor.exe") != text::npos;
  };
  install.log.lines.clear();
  // The run fails and is undone, and the Retry/Cancel question never reaches the window.
  EXPECT_EQ(install.run({}, into(folder)), kExitRunFailed);
  EXPECT_TRUE(install.d.ui.messages.empty());
  bool answeredCancel = false;
  // The question's log line must both name the file and record the Cancel answer.
  for (const text& line : install.log.lines)
    answeredCancel = answeredCancel || (line.find(u"editor.exe\" cannot be replaced") != text::npos &&
                                        line.find(u"[answered Cancel]") != text::npos);
  EXPECT_TRUE(answeredCancel);
  // After the undo, the first installation's editor.exe is still there unchanged.
  EXPECT_EQ(install.d.get(folder + u"\\editor.exe"), kEditor);
  // Cleared so the removal below is not refused.
  install.d.os.refuse = nullptr;

  // Frames of the install runs are dropped, so showedRunPage looks only at the removal.
  install.shown.clear();
  EXPECT_EQ(install.run({u"/uninstall: 1," + folder}), kExitDone);
  EXPECT_FALSE(install.d.exists(folder + u"\\editor.exe"));
  EXPECT_TRUE(install.showedRunPage(page::UnInstall));
  EXPECT_TRUE(install.d.ui.messages.empty());
}

TEST(SilentUi, AnswersWithoutAWindowAndSaysSo) {
  MemoryLog log;
  SilentUi ui(&log);
  // In these three cases the answer is the one that does not go on: Ok for an Ok-only box, No for
  // YesNo, Cancel for OkCancel.
  EXPECT_EQ(ui.messageBox(u"Disk full.", u"Error", MsgIcon::Error, MsgButtons::Ok), MsgResult::Ok);
  EXPECT_EQ(ui.messageBox(u"Create it?", u"Confirm", MsgIcon::Confirmation, MsgButtons::YesNo), MsgResult::No);
  EXPECT_EQ(ui.messageBox(u"In use.", u"Retry", MsgIcon::Warning, MsgButtons::OkCancel), MsgResult::Cancel);
  // An Error box is logged without its caption. The other icons log "Message" or "Warning"
  // followed by the caption and the text, and each line ends with the answer in brackets.
  EXPECT_EQ(log.lines, (std::vector<text>{u"Error: Disk full. [answered OK]",
                                          u"Message: Confirm: Create it? [answered No]",
                                          u"Warning: Retry: In use. [answered Cancel]"}));
  // With no window, the folder dialog yields nothing.
  EXPECT_FALSE(ui.folderDialog(u"Folder", u"C:\\"));
}

// A folder that the Location page would refuse ends a silent run as a start-up failure, before
// anything is written, with the reason in the log.
TEST(SilentRun, AFolderThatCannotBeUsedIsRefusedBeforeAnythingIsWritten) {
  // "C:\\" plus 255 letters makes 258 characters.
  const text tooLong = u"C:\\" + text(255, u'x');
  struct Case {
    text folder;
    const char16_t* why;
  } cases[] = {
      {u"CON", u"not a complete path"},
      {u"NUL", u"not a complete path"},
      {u"folder", u"not a complete path"},
      {u"C:\\", u"root folder of a drive"},
      {u"C:\\windows", u"Windows folder"},
      {u"Q:\\Walk Test", u"Drive Q: does not exist"},
      {u"C:\\bad?name", u"does not allow"},
      {u"C:\\Apps\\NUL\\Editor", u"keeps for a device"},
      {tooLong, u"too long"},
  };
  // Each folder runs in a fresh sandbox with the full ini and payload, so only the folder can
  // cause the refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.folder));
    Silent s("silent-folder");
    s.d.ini(kIni);
    s.d.archive(kPayload);
    EXPECT_EQ(s.run({}, into(c.folder)), kExitStartUpFailed);
    ASSERT_FALSE(s.log.lines.empty());
    // The reason is the log's last line and starts with "Error: ".
    EXPECT_EQ(s.log.lines.back().rfind(u"Error: ", 0), 0u);
    EXPECT_NE(s.log.lines.back().find(c.why), text::npos) << toUtf8(s.log.lines.back());
    EXPECT_TRUE(s.d.os.registry.keys().empty());
    EXPECT_FALSE(s.d.os.dirExists(kPrograms + u"Editor"));
    EXPECT_TRUE(s.d.os.listDir(u"C:\\", u"~qh*").empty());
  }
}

TEST(SilentRun, ASetupThatAllowsItInstallsIntoADrivesRoot) {
  Silent s("silent-root");
  std::vector<text> ini = kIni;
  // Inserted right after the header line, so AllowRootFolder is read as a header setting.
  ini.insert(ini.begin() + 1, u"AllowRootFolder=1");
  s.d.ini(ini);
  s.d.archive(kPayload);
  EXPECT_EQ(s.run({}, into(u"D:\\")), kExitStartUpFailed);  // a root, but of no drive here
  Silent t("silent-root-d");
  t.d.ini(ini);
  t.d.archive(kPayload);
  // Once drive D: exists, the same root is accepted and the file lands at D:\\editor.exe with a
  // single separator.
  t.d.os.createDir(u"D:\\");
  EXPECT_EQ(t.run({}, into(u"D:\\")), kExitDone);
  EXPECT_EQ(t.d.get(u"D:\\editor.exe"), kEditor);
}

// The exit code is the log's last line at every end; a log that lost lines turns "done" into
// "done with warnings", so the loss is never silent.
TEST(InstallLog, TheExitCodeEndsTheLogAndALostLogIsAWarning) {
  // Keeps its lines like MemoryLog, but reports itself failed when broken, with a fixed disk-full
  // reason.
  struct FailingLog : MemoryLog {
    bool broken = false;
    bool failed() const override { return broken; }
    text failure() const override { return u"There is not enough space on the disk."; }
  };
  // Each row gives the code passed in, whether the log is broken, and the code closeLog must
  // return.
  struct Case {
    int code;
    bool broken;
    int ends;
  } cases[] = {{kExitDone, false, kExitDone},       {kExitDone, true, kExitDoneWithWarnings},
               {kExitStartUpFailed, true, kExitStartUpFailed}, {kExitRunFailed, true, kExitRunFailed},
               {kExitCancelled, false, kExitCancelled}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    FailingLog log;
    log.broken = c.broken;
    // In these rows a broken log raises only Done, into DoneWithWarnings; failure and cancel codes
    // pass through unchanged.
    EXPECT_EQ(closeLog(&log, c.code), c.ends);
    ASSERT_FALSE(log.lines.empty());
    // The last line carries the code closeLog returned, not the one it was given.
    EXPECT_EQ(log.lines.back(), u"Exit code: " + toText(c.ends));
  }
  // Without a log, closeLog returns the code as given.
  EXPECT_EQ(closeLog(nullptr, kExitDone), kExitDone);

  // A silent run whose log fails ends with warnings; the wizard says so once, naming the file.
  Silent s("silent-lost-log");
  s.d.ini(kIni);
  s.d.archive(kPayload);
  FailingLog lost;
  lost.broken = true;
  {
    InstallerWizard w(s.d.os, s.ui);
    w.log = &lost;
    // The files are installed, yet closeLog returns DoneWithWarnings because the log failed.
    EXPECT_EQ(closeLog(&lost, w.runUnattended({})), kExitDoneWithWarnings);
    EXPECT_TRUE(s.d.exists(u"C:\\Program files (x86)\\Acme\\Editor\\editor.exe"));
  }
  // An interactive wizard on the same failed log shows a single warning: the log file's path, then
  // the failure reason on the next line.
  InstallerWizard w(s.d.os, s.d.ui);
  w.log = &lost;
  w.logFile = u"D:\\log.txt";
  w.FormActivate({});
  ASSERT_EQ(s.d.ui.messages.size(), 1u);
  EXPECT_EQ(s.d.ui.lastMessage().icon, MsgIcon::Warning);
  EXPECT_NE(s.d.ui.lastMessage().message.find(u"D:\\log.txt" + newLine(1) + u"There is not enough space on the disk."),
            text::npos);
  // Moving on through the wizard must not show the warning a second time.
  w.CheckBox1.checked = true;
  w.Button2Click();
  w.Button2Click();
  EXPECT_EQ(s.d.ui.messages.size(), 1u);  // said once
}

TEST(InstallLog, AFileThatCannotBeMadeOrWrittenIsAFailedLog) {
  qh::test::ScratchDir scratch("install-log-fail");
  FileLog missing;
  EXPECT_FALSE(missing.open(scratch.path() / "no such folder" / "x.log"));
  // A failed open leaves the log failed, with a reason to report.
  EXPECT_TRUE(missing.failed());
  EXPECT_FALSE(missing.failure().empty());

  FileLog fine;
  ASSERT_TRUE(fine.open(scratch.path() / "ok.log"));
  fine.write(u"Step", u"one");
  // A successful write leaves failed false.
  EXPECT_FALSE(fine.failed());

  // A full drive: the device that is always full.
#ifdef _WIN32
  const std::filesystem::path full = L"Z:\\dev\\full";
#else
  // /dev/full opens normally, but every write to it fails for lack of space.
  const std::filesystem::path full = "/dev/full";
#endif
  std::error_code ec;
  // Skipped where that device does not exist.
  if (!std::filesystem::exists(full, ec)) GTEST_SKIP() << "no full device here";
  FileLog onFull;
  ASSERT_TRUE(onFull.open(full.native()));
  onFull.write(u"Step", u"lost");
  // The lost write must be noticed and kept as a failure with its reason.
  EXPECT_TRUE(onFull.failed());
  EXPECT_FALSE(onFull.failure().empty());
}

}  // namespace
}  // namespace qh::installer

// ---- who the installation is for ---------------------------------------------------------------

namespace qh::installer {
namespace {

// The default folder of a current-user install of Editor in the sandbox's user profile.
const text kUserFolder = u"C:\\Users\\user\\AppData\\Local\\Programs\\Editor";
// The uninstaller copy that a current-user install leaves in the user's local application data.
const text kUserUninstaller = u"C:\\Users\\user\\AppData\\Local\\$qhUninstallV2$\\setup.exe";
// The user's own Start menu Programs folder, in lower case with a trailing separator.
const text kUserPrograms = u"c:\\users\\user\\appdata\\roaming\\microsoft\\windows\\start menu\\programs\\";

// Builds an ini with the given header lines after the four fixed ones and before the sections. It
// has one HKEY_CURRENT_USER value, one HKEY_LOCAL_MACHINE value and a single Minimal group that
// also holds the association.
std::vector<text> iniWith(std::vector<text> header) {
  std::vector<text> lines = {u"[Heron Installer v2.00]", u"Company=Acme", u"ProgName=Editor", u"Version=2.1"};
  lines.insert(lines.end(), header.begin(), header.end());
  for (const char16_t* line : {u"", u"[Registry]", u"Key=HKEY_CURRENT_USER\\Software\\Acme,string,Colour,blue",
                           u"Key=HKEY_LOCAL_MACHINE\\Software\\Acme,string,Mode,on", u"", u"[Minimal]",
                           u"App=editor.exe", u"File=core.dll", u"Associate=.acme|editor.exe"})
    lines.push_back(line);
  return lines;
}

// What a user without administrator rights can write: nothing of the machine's.
void asPlainUser(test::SandboxOs& os) {
  // The user's own folders, which every account has.
  for (const char16_t* folder : {u"c:\\users\\user\\appdata\\local", u"c:\\users\\user\\desktop",
                                 u"c:\\users\\user\\appdata\\roaming\\microsoft\\windows\\start menu\\programs\\startup"})
    createFolderLevels(os, folder);
  // Neither elevated nor able to become administrator; the machine registry roots, in both views,
  // and the system folders become read-only.
  os.isElevated = false;
  os.isAdministrator = false;
  os.readOnlyRoots = {RegRoot::LocalMachine, RegRoot::ClassesRoot, RegRoot::LocalMachine64, RegRoot::ClassesRoot64};
  os.readOnlyPaths = {u"c:\\windows", u"c:\\program files", u"c:\\program files (x86)", u"c:\\programdata"};
}

// Paths of the recorded keys outside HKEY_CURRENT_USER, the root name compared without regard to
// case.
std::vector<text> machineKeys(const RecordingRegistry& registry) {
  std::vector<text> keys;
  for (const auto& [id, key] : registry.keys())
    if (asciiLower(key.path).rfind(u"hkey_current_user", 0) != 0) keys.push_back(key.path);
  return keys;
}

// A current-user package needs no rights at all: its files, links, association and entry are
// the user's own, its HKEY_LOCAL_MACHINE value is left out (and said so), and the command line
// of its entry removes all of it again, still without rights.
TEST(ScopeRun, ACurrentUserSetupInstallsAndRemovesWithoutAdministratorRights) {
  // Both settings install for the user here, because this user cannot become administrator.
  for (const char16_t* scope : {u"Scope=user", u"Scope=ask"}) {
    SCOPED_TRACE(toUtf8(scope));
    Silent s("scope-user");
    asPlainUser(s.d.os);
    s.d.ini(iniWith({scope}));
    s.d.archive(kPayload);
    EXPECT_EQ(s.run({}), kExitDone) << toUtf8(s.log.lines.empty() ? text() : s.log.lines.back());
    // No ShellExecute request was made, so no elevated copy was started.
    EXPECT_TRUE(s.d.os.shellRequests.empty());  // no elevation
    EXPECT_EQ(s.d.get(kUserFolder + u"\\editor.exe"), kEditor);
    EXPECT_TRUE(s.d.exists(kUserPrograms + u"Editor\\Editor.lnk"));
    EXPECT_EQ(s.d.regText(RegRoot::CurrentUser, u"Software\\Acme", u"Colour"), u"blue");
    // The association lands in the user's Software\\Classes with the default value acmefile.
    EXPECT_EQ(s.d.regText(RegRoot::CurrentUser, u"Software\\Classes\\.acme", text()), u"acmefile");
    EXPECT_TRUE(s.log.has(u"Skipped: HKEY_LOCAL_MACHINE\\Software\\Acme\\Mode: a current-user installation writes no "
                          u"HKEY_LOCAL_MACHINE value"));
    EXPECT_EQ(machineKeys(s.d.os.registry), std::vector<text>{});
    EXPECT_TRUE(s.d.exists(kUserUninstaller));
    // The entry's command carries /CURRENTUSER, so its removal runs in user scope too.
    EXPECT_EQ(s.d.regText(RegRoot::CurrentUser, kEntry, u"UninstallString"),
              kUserUninstaller + u" /CURRENTUSER /uninstall: 1," + kUserFolder);

    const text quiet = s.d.regText(RegRoot::CurrentUser, kEntry, u"QuietUninstallString");
    const Switches removal = parseSwitches(quiet.substr(quiet.find(u"/S")));
    ASSERT_TRUE(removal.error.empty());
    EXPECT_EQ(removal.scope, ScopeSwitch::CurrentUser);
    InstallerWizard w(s.d.os, s.ui);
    // The scope from the command line reaches the wizard separately from wizardArgs.
    w.scopeSwitch = removal.scope;
    EXPECT_EQ(w.runUnattended(removal.wizardArgs), kExitDone);
    EXPECT_TRUE(s.d.os.shellRequests.empty());
    EXPECT_FALSE(s.d.os.dirExists(kUserFolder));
    EXPECT_FALSE(s.d.os.dirExists(kUserPrograms + u"Editor"));
    EXPECT_FALSE(s.d.os.registry.keyExists(RegRoot::CurrentUser, kEntry));
    EXPECT_FALSE(s.d.os.registry.keyExists(RegRoot::CurrentUser, u"Software\\Classes\\.acme"));
    EXPECT_FALSE(s.d.os.registry.value(RegRoot::CurrentUser, u"Software\\Acme", u"Colour"));
  }
}

// An all-users run without administrator rights does nothing itself: it starts itself again
// with "runas", the answers already given, and ends with that run's exit code; a declined
// prompt ends it with 1, nothing written.
TEST(ScopeRun, AnAllUsersRunWithoutRightsHandsOverToAnElevatedOne) {
  // Both outcomes of the runas prompt: granted and declined.
  for (bool declined : {false, true}) {
    SCOPED_TRACE(declined ? "declined" : "elevated");
    Silent s("scope-handoff");
    asPlainUser(s.d.os);
    // Can become administrator but is not elevated, so an all-users run must ask for elevation.
    s.d.os.isAdministrator = true;
    s.d.ini(iniWith({}));
    s.d.archive(kPayload);
    // The shell call either fails like a declined prompt or returns 4 as the elevated run's exit
    // code.
    s.d.os.onShellExecute = [declined](const ShellRequest&) -> Result<uint32_t> {
      if (declined) return Error{u"The operation was canceled by the user."};
      return 4u;
    };
    InstallerWizard w(s.d.os, s.ui);
    w.log = &s.log;
    w.selfPath = u"c:\\deploy\\setup.exe";
    // The original switches, which the elevated run must receive again.
    w.commandLine = u"/S /TYPE=full";
    std::vector<bool> handOffs;
    // Records each hand-over event: a granted prompt gives one false, a declined one false then
    // true.
    w.onHandOff = [&handOffs](bool goesOn) { handOffs.push_back(goesOn); };
    EXPECT_EQ(w.runUnattended({}), declined ? kExitCancelled : 4);
    ASSERT_EQ(s.d.os.shellRequests.size(), 1u);
    EXPECT_EQ(s.d.os.shellRequests[0].verb, u"runas");
    EXPECT_EQ(s.d.os.shellRequests[0].file, u"c:\\deploy\\setup.exe");
    // /ELEVATED and /ALLUSERS go before the original switches.
    EXPECT_EQ(s.d.os.shellRequests[0].parameters, u"/ELEVATED /ALLUSERS /S /TYPE=full");
    const std::vector<bool> expected = declined ? std::vector<bool>{false, true} : std::vector<bool>{false};
    EXPECT_EQ(handOffs, expected);
    // In both outcomes this process writes no files and no registry values.
    EXPECT_FALSE(s.d.os.dirExists(u"c:\\program files (x86)\\Acme"));
    EXPECT_EQ(s.d.os.registry.dump(), std::vector<text>{});
  }
}

// In Ask mode the wizard's first page offers both; an administrator without his rights yet who
// chooses all users and then declines the prompt is offered the current-user install instead.
TEST(ScopeRun, AskModeOffersTheChoiceAndTheCurrentUserWhenThePromptIsDeclined) {
  Deployment d("scope-ask");
  asPlainUser(d.os);
  d.os.isAdministrator = true;
  d.ini(iniWith({u"Scope=ask"}));
  d.archive(kPayload);
  // Every elevation prompt is declined.
  d.os.onShellExecute = [](const ShellRequest&) -> Result<uint32_t> {
    return Error{u"The operation was canceled by the user."};
  };
  InstallerWizard w(d.os, d.ui);
  w.selfPath = u"c:\\deploy\\setup.exe";
  w.FormActivate({});
  EXPECT_TRUE(w.scopeChoiceVisible);
  EXPECT_EQ(w.scope, InstallScope::Machine);  // preselected for an administrator
  EXPECT_EQ(w.DirectoryEdit1, u"C:\\Program files (x86)\\Acme\\Editor");
  // RadioButton5 proposes the current-user folder; RadioButton4 brings back the all-users default.
  w.RadioButton5Click();
  EXPECT_EQ(w.DirectoryEdit1, kUserFolder);
  w.RadioButton4Click();
  EXPECT_EQ(w.DirectoryEdit1, u"C:\\Program files (x86)\\Acme\\Editor");
  // One Yes is queued for the question asked after the declined prompt, which offers the install
  // for the user alone.
  d.ui.messageAnswers = {MsgResult::Yes};
  // Leaving the first page with all users chosen makes exactly one elevation request.
  test::next(w);
  EXPECT_EQ(d.os.shellRequests.size(), 1u);
  ASSERT_EQ(d.ui.messages.size(), 1u);
  EXPECT_NE(d.ui.messages[0].message.find(u"for you alone"), text::npos);
  EXPECT_EQ(w.pageIndex, page::License);
  EXPECT_EQ(w.scope, InstallScope::User);
  EXPECT_EQ(w.DirectoryEdit1, kUserFolder);

  // The choice also decides where the program counts as installed already: switching to a
  // scope it is installed in proposes that folder (and says it moves), the other scope's default
  // otherwise.
  Deployment again("scope-ask-again");
  asPlainUser(again.os);
  again.os.isAdministrator = true;
  again.ini(iniWith({u"Scope=ask"}));
  // An existing current-user entry, its folder written in UninstallString after "1,".
  again.os.registry.setValue(RegRoot::CurrentUser, kEntry, u"UninstallString",
                             RegValue{RegValue::Type::String, kUserUninstaller + u" /CURRENTUSER /uninstall: 1,C:\\Mine\\Editor", 0, {}});
  again.os.registry.setValue(RegRoot::CurrentUser, kEntry, u"DisplayName", RegValue{RegValue::Type::String, u"Editor", 0, {}});
  InstallerWizard a(again.os, again.ui);
  a.FormActivate({});
  // For all users nothing is installed, so the default is proposed.
  EXPECT_EQ(a.DirectoryEdit1, u"C:\\Program files (x86)\\Acme\\Editor");
  a.RadioButton5Click();
  // In user scope the folder of the existing installation is proposed.
  EXPECT_EQ(a.DirectoryEdit1, u"C:\\Mine\\Editor");
  a.RadioButton4Click();
  EXPECT_EQ(a.DirectoryEdit1, u"C:\\Program files (x86)\\Acme\\Editor");
  // Back in all-users scope there is nothing to move, so the note is empty.
  EXPECT_EQ(a.locationMoveNote(), text());

  // Someone who cannot become administrator finds the current user preselected.
  Deployment plain("scope-ask-plain");
  asPlainUser(plain.os);
  // Not an administrator, so the current user is preselected.
  plain.ini(iniWith({u"Scope=ask"}));
  InstallerWizard p(plain.os, plain.ui);
  p.FormActivate({});
  EXPECT_EQ(p.scope, InstallScope::User);
  EXPECT_EQ(p.DirectoryEdit1, kUserFolder);
}

// Each row must be refused at start-up with its reason in the log and nothing in the registry.
TEST(ScopeRun, ASwitchAgainstTheSettingOrA64BitProgramOn32BitWindowsEndsWithTwo) {
  struct Case {
    const char16_t* header;
    ScopeSwitch sw;
    ProcessKind process;
    const char16_t* says;
  };
  const Case cases[] = {
      {u"Scope=user", ScopeSwitch::AllUsers, ProcessKind::Wow64, u"/ALLUSERS"},
      {u"Scope=machine", ScopeSwitch::CurrentUser, ProcessKind::Wow64, u"/CURRENTUSER"},
      {u"Arch=x64", ScopeSwitch::Unset, ProcessKind::Windows32, kNeeds64BitWindows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.header));
    Silent s("scope-refused");
    // The process kind is set before the run, because the architecture check reads it.
    s.d.os.process = c.process;
    s.d.ini(iniWith({c.header}));
    s.d.archive(kPayload);
    InstallerWizard w(s.d.os, s.ui);
    w.log = &s.log;
    w.scopeSwitch = c.sw;
    EXPECT_EQ(w.runUnattended({}), kExitStartUpFailed);
    EXPECT_TRUE(s.log.hasPrefix(u"Error: "));
    // The last log line names the offending switch, or gives the 64-bit message.
    EXPECT_NE(s.log.lines.back().find(c.says), text::npos) << toUtf8(s.log.lines.back());
    EXPECT_EQ(s.d.os.registry.dump(), std::vector<text>{});
  }
}

// A 64-bit program from the 32-bit installer on 64-bit Windows: the 64-bit Program Files, and
// its machine values, association and entry in the 64-bit view, where its removal finds them.
TEST(ScopeRun, A64BitProgramGoesToThe64BitPlaces) {
  Silent s("scope-x64");
  // A 32-bit process on 64-bit Windows.
  s.d.os.process = ProcessKind::Wow64;
  s.d.ini(iniWith({u"Arch=x64"}));
  s.d.archive(kPayload);
  EXPECT_EQ(s.run({}), kExitDone);
  // The 64-bit Program Files, not the x86 one.
  const text folder = u"C:\\Program files\\Acme\\Editor";
  EXPECT_EQ(s.d.get(folder + u"\\editor.exe"), kEditor);
  EXPECT_EQ(s.d.regText(RegRoot::LocalMachine64, u"Software\\Acme", u"Mode"), u"on");
  EXPECT_EQ(s.d.regText(RegRoot::ClassesRoot64, u".acme", text()), u"acmefile");
  EXPECT_EQ(s.d.regText(RegRoot::LocalMachine64, kEntry, u"DisplayName"), u"Editor");
  // The 32-bit registry views stay untouched.
  EXPECT_FALSE(s.d.os.registry.keyExists(RegRoot::LocalMachine, kEntry));
  EXPECT_FALSE(s.d.os.registry.keyExists(RegRoot::LocalMachine, u"Software\\Acme"));
  EXPECT_FALSE(s.d.os.registry.keyExists(RegRoot::ClassesRoot, u".acme"));

  // The removal line is read from the 64-bit view, where the entry was written.
  const text quiet = s.d.regText(RegRoot::LocalMachine64, kEntry, u"QuietUninstallString");
  const Switches removal = parseSwitches(quiet.substr(quiet.find(u"/S")));
  InstallerWizard w(s.d.os, s.ui);
  // No choices: the removal finds folder, values, association and entry through its arguments
  // alone.
  EXPECT_EQ(w.runUnattended(removal.wizardArgs), kExitDone);
  EXPECT_FALSE(s.d.os.dirExists(folder));
  EXPECT_FALSE(s.d.os.registry.keyExists(RegRoot::LocalMachine64, kEntry));
  EXPECT_FALSE(s.d.os.registry.value(RegRoot::LocalMachine64, u"Software\\Acme", u"Mode"));
  EXPECT_FALSE(s.d.os.registry.keyExists(RegRoot::ClassesRoot64, u".acme"));
}

}  // namespace
}  // namespace qh::installer
