// The version text as the fixed file info and the string fields of the package carry it.
#include "builder/deploy/package_identity.h"
#include "builder/deploy/winget_manifests.h"

#include <gtest/gtest.h>

namespace qh::builder::deploy {
namespace {

TEST(VersionNumbers, NumbersArePaddedOtherTextKeepsItsWords) {
  struct Case {
    const char16_t* version;
    std::array<uint16_t, 4> parts;
    bool numeric;
    const char16_t* display;
  } cases[] = {
      {u"1.00", {1, 0, 0, 0}, true, u"1.00.0.0"},
      {u"2.5.1", {2, 5, 1, 0}, true, u"2.5.1.0"},
      {u"1.2.3.4", {1, 2, 3, 4}, true, u"1.2.3.4"},
      {u"7", {7, 0, 0, 0}, true, u"7.0.0.0"},
      {u"65535.0", {65535, 0, 0, 0}, true, u"65535.0.0.0"},
      {u"65536.0", {}, false, u"65536.0"},
      {u"1.2.3.4.5", {}, false, u"1.2.3.4.5"},
      {u"1.0 beta", {}, false, u"1.0 beta"},
      {u"v1.0", {}, false, u"v1.0"},
      {u"1..0", {}, false, u"1..0"},
      {u"1.0.", {}, false, u"1.0."},
      {u"", {}, false, u""},
      {u"0000000001.0", {}, false, u"0000000001.0"},
  };
  for (const Case& c : cases) {
    const VersionNumbers v = versionNumbers(c.version);
    EXPECT_EQ(v.parts, c.parts) << toUtf8(c.version);
    EXPECT_EQ(v.numeric, c.numeric) << toUtf8(c.version);
    EXPECT_EQ(v.display, c.display) << toUtf8(c.version);
  }
}

TEST(IconFile, DamagedFilesAreRefused) {
  EXPECT_FALSE(readIconFile({0, 0, 2, 0, 1, 0}).ok()) << "a cursor file";
  // One image that claims more bytes than the file holds.
  std::vector<uint8_t> ico{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x40, 0, 0, 0, 22, 0, 0, 0};
  Result<std::vector<IconImage>> images = readIconFile(ico);
  EXPECT_FALSE(images.ok());
  EXPECT_NE(images.error().find(u"outside"), text::npos) << toUtf8(images.error());
  ico.resize(22 + 0x40);
  images = readIconFile(ico);
  ASSERT_TRUE(images.ok()) << toUtf8(images.error());
  ASSERT_EQ(images->size(), 1u);
  EXPECT_EQ((*images)[0].bitCount, 32);
}

}  // namespace
}  // namespace qh::builder::deploy

namespace qh::builder::deploy {
namespace {

// The installer manifest says what setup will do: all users elevating itself, the current user
// without elevation, or for Ask the one file under both scopes with the switch of each; and the
// architecture of the program it installs.
TEST(WingetScope, TheInstallerManifestFollowsInstallForAnd64Bit) {
  struct Case {
    formats::InstallScope scope;
    bool x64;
    std::vector<std::string> has, hasNot;
  };
  const Case cases[] = {
      {formats::InstallScope::Machine, false,
       {"\nScope: machine\nElevationRequirement: elevatesSelf\n", "- Architecture: x86\n"}, {"Custom:"}},
      {formats::InstallScope::User, true, {"\nScope: user\n", "- Architecture: x64\n"}, {"ElevationRequirement", "Custom:"}},
      {formats::InstallScope::Ask, false,
       {"- Architecture: x86\n  Scope: machine\n  ElevationRequirement: elevatesSelf\n  InstallerSwitches:\n    Custom: /ALLUSERS\n",
        "- Architecture: x86\n  Scope: user\n  InstallerSwitches:\n    Custom: /CURRENTUSER\n"},
       {"\nScope:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(formats::formatScope(c.scope)));
    WingetInput in;
    in.progName = u"Notes";
    in.company = u"Acme";
    in.version = u"1.0";
    in.installerUrl = u"https://example.org/notes.exe";
    in.installerSha256 = "AB";
    in.scope = c.scope;
    in.x64 = c.x64;
    const Result<WingetManifests> m = wingetManifests(in);
    ASSERT_TRUE(m.ok()) << toUtf8(m.error());
    ASSERT_EQ(m->files.size(), 3u);
    const std::string& installer = m->files[1].content;
    for (const std::string& part : c.has) EXPECT_NE(installer.find(part), std::string::npos) << part << installer;
    for (const std::string& part : c.hasNot) EXPECT_EQ(installer.find(part), std::string::npos) << part << installer;
  }
}

}  // namespace
}  // namespace qh::builder::deploy
