#!/usr/bin/python3
"""Reads the winget manifests packsmithc wrote as YAML, checks them against the format's rules
and the package they describe, and prints the fields the Windows test compares with a real
install, one FIELD=VALUE a line.

winget_fields.py MANIFEST_DIR PACKAGE
"""
import glob
import hashlib
import os
import re
import sys

import yaml

folder, package = sys.argv[1], sys.argv[2]
problems = []


def load(pattern):
    files = glob.glob(os.path.join(folder, pattern))
    if len(files) != 1:
        problems.append("expected one %s, found %r" % (pattern, files))
        return {}
    with open(files[0], encoding="utf-8") as f:
        return yaml.safe_load(f)


installer = load("*.installer.yaml")
locale = load("*.locale.*.yaml")
version = [yaml.safe_load(open(f, encoding="utf-8")) for f in glob.glob(os.path.join(folder, "*.yaml"))
           if not f.endswith(".installer.yaml") and ".locale." not in f]
version = version[0] if len(version) == 1 else problems.append("expected one version manifest") or {}

for name, m, kind in (("version", version, "version"), ("installer", installer, "installer"),
                      ("defaultLocale", locale, "defaultLocale")):
    if m.get("ManifestType") != kind:
        problems.append("%s: ManifestType %r" % (name, m.get("ManifestType")))
    if not re.fullmatch(r"1\.(1[0-9]|[2-9][0-9])\.\d+", str(m.get("ManifestVersion", ""))):
        problems.append("%s: ManifestVersion %r is not 1.10 or newer" % (name, m.get("ManifestVersion")))
    for field in ("PackageIdentifier", "PackageVersion"):
        if not isinstance(m.get(field), str):
            problems.append("%s: %s is not a text: %r" % (name, field, m.get(field)))
ids = {m.get("PackageIdentifier") for m in (version, installer, locale)}
if len(ids) != 1 or not re.fullmatch(r"[^.\s\\/:*?\"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?\"<>|\x01-\x1f]{1,32}){1,7}",
                                      ids.pop() or ""):
    problems.append("PackageIdentifier differs or breaks the format's pattern")
for field in ("Publisher", "PackageName", "License", "ShortDescription"):
    if not isinstance(locale.get(field), str) or len(locale[field]) < 2:
        problems.append("defaultLocale: %s missing" % field)

entry = (installer.get("AppsAndFeaturesEntries") or [{}])[0]
switches = installer.get("InstallerSwitches") or {}
installers = installer.get("Installers") or [{}]
with open(package, "rb") as f:
    sha = hashlib.sha256(f.read()).hexdigest().upper()
if installers[0].get("InstallerSha256") != sha:
    problems.append("InstallerSha256 %r is not the package's %s" % (installers[0].get("InstallerSha256"), sha))
expect = {"InstallerType": "exe", "Scope": "machine", "ElevationRequirement": "elevatesSelf"}
for k, v in expect.items():
    if installer.get(k) != v:
        problems.append("installer: %s is %r, not %r" % (k, installer.get(k), v))
if installers[0].get("Architecture") != "x86":
    problems.append("installer: Architecture %r" % installers[0].get("Architecture"))
codes = {c.get("InstallerReturnCode"): c.get("ReturnResponse") for c in installer.get("ExpectedReturnCodes") or []}
if codes != {1: "cancelledByUser", 2: "invalidParameter", 3: "contactSupport", 5: "downgrade"}:
    problems.append("ExpectedReturnCodes %r" % codes)

if problems:
    for p in problems:
        print("PROBLEM=" + p)
    sys.exit(1)
fields = {"DisplayName": entry.get("DisplayName"), "DisplayVersion": entry.get("DisplayVersion"),
          "Publisher": entry.get("Publisher"), "ProductCode": entry.get("ProductCode"),
          "Silent": switches.get("Silent"), "SilentWithProgress": switches.get("SilentWithProgress"),
          "InstallLocation": switches.get("InstallLocation"), "Log": switches.get("Log"),
          "PackageVersion": installer.get("PackageVersion")}
for k, v in fields.items():
    print("%s=%s" % (k, v))
