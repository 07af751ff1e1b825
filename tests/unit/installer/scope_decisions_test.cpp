#include "installer/scope_decisions.h"

#include <gtest/gtest.h>

#include "support/sandbox_os.h"
#include "support/test_paths.h"

namespace qh::installer {
namespace {

using Action = ScopeStart::Action;
constexpr InstallScope M = InstallScope::Machine, U = InstallScope::User, A = InstallScope::Ask;
constexpr ScopeSwitch None = ScopeSwitch::Unset, All = ScopeSwitch::AllUsers, Cur = ScopeSwitch::CurrentUser;

// Every switch against every setting, with and without administrator rights, and the silent
// run that nobody can ask.
TEST(ScopeStart, EachSwitchAgainstEachSetting) {
  struct Case {
    InstallScope setting;
    ScopeSwitch sw;
    bool elevated, administrator, silent;
    Action action;
    InstallScope scope;
  };
  const Case cases[] = {
      {M, None, true, true, false, Action::Go, M},
      {M, All, true, true, false, Action::Go, M},
      {M, None, false, true, false, Action::Elevate, M},
      {M, None, false, false, true, Action::Elevate, M},   // the prompt asks for an administrator
      {M, Cur, true, true, false, Action::Refuse, M},
      {U, None, false, false, false, Action::Go, U},
      {U, Cur, true, true, true, Action::Go, U},            // never elevated, even when it could be
      {U, All, true, true, false, Action::Refuse, M},
      {A, None, false, false, false, Action::Go, A},        // the first page asks
      {A, None, true, true, false, Action::Go, A},
      {A, All, false, true, false, Action::Elevate, M},
      {A, All, true, true, true, Action::Go, M},
      {A, Cur, false, true, false, Action::Go, U},
      {A, None, false, false, true, Action::Go, U},         // silent: what the page preselects
      {A, None, false, true, true, Action::Elevate, M},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(formats::formatScope(c.setting)) + " switch " + std::to_string(int(c.sw)) +
                 (c.elevated ? " elevated" : "") + (c.administrator ? " admin" : "") + (c.silent ? " silent" : ""));
    ScopeFacts f{c.setting, false, c.sw, false, c.silent, ProcessKind::Wow64, c.elevated, c.administrator};
    const ScopeStart s = decideScopeStart(f);
    EXPECT_EQ(s.action, c.action);
    if (c.action == Action::Refuse) {
      EXPECT_EQ(s.exitCode, kExitStartUpFailed);
      EXPECT_NE(s.message.find(c.sw == All ? u"/ALLUSERS" : u"/CURRENTUSER"), text::npos);
    } else {
      EXPECT_EQ(s.scope, c.scope);
    }
  }
}

// The elevated copy that still has no rights goes on rather than start yet another copy.
TEST(ScopeStart, TheElevatedCopyNeverStartsAnother) {
  ScopeFacts f{M, false, All, false, true, ProcessKind::Wow64, false, true};
  EXPECT_EQ(decideScopeStart(f).action, Action::Elevate);
  f.elevatedCopy = true;
  EXPECT_EQ(decideScopeStart(f).action, Action::Go);
  EXPECT_EQ(decideScopeStart(f).scope, M);
}

TEST(ScopeStart, TheUninstallFollowsItsEntryAndA64BitProgramNeeds64BitWindows) {
  ScopeFacts f;
  f.uninstall = true;
  f.setting = U;  // the configuration copy does not decide: the entry's command line does
  EXPECT_EQ(decideScopeStart(f).action, Action::Elevate);
  f.scopeSwitch = Cur;
  EXPECT_EQ(decideScopeStart(f).action, Action::Go);
  EXPECT_EQ(decideScopeStart(f).scope, U);

  for (ProcessKind process : {ProcessKind::Windows32, ProcessKind::Wow64, ProcessKind::Native64}) {
    ScopeFacts x{M, true, None, false, false, process, true, true};
    const ScopeStart s = decideScopeStart(x);
    EXPECT_EQ(s.action, process == ProcessKind::Windows32 ? Action::Refuse : Action::Go);
    if (process == ProcessKind::Windows32) {
      EXPECT_EQ(s.message, kNeeds64BitWindows);
      EXPECT_EQ(s.exitCode, kExitStartUpFailed);
    }
  }
}

// The registry view of every write: a 64-bit program's machine-wide data in the 64-bit view, a
// user's in HKEY_CURRENT_USER, the rest where it always went.
TEST(ScopeRegistry, EachWriteLandsInTheRootAndViewOfItsScope) {
  struct Case {
    InstallScope scope;
    bool x64;
    ProcessKind process;
    RegRoot machineLands, classesLands;
    const char16_t* classesKey;
  };
  const Case cases[] = {
      {M, false, ProcessKind::Wow64, RegRoot::LocalMachine, RegRoot::ClassesRoot, u".abc"},
      {M, true, ProcessKind::Wow64, RegRoot::LocalMachine64, RegRoot::ClassesRoot64, u".abc"},
      // One view only: the 64-bit flag lands where the plain root does.
      {M, true, ProcessKind::Native64, RegRoot::LocalMachine, RegRoot::ClassesRoot, u".abc"},
      {U, false, ProcessKind::Wow64, RegRoot::CurrentUser, RegRoot::CurrentUser, u"Software\\Classes\\.abc"},
      {U, true, ProcessKind::Wow64, RegRoot::CurrentUser, RegRoot::CurrentUser, u"Software\\Classes\\.abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(formats::formatScope(c.scope)) + (c.x64 ? " x64" : "") + " process " +
                 std::to_string(int(c.process)));
    qh::test::ScratchDir scratch("scope-registry");
    qh::test::SandboxOs machine(scratch.path());
    machine.process = c.process;
    ScopedOs os(machine);
    os.setScope(c.scope, c.x64);
    ASSERT_TRUE(os.regWriteString(RegRoot::LocalMachine, u"Software\\Acme", u"Mode", u"on"));
    ASSERT_TRUE(os.regWriteString(RegRoot::ClassesRoot, u".abc", text(), u"abcfile"));
    ASSERT_TRUE(os.regWriteString(RegRoot::CurrentUser, u"Software\\Acme", u"Colour", u"blue"));
    EXPECT_EQ(machine.registry.readString(c.machineLands, u"Software\\Acme", u"Mode"), u"on");
    EXPECT_EQ(machine.registry.readString(c.classesLands, c.classesKey, text()), u"abcfile");
    EXPECT_EQ(machine.registry.readString(RegRoot::CurrentUser, u"Software\\Acme", u"Colour"), u"blue");
    // The 32-bit view of a 32-bit process on 64-bit Windows holds nothing of a 64-bit program.
    if (c.x64 && c.process == ProcessKind::Wow64 && c.scope == M) {
      EXPECT_FALSE(machine.registry.keyExists(RegRoot::LocalMachine, u"Software\\Acme"));
      EXPECT_FALSE(machine.registry.keyExists(RegRoot::ClassesRoot, u".abc"));
    }
    // The uninstall reads and removes through the same mapping.
    EXPECT_EQ(os.regReadString(RegRoot::LocalMachine, u"Software\\Acme", u"Mode"), u"on");
    EXPECT_TRUE(os.regDeleteKeyTree(RegRoot::LocalMachine, u"Software\\Acme"));
    EXPECT_TRUE(os.regDeleteKeyTree(RegRoot::ClassesRoot, u".abc"));
    EXPECT_FALSE(machine.registry.keyExists(c.machineLands, u"Software\\Acme"));
    EXPECT_FALSE(machine.registry.keyExists(c.classesLands, c.classesKey));
  }
}

TEST(ScopeFolders, TheFolderChosenForEachScopeArchAndProcess) {
  SetupConfig config;
  config.progName = u"Editor";
  config.installFolder = u"C:\\Program files (x86)\\Acme\\Editor";
  ScopeFolders f;
  f.programFiles = u"C:\\Program files (x86)\\";
  f.programFiles64 = u"C:\\Program files\\";
  f.system32 = u"c:\\windows\\system32\\";
  f.system64 = u"c:\\windows\\sysnative\\";
  f.userPrograms = u"C:\\Users\\ann\\AppData\\Local\\Programs\\";
  EXPECT_EQ(installFolderFor(config, M, false, f), u"C:\\Program files (x86)\\Acme\\Editor");
  EXPECT_EQ(installFolderFor(config, M, true, f), u"C:\\Program files\\Acme\\Editor");
  EXPECT_EQ(installFolderFor(config, U, false, f), u"C:\\Users\\ann\\AppData\\Local\\Programs\\Editor");
  EXPECT_EQ(installFolderFor(config, U, true, f), u"C:\\Users\\ann\\AppData\\Local\\Programs\\Editor");
  // A screensaver: the system folder, the 64-bit one for a 64-bit program, and for a user the
  // user's own folder (the system folder is not his).
  config.installFolder = f.system32;
  EXPECT_EQ(installFolderFor(config, M, false, f), f.system32);
  EXPECT_EQ(installFolderFor(config, M, true, f), f.system64);
  EXPECT_EQ(installFolderFor(config, U, false, f), u"C:\\Users\\ann\\AppData\\Local\\Programs\\Editor");
}

// The machine's own answers: ProgramW6432 for the 64-bit Program Files, the alias that gets a
// 32-bit process past the redirection of "system32", the user's local application data.
TEST(ScopeFolders, AsTheProcessSeesTheMachine) {
  for (ProcessKind process : {ProcessKind::Wow64, ProcessKind::Native64}) {
    SCOPED_TRACE(int(process));
    qh::test::ScratchDir scratch("scope-folders");
    qh::test::SandboxOs machine(scratch.path());
    machine.process = process;
    machine.environment[u"programw6432"] = u"C:\\Program Files";
    machine.shellFolders[csidl::LocalAppData] = u"C:\\Users\\ann\\AppData\\Local";
    TextHandler th(machine);
    const ScopeFolders f = scopeFolders(machine, th);
    EXPECT_EQ(f.programFiles64, u"C:\\Program files\\");
    EXPECT_EQ(f.userPrograms, u"C:\\Users\\ann\\AppData\\Local\\Programs\\");
    EXPECT_EQ(f.system64, process == ProcessKind::Wow64 ? th.GetWinFolder(u"windows") + u"sysnative\\" : f.system32);
  }
}

TEST(ScopeShellFolders, ACurrentUserInstallUsesTheUsersOwnFolders) {
  qh::test::ScratchDir scratch("scope-shell");
  qh::test::SandboxOs machine(scratch.path());
  ScopedOs os(machine);
  TextHandler th(os);
  const text common = th.GetWinFolder(u"allPrograms");
  os.setScope(U, false);
  EXPECT_EQ(th.GetWinFolder(u"allDesktop"), asciiLower(machine.shellFolder(csidl::DesktopDirectory)) + u"\\");
  EXPECT_EQ(th.GetWinFolder(u"allPrograms"), asciiLower(machine.shellFolder(csidl::Programs)) + u"\\");
  EXPECT_EQ(th.GetWinFolder(u"allStartup"), asciiLower(machine.shellFolder(csidl::Startup)) + u"\\");
  EXPECT_NE(th.GetWinFolder(u"allPrograms"), common);
}

TEST(ScopeRegistry, ACurrentUserInstallLeavesOutMachineValues) {
  const std::vector<RegistryLine> lines = {
      formats::parseRegistryLine(u"HKEY_CURRENT_USER\\Software\\Acme,string,Colour,blue"),
      formats::parseRegistryLine(u"HKEY_LOCAL_MACHINE\\Software\\Acme,string,Mode,on"),
      formats::parseRegistryLine(u"Software\\Acme,string,Follows,on"),  // the root of the line before
      formats::parseRegistryLine(u"HKEY_CURRENT_USER\\Software\\Acme,integer,Runs,5"),
  };
  std::vector<RegistryLine> skipped;
  const std::vector<RegistryLine> kept = linesForScope(lines, U, &skipped);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].name, u"Runs");
  EXPECT_EQ(skipped.size(), 2u);
  EXPECT_EQ(linesForScope(lines, A).size(), 4u);
  EXPECT_EQ(linesForScope(lines, M).size(), 4u);
}

// The hand-off: the same command line with the scope already chosen, the exit code of the
// elevated run handed back, and a declined prompt told apart.
TEST(ScopeElevation, TheElevatedRunGetsTheAnswersAndGivesBackItsExitCode) {
  EXPECT_EQ(elevatedParameters(u""), u"/ELEVATED /ALLUSERS");
  EXPECT_EQ(elevatedParameters(u" /S /TYPE=full /D=C:\\My Apps"), u"/ELEVATED /ALLUSERS /S /TYPE=full /D=C:\\My Apps");
  EXPECT_EQ(elevatedParameters(u"/S /allusers /LOG"), u"/ELEVATED /S /allusers /LOG");
  // A folder named like the switch is no switch.
  EXPECT_EQ(elevatedParameters(u"/D=C:\\x /ALLUSERS"), u"/ELEVATED /ALLUSERS /D=C:\\x /ALLUSERS");
  EXPECT_EQ(elevatedParameters(u"/uninstall: 1,C:\\A"), u"/ELEVATED /ALLUSERS /uninstall: 1,C:\\A");
  // What the elevated copy reads: the scope chosen, and that it is the copy.
  const Switches copy = parseSwitches(elevatedParameters(u"/S /D=C:\\My Apps"));
  EXPECT_TRUE(copy.error.empty());
  EXPECT_TRUE(copy.elevatedCopy);
  EXPECT_EQ(copy.scope, ScopeSwitch::AllUsers);
  EXPECT_EQ(copy.folder, u"C:\\My Apps");

  qh::test::ScratchDir scratch("scope-elevation");
  qh::test::SandboxOs machine(scratch.path());
  machine.onShellExecute = [](const ShellRequest&) -> Result<uint32_t> { return 4u; };
  EXPECT_EQ(runElevated(machine, u"c:\\tmp\\x\\setup.exe", u"/S"), 4);
  ASSERT_EQ(machine.shellRequests.size(), 1u);
  const ShellRequest& r = machine.shellRequests[0];
  EXPECT_EQ(r.verb, u"runas");
  EXPECT_EQ(r.file, u"c:\\tmp\\x\\setup.exe");
  EXPECT_EQ(r.parameters, u"/ELEVATED /ALLUSERS /S");
  EXPECT_EQ(r.directory, u"c:\\tmp\\x");
  EXPECT_TRUE(r.wait);

  machine.onShellExecute = [](const ShellRequest&) -> Result<uint32_t> {
    return Error{u"The operation was canceled by the user."};  // declined
  };
  EXPECT_EQ(runElevated(machine, u"c:\\tmp\\x\\setup.exe", u""), std::nullopt);
}

}  // namespace
}  // namespace qh::installer
