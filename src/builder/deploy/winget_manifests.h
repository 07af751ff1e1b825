// The three winget manifests (version, installer, defaultLocale; schema 1.10.0) of a package
// just built. Everything the installer decides (switches, exit codes, the uninstall entry's
// names, scope and elevation) is written from the same rules the installer follows, so the
// manifests agree with what it really does. A field the project does not have gets a
// placeholder that still validates, and a warning.
#pragma once

#include <string>
#include <vector>

#include "builder/project_file.h"
#include "base/text.h"
#include "base/result.h"

namespace qh::builder::deploy {

inline constexpr char kWingetSchemaVersion[] = "1.10.0";

// The uninstall entry as the installer registers it for this project's setup.ini.
struct AppsAndFeatures {
  text displayName, publisher, displayVersion;
  text productCode;  // the entry's key name
};
AppsAndFeatures appsAndFeaturesOf(const Project& project);

struct WingetInput {
  text progName, company, version, copyright;
  AppsAndFeatures entry;
  text packageId;       // --winget-id; empty: derived from company and program name
  text installerUrl;    // --winget-url; empty: a placeholder
  std::string installerSha256;  // of the final (signed) package, upper-case hex
  // "Install for" and "64-bit program": the manifests' Scope, ElevationRequirement and
  // Architecture. Ask lists the one package under both scopes, each with its switch.
  formats::InstallScope scope = formats::InstallScope::Machine;
  bool x64 = false;
};

struct WingetManifest {
  text fileName;        // "Acme.AcmeNotes.installer.yaml"
  std::string content;  // UTF-8 YAML
};

struct WingetManifests {
  text packageId;
  std::vector<WingetManifest> files;  // version, installer, defaultLocale
  std::vector<std::string> warnings;
};

// "Acme Software", "Acme Notes" -> "AcmeSoftware.AcmeNotes": the characters an identifier
// part may not hold are dropped, each part at most 32 characters.
text derivePackageId(const text& company, const text& progName);
bool validPackageId(const text& id);

// The manifests, or an error when a given value cannot be used.
Result<WingetManifests> wingetManifests(const WingetInput& input);

}  // namespace qh::builder::deploy
