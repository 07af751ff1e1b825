// Who an installation is for (every user or the current one) and where a 64-bit program goes:
// the decisions, as plain functions of the setting, the switches and how the process sees
// Windows, so they can be tested against the sandbox machine; and ScopedOs, the one place that
// turns them into registry roots, views and shell folders for the engines, which keep writing
// "HKEY_LOCAL_MACHINE", the classes root and the all-users folders as they always did.
#pragma once

#include <optional>

#include "formats/install_scope.h"
#include "installer/setup_config.h"
#include "installer/setup_switches.h"
#include "platform/os.h"
#include "shared/text_handler.h"

namespace qh::installer {

using formats::InstallScope;

// What start-up knows when it decides.
struct ScopeFacts {
  InstallScope setting = InstallScope::Machine;   // setup.ini's Scope line
  bool x64 = false;                               // setup.ini's Arch line
  ScopeSwitch scopeSwitch = ScopeSwitch::Unset;   // /ALLUSERS, /CURRENTUSER
  bool uninstall = false;
  bool silent = false;
  ProcessKind process = ProcessKind::Windows32;
  bool elevated = false;
  bool administrator = false;
  bool elevatedCopy = false;                      // started by runElevated (/ELEVATED)
};

struct ScopeStart {
  enum class Action { Go, Elevate, Refuse } action = Action::Go;
  // Machine or User; Ask when the wizard's first page is to ask.
  InstallScope scope = InstallScope::Machine;
  int exitCode = 0;   // Refuse: what the process ends with
  text message;       // Refuse: why
};

inline constexpr char16_t kNeeds64BitWindows[] = u"This program needs a 64-bit version of Windows.";

// Before the wizard or the silent run does anything: go on, start again elevated (an all-users
// run without administrator rights), or end (a 64-bit program on 32-bit Windows, a switch that
// contradicts the setting).
ScopeStart decideScopeStart(const ScopeFacts& facts);

// What Ask mode proposes: the current user for someone who cannot become administrator.
InstallScope askDefault(bool administrator);

// The elevated run's command line: the same, with "/ELEVATED /ALLUSERS" in front (/ALLUSERS
// unless it is there), so that the answer already given is not asked again, and a copy that the
// system started without the rights does not start yet another one.
text elevatedParameters(text_view commandLine);

// Starts `exePath` again elevated (verb "runas") with elevatedParameters and waits for it. Its
// exit code; nothing when it did not start (the prompt was declined).
std::optional<int> runElevated(Os& os, const text& exePath, const text& commandLine);

// Where an installation's registry data goes: the classes root of its associations (with the
// key under which classes live there), the root of its HKEY_LOCAL_MACHINE values and uninstall
// entry, in the view its programs read.
struct RegistryPlaces {
  RegRoot classes = RegRoot::ClassesRoot;
  text classesKey;                 // "" or "Software\Classes"
  RegRoot software = RegRoot::LocalMachine;
};
RegistryPlaces registryPlaces(InstallScope scope, bool x64);

// The shell folder the scope uses in place of an all-users one (Desktop, Programs, Startup).
int scopedShellFolder(InstallScope scope, int csidl);

// The folders the scopes and architectures choose between, as this machine names them.
struct ScopeFolders {
  text programFiles;     // the 32-bit answer, the folder setup.ini was read with
  text programFiles64;   // ProgramW6432 (the 64-bit Program Files), with a closing "\"
  text system32;         // the system folder setup.ini was read with
  text system64;         // the 64-bit system folder as this process reaches it
  text userPrograms;     // %LOCALAPPDATA%\Programs\ (a user's own programs)
};
ScopeFolders scopeFolders(Os& os, TextHandler& handler);

// The folder the Location page proposes: the user's own programs folder and the program name
// for a current-user install (a screensaver too), the 64-bit Program Files or system folder
// for a 64-bit program, and the configuration's folder otherwise.
text installFolderFor(const SetupConfig& config, InstallScope scope, bool x64, const ScopeFolders& folders);

// A path below the alias "sysnative" as Windows itself names it ("system32"): what goes into
// settings that 64-bit Windows reads, such as the current screensaver.
text systemPathAsWindowsSeesIt(const text& path);

// The registry lines an installation for `scope` writes: a current-user installation has no
// rights under HKEY_LOCAL_MACHINE, so those lines are left out (`skipped` gets them).
std::vector<RegistryLine> linesForScope(const std::vector<RegistryLine>& lines, InstallScope scope,
                                        std::vector<RegistryLine>* skipped = nullptr);

// The machine as an installation of one scope and architecture sees it: registry roots and the
// all-users shell folders are those of registryPlaces and scopedShellFolder. Only the registry
// and the shell's folders are wrapped; everything else goes to the machine unchanged.
class ScopedOs final : public ForwardingOs {
 public:
  explicit ScopedOs(Os& os) : ForwardingOs(os), os_(os) {}
  void setScope(InstallScope scope, bool x64) {
    scope_ = scope;
    x64_ = x64;
  }
  InstallScope scope() const { return scope_; }
  bool x64() const { return x64_; }

  bool regKeyExists(RegRoot root, const text& key) override { return os_.regKeyExists(mapRoot(root), mapKey(root, key)); }
  Result<> regCreateKey(RegRoot root, const text& key) override {
    return os_.regCreateKey(mapRoot(root), mapKey(root, key));
  }
  std::optional<text> regReadString(RegRoot root, const text& key, const text& name) override {
    return os_.regReadString(mapRoot(root), mapKey(root, key), name);
  }
  std::optional<uint32_t> regReadDword(RegRoot root, const text& key, const text& name) override {
    return os_.regReadDword(mapRoot(root), mapKey(root, key), name);
  }
  Result<> regWriteString(RegRoot root, const text& key, const text& name, const text& value) override {
    return os_.regWriteString(mapRoot(root), mapKey(root, key), name, value);
  }
  Result<> regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) override {
    return os_.regWriteExpandString(mapRoot(root), mapKey(root, key), name, value);
  }
  Result<> regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) override {
    return os_.regWriteDword(mapRoot(root), mapKey(root, key), name, value);
  }
  Result<> regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) override {
    return os_.regWriteBinary(mapRoot(root), mapKey(root, key), name, value);
  }
  Result<> regDeleteValue(RegRoot root, const text& key, const text& name) override {
    return os_.regDeleteValue(mapRoot(root), mapKey(root, key), name);
  }
  Result<> regDeleteKeyTree(RegRoot root, const text& key) override {
    return os_.regDeleteKeyTree(mapRoot(root), mapKey(root, key));
  }
  std::vector<text> regSubKeys(RegRoot root, const text& key) override { return os_.regSubKeys(mapRoot(root), mapKey(root, key)); }
  Result<> regDeleteEmptyKey(RegRoot root, const text& key) override {
    return os_.regDeleteEmptyKey(mapRoot(root), mapKey(root, key));
  }

  text shellFolder(int csidl) override { return os_.shellFolder(scopedShellFolder(scope_, csidl)); }

 private:
  RegRoot mapRoot(RegRoot root) const;
  text mapKey(RegRoot root, const text& key) const;

  Os& os_;
  InstallScope scope_ = InstallScope::Machine;
  bool x64_ = false;
};

}  // namespace qh::installer
