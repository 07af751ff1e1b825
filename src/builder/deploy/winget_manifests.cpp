#include "builder/deploy/winget_manifests.h"

#include "builder/deploy/setup_ini_mapping.h"
#include "formats/setup_ini.h"

namespace qh::builder::deploy {
namespace {

constexpr char kLocale[] = "en-US";

// What an identifier part may not hold: dots, blanks, path and wildcard characters, controls.
bool forbiddenInId(char16_t c) {
  return c == u'.' || c == u' ' || c == u'\t' || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' ||
         c == u'"' || c == u'<' || c == u'>' || c == u'|' || c < 0x20 || c == 0x7F || c == 0xA0;
}

// A YAML scalar in single quotes: nothing in it is read as a number, a date or a flag ("1.00"
// stays a text, not the number 1).
std::string quoted(const text& value) {
  std::string out = "'";
  for (char c : toUtf8(value)) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string header(const std::string& type, const text& id, const text& version) {
  return "# yaml-language-server: $schema=https://aka.ms/winget-manifest." + type + "." + kWingetSchemaVersion +
         ".schema.json\n\nPackageIdentifier: " + quoted(id) + "\nPackageVersion: " + quoted(version) + "\n";
}

std::string footer(const std::string& type) {
  return "ManifestType: " + type + "\nManifestVersion: " + kWingetSchemaVersion + "\n";
}

}  // namespace

AppsAndFeatures appsAndFeaturesOf(const Project& project) {
  // The installer's own reading of the setup.ini this project deploys: its heading is
  // "<ProgName> v<Version> Setup", and the entry is named after it without " Setup".
  formats::SetupConfig config;
  formats::readSetupIniLines(formats::setupIniLines(setupIniContent(project, {})), {}, config);  // the names only
  AppsAndFeatures a;
  a.displayName = config.progName;
  a.publisher = config.publisher;
  const text& heading = config.setupHeading;
  a.productCode = heading.size() > 6 ? heading.substr(0, heading.size() - 6) : text();
  const text prefix = config.progName + u" v";
  if (a.productCode.size() > prefix.size() && a.productCode.compare(0, prefix.size(), prefix) == 0)
    a.displayVersion = a.productCode.substr(prefix.size());
  return a;
}

text derivePackageId(const text& company, const text& progName) {
  auto part = [](const text& s) {
    text out;
    for (char16_t c : s)
      if (!forbiddenInId(c) && out.size() < 32) out += c;
    return out;
  };
  return part(company) + u"." + part(progName);
}

bool validPackageId(const text& id) {
  size_t parts = 0, length = 0;
  for (size_t i = 0; i <= id.size(); ++i) {
    if (i == id.size() || id[i] == u'.') {
      if (length == 0 || length > 32) return false;
      ++parts;
      length = 0;
    } else if (forbiddenInId(id[i])) {
      return false;
    } else {
      ++length;
    }
  }
  return parts >= 2 && parts <= 8;
}

namespace {
// Scope and ElevationRequirement of an installer of `scope`: none at all for Ask at the top
// (each installer entry has its own).
std::string scopeFields(formats::InstallScope scope, const char* indent) {
  switch (scope) {
    case formats::InstallScope::Machine:
      return std::string(indent) + "Scope: machine\n" + indent + "ElevationRequirement: elevatesSelf\n";
    case formats::InstallScope::User: return std::string(indent) + "Scope: user\n";
    case formats::InstallScope::Ask: break;
  }
  return std::string();
}
}  // namespace

Result<WingetManifests> wingetManifests(const WingetInput& in) {
  WingetManifests m;
  m.packageId = in.packageId.empty() ? derivePackageId(in.company, in.progName) : in.packageId;
  if (!validPackageId(m.packageId)) {
    if (in.packageId.empty())
      return Error{u"no package identifier can be made from the company and program name; give one with --winget-id"};
    return Error{u"--winget-id takes two to eight parts joined by dots (Publisher.Product), without blanks or "
                 u"\\ / : * ? \" < > |, each at most 32 characters, not \"" + in.packageId + u"\""};
  }
  for (char16_t c : in.version) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|') {
      return Error{u"the version \"" + in.version + u"\" holds a character a winget package version may not hold"};
    }
  }
  text url = in.installerUrl;
  if (url.empty()) {
    url = u"https://example.com/REPLACE-WITH-THE-DOWNLOAD-URL/" + in.progName + u".exe";
    m.warnings.push_back("InstallerUrl is a placeholder: give the package's download address with --winget-url");
  } else if (!(url.rfind(u"https://", 0) == 0 || url.rfind(u"http://", 0) == 0) || url.size() <= 8) {
    return Error{u"--winget-url takes an http:// or https:// address, not \"" + url + u"\""};
  }
  const text id = m.packageId, version = in.version;

  std::string v = header("version", id, version);
  v += std::string("DefaultLocale: ") + kLocale + "\n" + footer("version");

  // The package runs setup.exe with its own command line; an all-users setup asks for
  // elevation itself when it needs it, a current-user one never does. The log path goes in quotes, since a user's
  // temporary folder may hold blanks; /D= takes the rest of the line, so winget's order
  // (mode, log, location) keeps it last. /S shows no window at all; /PASSIVE gives the same
  // answers and shows the run's progress in a window that closes by itself.
  std::string i = header("installer", id, version);
  i += "InstallerType: exe\n";
  i += scopeFields(in.scope, "");
  i += "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n"
       "InstallerSwitches:\n"
       "  Silent: /S\n"
       "  SilentWithProgress: /PASSIVE\n"
       "  InstallLocation: /D=<INSTALLPATH>\n"
       "  Log: /LOG=\"<LOGPATH>\"\n"
       "InstallerSuccessCodes:\n- 4\n"
       "ExpectedReturnCodes:\n"
       "- InstallerReturnCode: 1\n  ReturnResponse: cancelledByUser\n"
       "- InstallerReturnCode: 2\n  ReturnResponse: invalidParameter\n"
       "- InstallerReturnCode: 3\n  ReturnResponse: contactSupport\n"
       "- InstallerReturnCode: 5\n  ReturnResponse: downgrade\n"
       "UpgradeBehavior: install\n"
       "AppsAndFeaturesEntries:\n"
       "- DisplayName: " + quoted(in.entry.displayName) + "\n"
       "  Publisher: " + quoted(in.entry.publisher) + "\n"
       "  DisplayVersion: " + quoted(in.entry.displayVersion) + "\n"
       "  ProductCode: " + quoted(in.entry.productCode) + "\n"
       "Installers:\n";
  // The same file once per scope it can install for.
  const std::vector<formats::InstallScope> scopes =
      in.scope == formats::InstallScope::Ask
          ? std::vector<formats::InstallScope>{formats::InstallScope::Machine, formats::InstallScope::User}
          : std::vector<formats::InstallScope>{in.scope};
  for (formats::InstallScope scope : scopes) {
    i += std::string("- Architecture: ") + (in.x64 ? "x64" : "x86") + "\n";
    if (in.scope == formats::InstallScope::Ask) {
      i += scopeFields(scope, "  ");
      i += std::string("  InstallerSwitches:\n    Custom: ") +
           (scope == formats::InstallScope::User ? "/CURRENTUSER" : "/ALLUSERS") + "\n";
    }
    i += "  InstallerUrl: " + quoted(url) + "\n"
         "  InstallerSha256: " + in.installerSha256 + "\n";
  }
  i += footer("installer");

  std::string l = header("defaultLocale", id, version);
  l += std::string("PackageLocale: ") + kLocale + "\n";
  l += "Publisher: " + quoted(in.company) + "\n";
  l += "PackageName: " + quoted(in.progName) + "\n";
  l += "License: " + quoted(u"Proprietary (REPLACE with the licence's name)") + "\n";
  m.warnings.push_back("License is a placeholder: the project names no licence; edit it in the defaultLocale manifest");
  if (!in.copyright.empty()) l += "Copyright: " + quoted(in.copyright) + "\n";
  l += "ShortDescription: " + quoted(in.progName + u" (REPLACE with a one-line description)") + "\n";
  m.warnings.push_back("ShortDescription is a placeholder: the project has no description; edit it in the "
                       "defaultLocale manifest");
  l += footer("defaultLocale");

  m.files = {{id + u".yaml", v}, {id + u".installer.yaml", i}, {id + u".locale." + fromUtf8(kLocale) + u".yaml", l}};
  return m;
}

}  // namespace qh::builder::deploy
