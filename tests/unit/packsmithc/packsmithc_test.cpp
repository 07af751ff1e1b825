// packsmithc natively on Linux: its command line, the project's relative paths, and a whole
// deployment into a single-file package over the real file system.
#include "tools/packsmithc/packsmithc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "archive/sevenzip_reader.h"
#include "archive/sevenzip_writer.h"
#include "platform/posix/posix_os.h"
#include "shared/text_file.h"
#include "support/test_paths.h"

namespace qh::packsmithc {
namespace {

namespace fs = std::filesystem;

TEST(PacksmithcArgs, TheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    Command command;
    const char* errorHolds;
  } cases[] = {
      {{}, true, Command::Help, ""},
      {{"--help"}, true, Command::Help, ""},
      {{"deploy", "a.qhp"}, true, Command::Deploy, ""},
      {{"deploy", "a.qhp", "--mode", "files", "--out", "o", "--quiet", "--drive", "C=/srv"}, true, Command::Deploy, ""},
      {{"check", "a.qhp"}, true, Command::Check, ""},
      {{"build", "a.qhp"}, false, Command::Help, "unknown command"},
      {{"deploy"}, false, Command::Help, "give a project"},
      {{"deploy", "a.qhp", "--mode", "zip"}, false, Command::Help, "--mode takes sfx or files"},
      {{"deploy", "a.qhp", "--out"}, false, Command::Help, "--out needs a value"},
      {{"deploy", "a.qhp", "--drive", "CC"}, false, Command::Help, "LETTER=FOLDER"},
      {{"deploy", "a.qhp", "--fast"}, false, Command::Help, "unknown option --fast"},
      {{"deploy", "a.qhp", "b.qhp"}, false, Command::Help, "more than one project"},
      {{"deploy", "a.qhp", "--sign", "c.pfx", "--sign-pass-env", "PASS"}, true, Command::Deploy, ""},
      {{"deploy", "a.qhp", "--sign-pass-env", "PASS"}, false, Command::Help, "--sign-pass-env goes with --sign"},
      {{"deploy", "a.qhp", "--sign"}, false, Command::Help, "--sign needs a value"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    std::string error;
    const auto o = parseArgs(c.args, error);
    ASSERT_EQ(o.has_value(), c.ok) << error;
    if (o) EXPECT_EQ(o->command, c.command);
    EXPECT_NE(error.find(c.errorHolds), std::string::npos) << error;
  }
  std::string error;
  const auto o = parseArgs({"deploy", "a.qhp", "--mode", "files", "--drive", "c=/srv"}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->mode, builder::deploy::Mode::InstallationFiles);
  ASSERT_EQ(o->drives.size(), 1u);
  EXPECT_EQ(o->drives[0].letter, u'c');
  EXPECT_EQ(o->drives[0].root, "/srv");
}

PathStyle linuxStyle() {
  return {[](const std::string& p) { return PosixOs::windowsPath(fs::absolute(p).lexically_normal()); },
          [](const text& p) { return toUtf8(p); }};
}

TEST(PacksmithcPaths, RelativePathsAreTakenFromTheProjectFolder) {
  struct Case {
    text in, out;
  } cases[] = {
      {u"files\\notes.exe", u"Z:\\p\\files\\notes.exe"},
      {u"files/doc/readme.txt", u"Z:\\p\\files\\doc\\readme.txt"},
      {u".\\logo.bmp", u"Z:\\p\\logo.bmp"},
      {u"c:\\build\\x.exe", u"c:\\build\\x.exe"},
      {u"\\\\server\\share\\x.exe", u"\\\\server\\share\\x.exe"},
      {u"/srv/build/x.exe", u"Z:\\srv\\build\\x.exe"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.in));
    EXPECT_EQ(resolveProjectPath(c.in, u"Z:\\p\\", linuxStyle()), c.out);
  }
  builder::Project p;
  p.files = {u"Minimal: files\\notes.exe (desktop)", u"Extras: doc\\a.txt,docs (copy)"};
  resolveProjectPaths(p, u"Z:\\p\\", linuxStyle());
  EXPECT_EQ(p.files, (std::vector<text>{u"Minimal: Z:\\p\\files\\notes.exe (desktop)",
                                        u"Extras: Z:\\p\\doc\\a.txt,docs (copy)"}));
}

// A project kept with relative paths, deployed into one package whose parts are the module, the
// configuration and a 7z archive of the deployment's files.
class PacksmithcDeploy : public ::testing::Test {
 protected:
  qh::test::ScratchDir scratch{"packsmithc"};
  PosixOs os;
  fs::path project = scratch / "proj/demo.qhp";
  fs::path tools = scratch / "tools";

  void SetUp() override {
    qh::test::writeBytes(tools / "setup.exe", "MZ setup stand-in");
    qh::test::writeBytes(tools / "quillheron.sfx", "MZ module stand-in");
    qh::test::writeBytes(tools / "config.txt", ";!@Install@!UTF-8!\r\nRunProgram=\"setup.exe\"\r\n;!@InstallEnd@!\r\n");
    qh::test::writeBytes(scratch / "proj/files/demo.exe", std::string(5000, 'x'));
    qh::test::writeBytes(scratch / "proj/files/doc/readme.txt", "read me\r\n");
    qh::test::writeBytes(scratch / "proj/licence.txt", "licence");
    writeProject({u"File=Minimal: files\\demo.exe (desktop)", u"File=Minimal: files/doc/readme.txt,docs (copy)"});
  }
  void writeProject(const std::vector<text>& fileLines) {
    std::vector<text> lines{u"[Crateline Project v2.00]", u"Company=Acme", u"ProgName=Demo Tool", u"Version=1.0",
                            u"Logo=", u"Icon=", u"Agreement=licence.txt", u"Feedback=", u"Group=Minimal"};
    lines.insert(lines.end(), fileLines.begin(), fileLines.end());
    qh::test::writeBytes(project, "");
    ASSERT_TRUE(writeTextFile(os, PosixOs::windowsPath(project), lines));
  }
  int deploy(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"deploy", project.string(), "--tools", tools.string(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string error;
    auto o = parseArgs(args, error);
    EXPECT_TRUE(o) << error;
    errors = std::tmpfile();
    const int code = run(os, *o, linuxStyle(), errors);
    std::rewind(errors);
    char buf[4096] = {};
    errorText = std::string(buf, std::fread(buf, 1, sizeof buf - 1, errors));
    std::fclose(errors);
    return code;
  }
  std::FILE* errors = nullptr;
  std::string errorText;
};

TEST_F(PacksmithcDeploy, BuildsTheSingleFilePackage) {
  ASSERT_EQ(deploy(), 0) << errorText;
  const fs::path package = scratch / "proj/_deployment/demo.exe";
  ASSERT_TRUE(fs::exists(package));
  const std::string bytes = qh::test::readBytes(package);
  EXPECT_EQ(bytes.rfind("MZ module stand-in;!@Install@!UTF-8!", 0), 0u);
  // Only the package and the agreement stay.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(scratch / "proj/_deployment")) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"agreement.txt", "demo.exe"}));

  sevenzip::FileInput input;
  ASSERT_TRUE(input.open(package));
  const size_t base = bytes.find("7z\xbc\xaf\x27\x1c");
  ASSERT_NE(base, std::string::npos);
  sevenzip::Archive archive;
  ASSERT_EQ(archive.open(input, base), sevenzip::Result::Ok);
  std::vector<text> names;
  for (uint32_t i = 0; i < archive.count(); ++i) names.push_back(archive.entry(i).name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<text>{u"agreement.txt", u"setup.exe", u"setup.ini", u"setup.qhs"}));
}

TEST_F(PacksmithcDeploy, FilesModeIntoAnOutFolder) {
  ASSERT_EQ(deploy({"--mode", "files", "--out", (scratch / "out").string()}), 0) << errorText;
  for (const char* f : {"setup.ini", "setup.qhs", "setup.exe", "agreement.txt"}) EXPECT_TRUE(fs::exists(scratch / "out" / f)) << f;
  std::vector<text> ini;
  ASSERT_TRUE(readTextFile(os, PosixOs::windowsPath(scratch / "out/setup.ini"), ini));
  EXPECT_NE(std::find(ini.begin(), ini.end(), u"File=readme.txt,docs"), ini.end());
}

TEST_F(PacksmithcDeploy, FailuresEndWithOneLineAndExitCodeOne) {
  fs::remove(tools / "quillheron.sfx");
  EXPECT_EQ(deploy(), 1);
  EXPECT_NE(errorText.find("quillheron.sfx"), std::string::npos) << errorText;
  EXPECT_FALSE(fs::exists(scratch / "proj/_deployment/demo.exe"));

  writeProject({u"File=Minimal: files\\demo.exe (desktop)", u"File=Minimal: files\\gone.txt (copy)"});
  EXPECT_EQ(deploy(), 1);
  EXPECT_NE(errorText.find("gone.txt"), std::string::npos) << errorText;

  qh::test::writeBytes(project, "not a project\r\n");
  EXPECT_EQ(deploy(), 2);
  EXPECT_NE(errorText.find("is not a Crateline Wizard project file"), std::string::npos) << errorText;
}

// Signing needs a certificate, its password and a program osslsigncode accepts; without any of
// them nothing is left that looks like a finished package. (A real signature is made and checked
// by tests/wine/unattended, on the real setup.exe.)
TEST_F(PacksmithcDeploy, SigningProblemsStopTheDeployment) {
  const std::string pfx = (scratch / "signer.pfx").string();
  EXPECT_EQ(deploy({"--sign", pfx}), 2);
  EXPECT_NE(errorText.find("cannot read the certificate"), std::string::npos) << errorText;

  qh::test::writeBytes(scratch / "signer.pfx", "not a certificate");
  ::unsetenv("QH_PACKSMITHC_TEST_PASS");
  EXPECT_EQ(deploy({"--sign", pfx, "--sign-pass-env", "QH_PACKSMITHC_TEST_PASS"}), 2);
  EXPECT_NE(errorText.find("QH_PACKSMITHC_TEST_PASS is not set"), std::string::npos) << errorText;

  ::setenv("QH_PACKSMITHC_TEST_PASS", "secret", 1);
  EXPECT_EQ(deploy({"--sign", pfx, "--sign-pass-env", "QH_PACKSMITHC_TEST_PASS"}), 1);
  EXPECT_NE(errorText.find("osslsigncode"), std::string::npos) << errorText;
  EXPECT_EQ(errorText.find("secret"), std::string::npos) << errorText;
  EXPECT_FALSE(fs::exists(scratch / "proj/_deployment/demo.exe"));
  ::unsetenv("QH_PACKSMITHC_TEST_PASS");
}

}  // namespace
}  // namespace qh::packsmithc
