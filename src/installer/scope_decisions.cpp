#include "installer/scope_decisions.h"

#include "installer/install_traces.h"

namespace qh::installer {

ScopeStart decideScopeStart(const ScopeFacts& f) {
  ScopeStart start;
  auto refuse = [&start](text message) {
    start.action = ScopeStart::Action::Refuse;
    start.exitCode = kExitStartUpFailed;
    start.message = std::move(message);
    return start;
  };
  if (f.x64 && f.process == ProcessKind::Windows32) return refuse(kNeeds64BitWindows);

  if (f.uninstall) {
    // The entry of a current-user installation says so on its command line; nothing else is
    // asked: the removal is of what is installed.
    start.scope = f.scopeSwitch == ScopeSwitch::CurrentUser ? InstallScope::User : InstallScope::Machine;
  } else if (f.setting == InstallScope::Machine && f.scopeSwitch == ScopeSwitch::CurrentUser) {
    return refuse(u"This setup installs for all users: /CURRENTUSER does not apply to it.");
  } else if (f.setting == InstallScope::User && f.scopeSwitch == ScopeSwitch::AllUsers) {
    return refuse(u"This setup installs for the current user only: /ALLUSERS does not apply to it.");
  } else if (f.setting != InstallScope::Ask || f.scopeSwitch == ScopeSwitch::Unset) {
    start.scope = f.setting;
    // Nobody is there to answer the first page: the choice it would preselect.
    if (f.setting == InstallScope::Ask && f.silent) start.scope = askDefault(f.administrator);
  } else {
    start.scope = f.scopeSwitch == ScopeSwitch::AllUsers ? InstallScope::Machine : InstallScope::User;
  }
  // A copy started elevated that still has no rights (a system without UAC that ran it as it
  // was) goes on: the first change it cannot make ends its run, where another restart would
  // never end.
  if (start.scope == InstallScope::Machine && !f.elevated && !f.elevatedCopy) start.action = ScopeStart::Action::Elevate;
  return start;
}

InstallScope askDefault(bool administrator) { return administrator ? InstallScope::Machine : InstallScope::User; }

namespace {

text withAllUsers(text_view commandLine) {
  size_t pos = 0;
  while (pos < commandLine.size()) {
    while (pos < commandLine.size() && commandLine[pos] == u' ') ++pos;
    const size_t end = std::min(commandLine.find(u' ', pos), commandLine.size());
    const text_view token = commandLine.substr(pos, end - pos);
    if (equalsNoCase(token, u"/ALLUSERS")) return text(commandLine);
    // /D= and the uninstall arguments take the rest of the line.
    if (equalsNoCase(token.substr(0, 3), u"/D=") || equalsNoCase(token.substr(0, 10), u"/uninstall")) break;
    pos = end;
  }
  size_t lead = 0;
  while (lead < commandLine.size() && commandLine[lead] == u' ') ++lead;
  return lead == commandLine.size() ? text(u"/ALLUSERS") : u"/ALLUSERS " + text(commandLine.substr(lead));
}

}  // namespace

text elevatedParameters(text_view commandLine) {
  return u"/ELEVATED " + withAllUsers(commandLine);
}

std::optional<int> runElevated(Os& os, const text& exePath, const text& commandLine) {
  ShellRequest request;
  request.verb = u"runas";
  request.file = exePath;
  request.parameters = elevatedParameters(commandLine);
  request.directory = exePath.substr(0, exePath.rfind(u'\\') == text::npos ? 0 : exePath.rfind(u'\\'));
  request.wait = true;
  const Result<uint32_t> exitCode = os.shellExecute(request);
  if (!exitCode) return std::nullopt;
  return int(*exitCode);
}

RegistryPlaces registryPlaces(InstallScope scope, bool x64) {
  // A user's classes are seen in HKEY_CLASSES_ROOT above the machine's; 64-bit and 32-bit
  // programs share them there, so a current-user install needs no view.
  if (scope == InstallScope::User) return {RegRoot::CurrentUser, u"Software\\Classes", RegRoot::CurrentUser};
  if (x64) return {RegRoot::ClassesRoot64, text(), RegRoot::LocalMachine64};
  return {};
}

int scopedShellFolder(InstallScope scope, int csidl) {
  if (scope != InstallScope::User) return csidl;
  switch (csidl) {
    case csidl::CommonDesktop: return csidl::DesktopDirectory;
    case csidl::CommonPrograms: return csidl::Programs;
    case csidl::CommonStartup: return csidl::Startup;
  }
  return csidl;
}

namespace {

bool startsWithNoCase(text_view s, text_view prefix) {
  return !prefix.empty() && s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// The folder as the Location page shows it: drive and first letter in capitals.
text shown(text folder) {
  for (size_t i = 0; i < 4 && i < folder.size(); ++i)
    if (folder[i] >= u'a' && folder[i] <= u'z') folder[i] = char16_t(folder[i] - u'a' + u'A');
  return folder;
}

}  // namespace

ScopeFolders scopeFolders(Os& os, TextHandler& handler) {
  ScopeFolders f;
  f.programFiles = shown(handler.GetWinFolder(u"ProgramFiles"));
  f.system32 = handler.GetWinFolder(u"system32");
  const ProcessKind process = os.processKind();
  const std::optional<text> w6432 = os.getEnv(u"ProgramW6432");
  if (w6432 && w6432->size() >= 10) f.programFiles64 = shown(asciiLower(withBackslash(*w6432)));
  else if (process == ProcessKind::Native64) f.programFiles64 = f.programFiles;
  else f.programFiles64 = u"C:\\Program files\\";
  // A 32-bit process reaches the real system folder only by this alias: "system32" is
  // redirected for it.
  f.system64 = process == ProcessKind::Wow64 ? handler.GetWinFolder(u"windows") + u"sysnative\\" : f.system32;
  text local = os.shellFolder(csidl::LocalAppData);
  if (local.empty()) local = os.getEnv(u"LOCALAPPDATA").value_or(text());
  if (local.empty()) local = os.getEnv(u"USERPROFILE").value_or(u"C:\\Users\\Default") + u"\\AppData\\Local";
  f.userPrograms = withBackslash(local) + u"Programs\\";
  return f;
}

text installFolderFor(const SetupConfig& config, InstallScope scope, bool x64, const ScopeFolders& f) {
  if (scope == InstallScope::User) return f.userPrograms + config.progName;
  if (!x64) return config.installFolder;
  if (equalsNoCase(config.installFolder, f.system32)) return f.system64;
  if (startsWithNoCase(config.installFolder, f.programFiles))
    return f.programFiles64 + config.installFolder.substr(f.programFiles.size());
  return config.installFolder;
}

text systemPathAsWindowsSeesIt(const text& path) {
  const text lower = asciiLower(path);
  const size_t at = lower.find(u"\\sysnative\\");
  if (at == text::npos) return path;
  return path.substr(0, at) + u"\\System32\\" + path.substr(at + 11);
}

std::vector<RegistryLine> linesForScope(const std::vector<RegistryLine>& lines, InstallScope scope,
                                        std::vector<RegistryLine>* skipped) {
  if (scope != InstallScope::User) return lines;
  std::vector<RegistryLine> kept;
  // A line naming no root of its own goes where the line before it went.
  RegRoot root = RegRoot::CurrentUser;
  for (const RegistryLine& line : lines) {
    root = selectRegistryRoot(line, root);
    if (root != RegRoot::LocalMachine) kept.push_back(line);
    else if (skipped) skipped->push_back(line);
  }
  return kept;
}

RegRoot ScopedOs::mapRoot(RegRoot root) const {
  const RegistryPlaces places = registryPlaces(scope_, x64_);
  if (root == RegRoot::ClassesRoot) return places.classes;
  if (root == RegRoot::LocalMachine) return places.software;
  return root;
}

text ScopedOs::mapKey(RegRoot root, const text& key) const {
  if (root != RegRoot::ClassesRoot) return key;
  const RegistryPlaces places = registryPlaces(scope_, x64_);
  if (places.classesKey.empty()) return key;
  return key.empty() ? places.classesKey : places.classesKey + u"\\" + key;
}

}  // namespace qh::installer
