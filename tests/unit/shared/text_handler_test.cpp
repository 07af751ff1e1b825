/*
 * Checks how TextHandler turns a folder keyword into a path, writes a file association and waits.
 * Without Windows it runs against a sandbox machine whose shell folders, environment, registry and
 * temp path each test sets, so the order of sources and each keyword's fallbacks can be shown. On
 * Windows it runs against Win32Os and compares with what the system APIs answer. Every path comes
 * back ASCII-lowercased with a trailing backslash.
 */
#include <gtest/gtest.h>

#include "shared/text_handler.h"
#include "support/test_os.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

namespace qh {
namespace {

#ifndef _WIN32

// Against the sandbox machine, which the test shapes row by row.
class WinFolder : public ::testing::Test {
 protected:
  // Members are built in declaration order: the folder, then the machine on its path, then the
  // handler that takes the machine. This order must stay.
  test::ScratchDir dir{"winfolder"};
  test::SandboxOs os{dir.path()};
  TextHandler th{os};
};

// Keywords match in any case; an unknown or empty one gives "c:\".
TEST_F(WinFolder, KeywordsFirstSources) {
  struct {
    const char16_t* keyword;
    const char16_t* expected;
  } rows[] = {
      {u"windows", u"c:\\windows\\"},
      {u"WINDOWS", u"c:\\windows\\"},
      {u"System32", u"c:\\windows\\system32\\"},
      {u"ProgramFiles", u"c:\\program files (x86)\\"},
      {u"temp", u"c:\\users\\user\\appdata\\local\\temp\\"},
      {u"profile", u"c:\\users\\user\\"},
      {u"appdata", u"c:\\users\\user\\appdata\\roaming\\"},
      {u"favorites", u"c:\\users\\user\\favorites\\"},
      {u"allDesktop", u"c:\\users\\public\\desktop\\"},
      {u"allprofile", u"c:\\users\\public\\"},
      {u"allprograms", u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\"},
      {u"allstartup", u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\startup\\"},
      {u"nonsense", u"c:\\"},
      {u"", u"c:\\"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(toUtf8(r.keyword));
    EXPECT_EQ(th.GetWinFolder(r.keyword), r.expected);
  }
}

// With every source cleared, windows and system32 fall back to fixed paths. programfiles prefers
// an existing "Program Files (x86)" folder, and a ProgramFilesDir registry value beats both.
TEST_F(WinFolder, FallbacksWhenSourcesAreMissingOrShort) {
  os.shellFolders.clear();
  os.environment.clear();
  os.systemTempPath.clear();
  EXPECT_EQ(th.GetWinFolder(u"windows"), u"c:\\windows\\");
  EXPECT_EQ(th.GetWinFolder(u"system32"), u"c:\\windows\\system32\\");
  EXPECT_EQ(th.GetWinFolder(u"programfiles"), u"c:\\program files\\");
  os.createDir(u"c:\\Program Files (x86)");
  EXPECT_EQ(th.GetWinFolder(u"programfiles"), u"c:\\program files (x86)\\");
  os.regWriteString(RegRoot::LocalMachine, u"Software\\Microsoft\\Windows\\CurrentVersion", u"ProgramFilesDir",
                    u"D:\\Apps\\Programs");
  EXPECT_EQ(th.GetWinFolder(u"programfiles"), u"d:\\apps\\programs\\");
  os.regWriteString(RegRoot::CurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                    u"Favorites", u"C:\\Users\\X\\Favs");
  EXPECT_EQ(th.GetWinFolder(u"favorites"), u"c:\\users\\x\\favs\\");
  EXPECT_EQ(th.GetWinFolder(u"alldesktop"), u"c:\\users\\public\\desktop\\");
  EXPECT_EQ(th.GetWinFolder(u"allprograms"), u"c:\\documents and settings\\all users\\start menu\\programs\\");
  EXPECT_EQ(th.GetWinFolder(u"allstartup"), u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\startup\\");
  // Nothing at all: the empty value still ends with "\".
  EXPECT_EQ(th.GetWinFolder(u"appdata"), u"\\");

  // Each row has its own minimum length: "e:\winnt\" is refused for windows yet used to build
  // system32, while "e:\windows10\" is taken.
  os.environment[u"windir"] = u"E:\\WinNT";  // shorter than the row's limit: missing
  EXPECT_EQ(th.GetWinFolder(u"windows"), u"c:\\windows\\");
  EXPECT_EQ(th.GetWinFolder(u"system32"), u"e:\\winnt\\system32\\");
  os.environment[u"windir"] = u"E:\\Windows10";
  EXPECT_EQ(th.GetWinFolder(u"windows"), u"e:\\windows10\\");
  // homedrive plus homepath stand in for the profile in alldesktop and allprograms.
  os.environment[u"homedrive"] = u"D:";
  os.environment[u"homepath"] = u"\\Home\\Ann";
  EXPECT_EQ(th.GetWinFolder(u"alldesktop"), u"d:\\home\\ann\\desktop\\");
  EXPECT_EQ(th.GetWinFolder(u"allprograms"), u"d:\\home\\ann\\start menu\\programs\\");
  os.environment[u"programdata"] = u"D:\\ProgramData";
  EXPECT_EQ(th.GetWinFolder(u"allstartup"), u"d:\\programdata\\microsoft\\windows\\start menu\\programs\\startup\\");
  // allprofile is the common desktop folder with its last part dropped.
  os.shellFolders[csidl::CommonDesktop] = u"F:\\Shared\\Everyone\\Desktop";
  EXPECT_EQ(th.GetWinFolder(u"allprofile"), u"f:\\shared\\everyone\\");
}

// "c:\t\" has 5 characters and is refused. The system temp path comes next, then the Desktop
// folder's parent plus "appdata\local\temp". A TEMP that is long enough wins over the Desktop
// source.
TEST_F(WinFolder, TempRowOrder) {
  os.environment[u"temp"] = u"C:\\T";  // "C:\T\" is too short: the next source is used
  EXPECT_EQ(th.GetWinFolder(u"temp"), u"c:\\users\\user\\appdata\\local\\temp\\");
  os.environment.erase(u"temp");
  os.systemTempPath = u"C:\\SysTemp\\Dir\\";
  EXPECT_EQ(th.GetWinFolder(u"temp"), u"c:\\systemp\\dir\\");
  os.systemTempPath.clear();
  os.shellFolders[csidl::Desktop] = u"C:\\Users\\Bob\\Desktop";
  EXPECT_EQ(th.GetWinFolder(u"temp"), u"c:\\users\\bob\\appdata\\local\\temp\\");
  os.environment[u"temp"] = u"C:\\Long\\Enough";
  EXPECT_EQ(th.GetWinFolder(u"temp"), u"c:\\long\\enough\\");
}

TEST_F(WinFolder, LowerCasesOnlyAscii) {
  os.shellFolders[csidl::Windows] = u"C:\\\u00C9CRAN\\Windows";
  EXPECT_EQ(th.GetWinFolder(u"windows"), u"c:\\\u00C9cran\\windows\\");
}

// ".txt" points to "txtfile", whose default names itself, and its open command is the program plus
// " \"%1\"". A registry write that fails throws Failure.
TEST_F(WinFolder, SetFileAssocWritesThreeDefaults) {
  th.setFileAssoc(u"txt", u"c:\\app\\x.exe");
  EXPECT_EQ(os.regReadString(RegRoot::ClassesRoot, u".txt", u""), u"txtfile");
  EXPECT_EQ(os.regReadString(RegRoot::ClassesRoot, u"txtfile", u""), u"txtfile");
  EXPECT_EQ(os.regReadString(RegRoot::ClassesRoot, u"txtfile\\shell\\open\\command", u""), u"c:\\app\\x.exe \"%1\"");
  os.readOnlyRoots.insert(RegRoot::ClassesRoot);
  EXPECT_THROW(th.setFileAssoc(u"doc", u"c:\\app\\y.exe"), Failure);
}

// Input every 150 ms gives pumps at 150 through 900, six within the second, yet the wait still
// lasts the whole second. A zero-second pause pumps nothing.
TEST_F(WinFolder, PauseWaitsTheWholeTimeAndPumpsOnInput) {
  os.inputEveryMs = 150;
  const uint32_t start = os.tickCount();
  th.pause(1);
  EXPECT_GE(os.tickCount() - start, 1000u);
  EXPECT_LE(os.tickCount() - start, 1150u);
  EXPECT_EQ(os.messagePumps, 6);  // input arrived 6 times within the second
  os.messagePumps = 0;
  th.pause(0);
  EXPECT_EQ(os.messagePumps, 0);
}

#else  // _WIN32: the real services, under Wine

// Brings a system answer to GetWinFolder's form: ASCII lower case and one trailing backslash.
std::u16string lowerSlash(const std::wstring& s) {
  text t = asciiLower(fromWide(s));
  if (t.empty() || t.back() != u'\\') t += u'\\';
  return t;
}

TEST(WinFolderReal, AnswersOfTheSystem) {
  Win32Os os;
  TextHandler th(os);
  wchar_t buf[MAX_PATH];
  GetWindowsDirectoryW(buf, MAX_PATH);
  EXPECT_EQ(th.GetWinFolder(u"Windows"), lowerSlash(buf));
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_STARTUP, nullptr, 0, buf)));
  EXPECT_EQ(th.GetWinFolder(u"allstartup"), lowerSlash(buf));
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, buf)));
  EXPECT_EQ(th.GetWinFolder(u"programfiles"), lowerSlash(buf));
  // A 32-bit process on 64-bit Windows must see the x86 folder.
  if (sizeof(void*) == 4) {
    // A 32-bit program gets the 32-bit answer on a 64-bit system.
    BOOL wow = FALSE;
    if (IsWow64Process(GetCurrentProcess(), &wow) && wow) {
      EXPECT_EQ(th.GetWinFolder(u"programfiles"), u"c:\\program files (x86)\\");
    }
  }
  EXPECT_EQ(th.GetWinFolder(u"unknown"), u"c:\\");
  text appdata = th.GetWinFolder(u"appdata");
  EXPECT_GE(appdata.size(), 11u);
  EXPECT_EQ(appdata, asciiLower(appdata));
}

// TEMP is saved and put back at the end; EXPECT failures do not return early, so the restore is
// reached. The system temp path answers when TEMP is unset or too short.
TEST(WinFolderReal, TempFallsBackToTheSystemTempPath) {
  Win32Os os;
  TextHandler th(os);
  auto saved = os.getEnv(u"TEMP");
  auto systemTemp = [] {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    return lowerSlash(std::wstring(buf, n));
  };
  os.setEnv(u"TEMP", std::nullopt);
  EXPECT_EQ(th.GetWinFolder(u"temp"), systemTemp());
  os.setEnv(u"TEMP", text(u"C:\\T"));  // "c:\t\" is too short: treated as missing
  EXPECT_EQ(th.GetWinFolder(u"temp"), systemTemp());
  os.setEnv(u"TEMP", text(u"C:\\Some\\Temp\\Dir"));
  EXPECT_EQ(th.GetWinFolder(u"temp"), u"c:\\some\\temp\\dir\\");
  os.setEnv(u"TEMP", saved);
}

TEST(WinFolderReal, SetFileAssocInTheClassesRoot) {
  Win32Os os;
  TextHandler th(os);
  th.setFileAssoc(u"qhtesttxt", u"c:\\app\\x.exe");
  EXPECT_EQ(os.regReadString(RegRoot::ClassesRoot, u".qhtesttxt", u""), u"qhtesttxtfile");
  EXPECT_EQ(os.regReadString(RegRoot::ClassesRoot, u"qhtesttxtfile", u""), u"qhtesttxtfile");
  EXPECT_EQ(os.regReadString(RegRoot::ClassesRoot, u"qhtesttxtfile\\shell\\open\\command", u""), u"c:\\app\\x.exe \"%1\"");
  os.regDeleteKeyTree(RegRoot::ClassesRoot, u".qhtesttxt");
  os.regDeleteKeyTree(RegRoot::ClassesRoot, u"qhtesttxtfile");
}

// A timer procedure runs only when a message loop dispatches its WM_TIMER. A count of 2 or more
// over the second therefore shows that pause dispatched messages.
int timerFired = 0;
void CALLBACK countTimer(HWND, UINT, UINT_PTR, DWORD) { ++timerFired; }

TEST(WinFolderReal, PauseKeepsMessagesFlowing) {
  Win32Os os;
  TextHandler th(os);
  // Timer messages for this thread arrive during the wait and are dispatched by it.
  UINT_PTR id = SetTimer(nullptr, 0, 200, countTimer);
  DWORD start = GetTickCount();
  th.pause(1);
  DWORD elapsed = GetTickCount() - start;
  KillTimer(nullptr, id);
  // 990 rather than 1000 leaves room for the coarse tick of GetTickCount.
  EXPECT_GE(elapsed, 990u);
  EXPECT_GE(timerFired, 2);
}

#endif

}  // namespace
}  // namespace qh
