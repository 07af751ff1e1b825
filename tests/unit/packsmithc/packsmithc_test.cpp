// packsmithc natively on Linux: its command line, the project's relative paths, and a whole
// deployment into a single-file package over the real file system.
#include "tools/packsmithc/packsmithc.h"

#include <gtest/gtest.h>

#include "support/module_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include "builder/deploy/sha256.h"

#include "archive/sevenzip_reader.h"
#include "archive/sevenzip_writer.h"
#include "archive/zip_reader.h"
#include "platform/posix/posix_os.h"
#include "shared/text_file.h"
#include "support/test_paths.h"

namespace qh::packsmithc {
namespace {

namespace fs = std::filesystem;

// Each case gives the arguments, whether parsing must succeed, the command expected on success,
// and a fragment the error text must contain. The cases cover empty input, each command, every
// option that needs a value, and options that need another option.
TEST(PacksmithcArgs, TheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    Command command;
    const char* errorHolds;
  } cases[] = {
      {{}, false, Command::Help, "give a command"},  // a CI step that lost its arguments fails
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
      {{"deploy", "a.qhp", "--compression", "fast"}, true, Command::Deploy, ""},
      {{"deploy", "a.qhp", "--compression", "ultra"}, false, Command::Help, "--compression takes small or fast"},
  };
  for (const Case& c : cases) {
    std::string trace;
    // The arguments are joined with spaces for SCOPED_TRACE, so a failing case names its own
    // command line in the report.
    for (const auto& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const auto o = parseArgs(c.args);
    const std::string error = toUtf8(o.error());
    // ASSERT_EQ returns from the whole test, so the first case whose success flag is wrong stops
    // the loop and hides the cases after it.
    ASSERT_EQ(o.ok(), c.ok) << error;
    // The command is compared only when parsing succeeded; a failed parse has no options to read.
    if (o) { EXPECT_EQ(o->command, c.command); }
    EXPECT_NE(error.find(c.errorHolds), std::string::npos) << error;
  }
  // A second check that option values land in their fields: "files" becomes InstallationFiles, and
  // the drive letter and root are kept as given, lower-case "c" included.
  const auto o = parseArgs({"deploy", "a.qhp", "--mode", "files", "--drive", "c=/srv"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->mode, builder::deploy::Mode::InstallationFiles);
  ASSERT_EQ(o->drives.size(), 1u);
  EXPECT_EQ(o->drives[0].letter, u'c');
  EXPECT_EQ(o->drives[0].root, "/srv");
}

// Builds the path style used on Linux. The first function makes a native path absolute and
// lexically normal, then gives its Windows form through PosixOs::windowsPath. The second turns
// text into UTF-8 for the native side.
PathStyle linuxStyle() {
  return {[](const std::string& p) { return PosixOs::windowsPath(fs::absolute(p).lexically_normal()); },
          [](const text& p) { return toUtf8(p); }};
}

// Relative paths are joined to the project folder with backslashes, whether written with "\\" or
// "/". A leading ".\\" is dropped. Drive-letter and UNC paths are kept unchanged, a POSIX absolute
// path comes back in the Z: form, and empty input stays empty.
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
  // Project file lines have the form "Group: path[,destination] (flag)". Only the path part is
  // resolved; the group, the destination after the comma and the flag in brackets stay as they
  // were.
  builder::Project p;
  p.files = {u"Minimal: files\\notes.exe (desktop)", u"Extras: doc\\a.txt,docs (copy)"};
  PosixOs os;
  resolveProjectPaths(os, p, u"Z:\\p\\", linuxStyle());
  EXPECT_EQ(p.files, (std::vector<text>{u"Minimal: Z:\\p\\files\\notes.exe (desktop)",
                                        u"Extras: Z:\\p\\doc\\a.txt,docs (copy)"}));
}

// A project kept with relative paths, deployed into one package whose parts are the module, the
// configuration and a 7z archive of the deployment's files.
class PacksmithcDeploy : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so scratch must stay above project and tools,
  // which are built from it.
  qh::test::ScratchDir scratch{"packsmithc"};
  PosixOs os;
  // The project sits in proj/, so the relative file lines written by SetUp resolve against proj/.
  fs::path project = scratch / "proj/demo.qhp";
  // Passed to every deploy as --tools; SetUp fills it with setup.exe, the module and config.txt.
  fs::path tools = scratch / "tools";

  // Writes the tool files a deployment reads, the project's source files and licence, and a
  // default project. The project has one file line with backslashes and one with forward slashes
  // plus a "docs" destination.
  void SetUp() override {
    qh::test::writeBytes(tools / "setup.exe", "MZ setup stand-in");
    // The module fixture goes in front of the single-file package; BuildsTheSingleFilePackage
    // finds the block after it.
    qh::test::writeBytes(tools / "quillheron.sfx", qh::test::moduleFixture());
    // The block starting ";!@Install@!UTF-8!" is the marker that BuildsTheSingleFilePackage
    // searches for in the finished package.
    qh::test::writeBytes(tools / "config.txt", ";!@Install@!UTF-8!\r\nRunProgram=\"setup.exe\"\r\n;!@InstallEnd@!\r\n");
    // 5000 bytes of 'x', large enough that the stored and compressed forms of the payload differ.
    qh::test::writeBytes(scratch / "proj/files/demo.exe", std::string(5000, 'x'));
    qh::test::writeBytes(scratch / "proj/files/doc/readme.txt", "read me\r\n");
    qh::test::writeBytes(scratch / "proj/licence.txt", "licence");
    writeProject({u"File=Minimal: files\\demo.exe (desktop)", u"File=Minimal: files/doc/readme.txt,docs (copy)"});
  }
  // Writes the header lines and fixed settings, then the given lines. "Agreement=licence.txt" is
  // what yields agreement.txt in the deployment.
  void writeProject(const std::vector<text>& fileLines) {
    std::vector<text> lines{u"[Crateline Project v2.00]", u"Company=Acme", u"ProgName=Demo Tool", u"Version=1.0",
                            u"Logo=", u"Icon=", u"Agreement=licence.txt", u"Feedback=", u"Group=Minimal"};
    lines.insert(lines.end(), fileLines.begin(), fileLines.end());
    qh::test::writeBytes(project, "");
    // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after a failed write.
    ASSERT_TRUE(writeTextFile(os, PosixOs::windowsPath(project), lines));
  }
  // The arguments are always deploy, the project and --tools. --quiet is added while quiet is
  // true, and the test's own options follow.
  int deploy(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"deploy", project.string(), "--tools", tools.string()};
    if (quiet) args.push_back("--quiet");
    args.insert(args.end(), extra.begin(), extra.end());
    return runWith(os, args);
  }
  // Takes the Os separately, so a test can pass DenyingOs instead of the fixture's PosixOs.
  // Returns run's exit code and leaves what run wrote to its error stream in errorText.
  int runWith(Os& os, const std::vector<std::string>& args) {
    auto o = parseArgs(args);
    EXPECT_TRUE(o) << toUtf8(o.error());
    // run writes its messages to this temporary file instead of stderr, so the test can read them
    // back.
    errors = std::tmpfile();
    const int code = run(os, *o, linuxStyle(), errors);
    // The file position sits after run's last write; without the rewind fread would read nothing.
    std::rewind(errors);
    // At most 4095 bytes are read, so output longer than that is cut off in errorText.
    char buf[4096] = {};
    errorText = std::string(buf, std::fread(buf, 1, sizeof buf - 1, errors));
    std::fclose(errors);
    return code;
  }
  std::FILE* errors = nullptr;
  std::string errorText;
  // Starts true; tests that check progress lines or notes set it false before calling deploy.
  bool quiet = true;
};

// The example project deploys to the same setup.ini, byte for byte, and the same payload names
// as it always has: stored projects and deployments keep working.
TEST_F(PacksmithcDeploy, TheExampleDeploysByteForByteAsBefore) {
  // The example project comes from the source tree, not the fixture, so runWith is called directly
  // with its own --out.
  const fs::path example = qh::test::sourceDir() / "examples" / "acme-notes" / "acme-notes.qhp";
  const fs::path out = scratch / "example-out";
  ASSERT_EQ(runWith(os, {"deploy", example.string(), "--mode", "files", "--out", out.string(), "--tools",
                         tools.string(), "--quiet"}),
            0)
      << errorText;
  // A successful quiet deployment of an ANSI project writes nothing to the error stream.
  EXPECT_EQ(errorText, "");  // plain ANSI: nothing to say about its encoding
  // The whole setup.ini is compared byte for byte, CRLF line ends included, so any change in
  // section order or spelling fails here.
  EXPECT_EQ(qh::test::readBytes(out / "setup.ini"),
            "[Heron Installer v2.00]\r\nCompany=Acme\r\nProgName=Acme Notes\r\nVersion=1.0\r\n"
            "Feedback=feedback@acme.example\r\n\r\n[Registry]\r\n"
            "Key=HKEY_CURRENT_USER\\Software\\Acme\\Notes,string,Font,Consolas\r\n"
            "Key=HKEY_CURRENT_USER\\Software\\Acme\\Notes,bool,WordWrap,true\r\n"
            "Key=HKEY_CURRENT_USER\\Software\\Acme\\Notes,integer,FontSize,11\r\n"
            "\r\n[Minimal]\r\nApp=notes.exe\r\nFile=readme.txt\r\nFile=manual.txt,docs\r\n"
            "\r\n[Sample notes]\r\nFile=welcome.acn,samples\r\nFile=shopping.memo,samples\r\n"
            "\r\n[Daily reminder]\r\nStartup=reminders.acn\r\n"
            "Associate=.acn|notes.exe\r\nAssociate=.memo|notes.exe\r\n");
  // In files mode the payload setup.qhs is opened as a ZIP, and its entry names are read in stored
  // order.
  zip::Reader payload;
  ASSERT_TRUE(payload.open(out / "setup.qhs"));
  std::vector<text> names;
  for (size_t i = 0; i < payload.count(); ++i) names.push_back(payload.entry(i).name);
  EXPECT_EQ(names, (std::vector<text>{u"notes.exe", u"readme.txt", u"manual.txt", u"welcome.acn", u"shopping.memo",
                                      u"reminders.acn"}));
}

// A project saved as UTF-8 without the mark is read as UTF-8, and said so once; names beyond
// the ANSI code page reach setup.ini (UTF-8 behind its mark) and the payload whole.
TEST_F(PacksmithcDeploy, AnUnmarkedUtf8ProjectIsReadAsUtf8AndSaidSoOnce) {
  // File names made of UTF-8 bytes outside ASCII, to test names beyond the ANSI code page.
  qh::test::writeBytes(scratch / "proj/files/\xC3\x9C" "bersicht.txt", "u");
  qh::test::writeBytes(scratch / "proj/files/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "j");
  // Written as raw bytes rather than through writeTextFile, so the project is UTF-8 without a byte
  // order mark.
  qh::test::writeBytes(project,
                       "[Crateline Project v2.00]\r\nCompany=Acme\r\nProgName=Caf\xC3\xA9 \xC3\x9C" "ber \xE6\x97\xA5\xE6\x9C\xAC\r\n"
                       "Version=1.0\r\nGroup=Minimal\r\nFile=Minimal: files\\demo.exe (desktop)\r\n"
                       "File=Minimal: files\\\xC3\x9C" "bersicht.txt (copy)\r\n"
                       "File=Minimal: files\\\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt (copy)\r\n");
  const fs::path out = scratch / "utf8-out";
  // quiet is turned off so the note about the encoding reaches errorText.
  quiet = false;
  ASSERT_EQ(deploy({"--mode", "files", "--out", out.string()}), 0) << errorText;
  const std::string note = "valid UTF-8; read as UTF-8";
  ASSERT_NE(errorText.find(note), std::string::npos) << errorText;
  // Searching again from one past the first hit finds nothing, which shows the note appears
  // exactly once.
  EXPECT_EQ(errorText.find(note, errorText.find(note) + 1), std::string::npos) << errorText;

  const std::string ini = qh::test::readBytes(out / "setup.ini");
  // The first three bytes are the UTF-8 byte order mark.
  EXPECT_EQ(ini.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(ini.find("ProgName=Caf\xC3\xA9 \xC3\x9C" "ber \xE6\x97\xA5\xE6\x9C\xAC\r\n"), std::string::npos);
  EXPECT_NE(ini.find("File=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt\r\n"), std::string::npos);
  zip::Reader payload;
  ASSERT_TRUE(payload.open(out / "setup.qhs"));
  std::vector<text> names;
  for (size_t i = 0; i < payload.count(); ++i) names.push_back(payload.entry(i).name);
  // The payload names must equal the UTF-16 forms of the UTF-8 file names written above.
  EXPECT_EQ(names, (std::vector<text>{u"demo.exe", u"\u00DCbersicht.txt", u"\u65E5\u672C\u8A9E.txt"}));
}

// With three file lines, the progress lines run from (1/3) to (3/3). Each must be framed by
// newlines, that is, stand on a line of its own.
TEST_F(PacksmithcDeploy, EveryFileGetsItsProgressLine) {
  qh::test::writeBytes(scratch / "proj/files/third.txt", "3");
  writeProject({u"File=Minimal: files\\demo.exe (desktop)", u"File=Minimal: files/doc/readme.txt,docs (copy)",
                u"File=Minimal: files\\third.txt (copy)"});
  quiet = false;
  ASSERT_EQ(deploy(), 0) << errorText;
  for (const char* line : {"\nCompressing files (1/3)...\n", "\nCompressing files (2/3)...\n",
                           "\nCompressing files (3/3)...\n"})
    EXPECT_NE(errorText.find(line), std::string::npos) << line << errorText;
}

// An Os on which reading a file is refused, as it is to a user without the right.
class DenyingOs : public PosixOs {
 public:
  // Every read fails with this message; all other operations are inherited from PosixOs.
  Result<std::string> readFile(const text&) override { return Error{u"Access is denied."}; }
};

// Each case must end with exit code 2 and an error that names the file and the reason: missing, a
// folder, denied, or a missing settings file.
TEST_F(PacksmithcDeploy, AnUnreadableProjectOrSettingsFileSaysWhy) {
  // A folder whose name ends in .qhp, so the path exists but cannot be read as a file.
  fs::create_directories(scratch / "folder.qhp");
  DenyingOs denying;
  struct Case {
    const char* name;
    Os* os;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {"missing", &os, {"check", (scratch / "gone.qhp").string()}, "cannot read the project file " + (scratch / "gone.qhp").string() + ": there is no such file"},
      {"a folder", &os, {"check", (scratch / "folder.qhp").string()}, "folder.qhp: it is a folder"},
      {"denied", &denying, {"check", project.string()}, "demo.qhp: Access is denied."},
      {"settings missing", &os, {"deploy", project.string(), "--settings", (scratch / "gone.ini").string()},
       "cannot read the settings file " + (scratch / "gone.ini").string() + ": there is no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // *c.os selects the fixture's PosixOs or the DenyingOs for this case.
    EXPECT_EQ(runWith(*c.os, c.args), 2);
    EXPECT_NE(errorText.find(c.says), std::string::npos) << errorText;
  }
}

// A group named like a section of setup.ini would install with another group: refused before
// anything is written.
TEST_F(PacksmithcDeploy, AGroupNamedLikeASectionIsRefused) {
  // Puts a file in a group named Registry, which is also a section name of setup.ini.
  writeProject({u"Group=Registry", u"File=Minimal: files\\demo.exe (desktop)", u"File=Registry: files\\doc\\readme.txt (copy)"});
  // check and deploy both give 1 and quote the group's name. The missing _deployment folder shows
  // deploy stopped before writing anything.
  EXPECT_EQ(runWith(os, {"check", project.string()}), 1);
  EXPECT_EQ(deploy(), 1);
  EXPECT_NE(errorText.find("\"Registry\""), std::string::npos) << errorText;
  EXPECT_FALSE(fs::exists(scratch / "proj/_deployment"));
}

// A current-user setup never has administrator rights, so it cannot write HKEY_LOCAL_MACHINE
// values; "Ask" can (it skips them when the user installs for himself).
TEST_F(PacksmithcDeploy, ACurrentUserSetupWithMachineValuesIsRefused) {
  // A registry value under HKEY_LOCAL_MACHINE, written once with Scope=user (refused) and once
  // with Scope=ask (accepted).
  const text value = u"Registry=HKEY_LOCAL_MACHINE\\Software\\Demo\\Mode= on (string)";
  writeProject({u"Scope=user", u"File=Minimal: files\\demo.exe (desktop)", value});
  EXPECT_EQ(runWith(os, {"check", project.string()}), 1);
  EXPECT_EQ(deploy(), 1);
  EXPECT_NE(errorText.find("HKEY_LOCAL_MACHINE"), std::string::npos) << errorText;
  EXPECT_FALSE(fs::exists(scratch / "proj/_deployment"));

  writeProject({u"Scope=ask", u"File=Minimal: files\\demo.exe (desktop)", value});
  // With Scope=ask the same value passes check with exit code 0.
  EXPECT_EQ(runWith(os, {"check", project.string()}), 0) << errorText;
}

// An --out folder holding another product's installation files is refused and left as it was.
TEST_F(PacksmithcDeploy, AnotherProductsFilesInOutAreLeftAlone) {
  // The out folder is filled in advance with five files that carry another product's name in
  // setup.ini.
  const fs::path out = scratch / "shared";
  const std::map<std::string, std::string> theirs{
      {"setup.exe", "MZ theirs"}, {"setup.ini", "[Heron Installer v2.00]\r\nCompany=Other\r\nProgName=Other App\r\n"},
      {"setup.qhs", "PK theirs"}, {"setup.ico", "ico"}, {"logo.png", "png"}};
  for (const auto& [name, bytes] : theirs) qh::test::writeBytes(out / name, bytes);
  // Exit code 1, and the error must name every conflicting file.
  EXPECT_EQ(deploy({"--mode", "files", "--out", out.string()}), 1);
  for (const char* name : {"setup.exe", "setup.ini", "setup.qhs", "setup.ico", "logo.png"})
    EXPECT_NE(errorText.find(name), std::string::npos) << errorText;
  std::map<std::string, std::string> left;
  // Reads the folder back as a map from name to bytes. Equality with theirs shows no file was
  // added, removed or changed.
  for (const auto& e : fs::directory_iterator(out)) left[e.path().filename()] = qh::test::readBytes(e.path());
  EXPECT_EQ(left, theirs);
}

// The default mode writes the single-file package to proj/_deployment/demo.exe.
TEST_F(PacksmithcDeploy, BuildsTheSingleFilePackage) {
  ASSERT_EQ(deploy(), 0) << errorText;
  const fs::path package = scratch / "proj/_deployment/demo.exe";
  ASSERT_TRUE(fs::exists(package));
  const std::string bytes = qh::test::readBytes(package);
  // The module in front now carries a version resource; the block follows it.
  const size_t block = bytes.find(";!@Install@!UTF-8!");
  // The block starts after more bytes than the fixture holds, because the module in front has
  // grown.
  ASSERT_GT(block, qh::test::moduleFixture().size());
  const qh::Result<std::vector<qh::builder::deploy::Resource>> resources =
      qh::builder::deploy::readResources(std::vector<uint8_t>(bytes.begin(), bytes.begin() + block));
  ASSERT_TRUE(resources.ok());
  EXPECT_TRUE(std::any_of(resources->begin(), resources->end(), [](const auto& r) { return r.type.id == qh::builder::deploy::kRtVersion; }));
  // Only the package and the agreement stay.
  std::vector<std::string> left;
  // directory_iterator gives no fixed order, so the names are sorted before comparing.
  for (const auto& e : fs::directory_iterator(scratch / "proj/_deployment")) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"agreement.txt", "demo.exe"}));

  sevenzip::FileInput input;
  ASSERT_TRUE(input.open(package));
  // The 7z signature marks where the archive starts inside the package; everything before it is
  // module and block.
  const size_t base = bytes.find("7z\xbc\xaf\x27\x1c");
  ASSERT_NE(base, std::string::npos);
  sevenzip::Archive archive;
  // The archive is opened at that offset within the whole file.
  ASSERT_EQ(archive.open(input, base), sevenzip::Result::Ok);
  std::vector<text> names;
  for (uint32_t i = 0; i < archive.count(); ++i) names.push_back(archive.entry(i).name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<text>{u"agreement.txt", u"setup.exe", u"setup.ini", u"setup.qhs"}));
}

// The payload's entries are stored for "small" (the default, and what a project without the
// Compression line gets) so the package's solid stream compresses them; Deflate for "fast".
TEST_F(PacksmithcDeploy, TheCompressionChoiceDecidesThePayloadsMethod) {
  // Each case gives the project's extra lines, extra command-line options, and the expected ZIP
  // method byte: 0 for stored, 8 for Deflate.
  struct Case {
    const char* label;
    std::vector<text> projectLines;
    std::vector<std::string> args;
    char method;
  } cases[] = {
      {"no line: small", {}, {}, 0},
      {"project says fast", {u"Compression=fast"}, {}, 8},
      {"command line overrides the project", {u"Compression=fast"}, {"--compression", "small"}, 0},
      {"command line fast", {}, {"--compression", "fast"}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<text> lines = {u"File=Minimal: files\\demo.exe (desktop)"};
    lines.insert(lines.end(), c.projectLines.begin(), c.projectLines.end());
    writeProject(lines);
    // The index of the case, from pointer subtraction (0 to 3), gives each case its own out
    // folder.
    const fs::path out = scratch / ("out-" + std::to_string(&c - cases));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out.string()});
    ASSERT_EQ(deploy(args), 0) << errorText;
    const fs::path package = out / "demo.exe";
    const std::string bytes = qh::test::readBytes(package);
    sevenzip::FileInput input;
    ASSERT_TRUE(input.open(package));
    sevenzip::Archive archive;
    ASSERT_EQ(archive.open(input, bytes.find("7z\xbc\xaf\x27\x1c")), sevenzip::Result::Ok);
    // Collects the bytes of setup.qhs only. begin marks whether the entry now extracted is the
    // payload, and write appends only while it is marked.
    struct PayloadSink : sevenzip::Sink {
      const sevenzip::Archive* archive;
      std::string payload;
      bool taking = false;
      sevenzip::Result begin(uint32_t i) override {
        taking = text(archive->entry(i).name) == u"setup.qhs";
        return sevenzip::Result::Ok;
      }
      sevenzip::Result write(const uint8_t* data, size_t size) override {
        if (taking) payload.append(reinterpret_cast<const char*>(data), size);
        return sevenzip::Result::Ok;
      }
      sevenzip::Result end(uint32_t, sevenzip::Result) override { return sevenzip::Result::Ok; }
    } sink;
    sink.archive = &archive;
    ASSERT_EQ(archive.extract(sink), sevenzip::Result::Ok);
    // More than 10 bytes are required so that index 8 exists.
    ASSERT_GT(sink.payload.size(), 10u);
    // Offset 8 of a ZIP local file header holds the low byte of the compression method.
    EXPECT_EQ(sink.payload[8], c.method);  // the first local header's method
  }
}

// Files mode with --out writes setup.ini, setup.qhs, setup.exe and agreement.txt straight into
// that folder.
TEST_F(PacksmithcDeploy, FilesModeIntoAnOutFolder) {
  ASSERT_EQ(deploy({"--mode", "files", "--out", (scratch / "out").string()}), 0) << errorText;
  for (const char* f : {"setup.ini", "setup.qhs", "setup.exe", "agreement.txt"}) EXPECT_TRUE(fs::exists(scratch / "out" / f)) << f;
  const Result<std::vector<text>> iniRead = readTextFile(os, PosixOs::windowsPath(scratch / "out/setup.ini"));
  ASSERT_TRUE(iniRead) << toUtf8(iniRead.error());
  const std::vector<text>& ini = *iniRead;
  // The forward-slash line from SetUp ends up in setup.ini as a bare name with its destination.
  EXPECT_NE(std::find(ini.begin(), ini.end(), u"File=readme.txt,docs"), ini.end());
}

// Three failures in turn: a missing module and a missing source file give 1, and a file that is
// not a project gives 2. Each message names the cause.
TEST_F(PacksmithcDeploy, FailuresEndWithOneLineAndExitCodeOne) {
  fs::remove(tools / "quillheron.sfx");
  EXPECT_EQ(deploy(), 1);
  EXPECT_NE(errorText.find("quillheron.sfx"), std::string::npos) << errorText;
  // The missing module leaves no package behind.
  EXPECT_FALSE(fs::exists(scratch / "proj/_deployment/demo.exe"));

  writeProject({u"File=Minimal: files\\demo.exe (desktop)", u"File=Minimal: files\\gone.txt (copy)"});
  EXPECT_EQ(deploy(), 1);
  EXPECT_NE(errorText.find("gone.txt"), std::string::npos) << errorText;

  // Overwrites the project with a line that lacks the project header.
  qh::test::writeBytes(project, "not a project\r\n");
  EXPECT_EQ(deploy(), 2);
  EXPECT_NE(errorText.find("is not a Crateline Wizard project file"), std::string::npos) << errorText;
}

// Signing needs a certificate, its password and a program osslsigncode accepts; without any of
// them nothing is left that looks like a finished package. (A real signature is made and checked
// by tests/wine/unattended, on the real setup.exe.)
TEST_F(PacksmithcDeploy, SigningProblemsStopTheDeployment) {
  const std::string pfx = (scratch / "signer.pfx").string();
  // The certificate file does not exist yet, so deploy gives 2 before building.
  EXPECT_EQ(deploy({"--sign", pfx}), 2);
  EXPECT_NE(errorText.find("cannot read the certificate"), std::string::npos) << errorText;

  // The certificate now exists but the password variable is unset, which also gives 2.
  qh::test::writeBytes(scratch / "signer.pfx", "not a certificate");
  ::unsetenv("QH_PACKSMITHC_TEST_PASS");
  EXPECT_EQ(deploy({"--sign", pfx, "--sign-pass-env", "QH_PACKSMITHC_TEST_PASS"}), 2);
  EXPECT_NE(errorText.find("QH_PACKSMITHC_TEST_PASS is not set"), std::string::npos) << errorText;

  ::setenv("QH_PACKSMITHC_TEST_PASS", "secret", 1);
  // With the password set, signing itself fails and gives 1. The error must mention osslsigncode,
  // must not contain the password, and no package may stay.
  EXPECT_EQ(deploy({"--sign", pfx, "--sign-pass-env", "QH_PACKSMITHC_TEST_PASS"}), 1);
  EXPECT_NE(errorText.find("osslsigncode"), std::string::npos) << errorText;
  EXPECT_EQ(errorText.find("secret"), std::string::npos) << errorText;
  EXPECT_FALSE(fs::exists(scratch / "proj/_deployment/demo.exe"));
  ::unsetenv("QH_PACKSMITHC_TEST_PASS");
}

// Sets an environment variable for one scope and puts the old value back after.
class ScopedEnv {
 public:
  // Keeps the pointer, not a copy of the name, so the name must outlive this object; string
  // literals are used throughout.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty when the variable was unset before, so the destructor unsets it rather than setting an
  // empty value.
  std::optional<std::string> old_;
};

// Whichever way signing fails, and in either mode, --out holds nothing of the package after.
TEST_F(PacksmithcDeploy, AFailedSigningLeavesNoPackage) {
  qh::test::writeBytes(scratch / "signer.pfx", "not a certificate");
  // An empty folder used as PATH, so osslsigncode cannot be found.
  fs::create_directories(scratch / "no-tools");
  ScopedEnv pass("QH_PACKSMITHC_TEST_PASS", "secret");
  // PATH is read before the loop, because the ScopedEnv inside the loop replaces it.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  struct Case {
    const char* name;
    const char* mode;
    bool toolOnPath;
    const char* says;
  } cases[] = {
      {"refused, single file", "sfx", true, "osslsigncode could not sign"},
      {"refused, installation files", "files", true, "osslsigncode could not sign"},
      {"tool missing, single file", "sfx", false, "osslsigncode cannot be started"},
      {"tool missing, installation files", "files", false, "osslsigncode cannot be started"},
  };
  // Counts the cases, so each one writes to a fresh out1 to out4.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so PATH is restored at the end of each iteration.
    ScopedEnv tools("PATH", c.toolOnPath ? path : (scratch / "no-tools").string());
    const fs::path out = scratch / ("out" + std::to_string(++n));
    EXPECT_EQ(deploy({"--mode", c.mode, "--out", out.string(), "--sign", (scratch / "signer.pfx").string(),
                      "--sign-pass-env", "QH_PACKSMITHC_TEST_PASS"}),
              1);
    EXPECT_NE(errorText.find(c.says), std::string::npos) << errorText;
    std::vector<std::string> left;
    // An out folder that was never created counts as empty.
    if (fs::exists(out)) {
      for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

// The password reaches osslsigncode through a file of its own (0600) in a new folder with a
// random name (0700) under TMPDIR, never on the command line, and nothing of it stays after,
// whether the signing worked or not. A stand-in for osslsigncode reports what it was given.
TEST_F(PacksmithcDeploy, ThePasswordGoesThroughAPrivateFileThatIsGoneAfter) {
  // bin holds a shell script named osslsigncode, tmp serves as TMPDIR, and the script writes its
  // report to log.
  const fs::path bin = scratch / "bin", tmp = scratch / "tmp", log = scratch / "sign.log";
  fs::create_directories(tmp);
  // The script logs its arguments, the mode bits of the -readpass file and of its folder, and the
  // file's contents. It exits 1 when QH_FAKE_SIGN_FAILS is 1; otherwise it copies -in to -out.
  qh::test::writeBytes(bin / "osslsigncode",
                       "#!/bin/sh\n"
                       "echo \"args: $*\" > '" + log.string() + "'\n"
                       "while [ $# -gt 0 ]; do\n"
                       "  case \"$1\" in -readpass) pass=\"$2\"; shift;; -in) in=\"$2\"; shift;; -out) out=\"$2\"; shift;; esac\n"
                       "  shift\n"
                       "done\n"
                       "echo \"file: $(stat -c %a \"$pass\") $pass\" >> '" + log.string() + "'\n"
                       "echo \"folder: $(stat -c %a \"$(dirname \"$pass\")\")\" >> '" + log.string() + "'\n"
                       "echo \"secret: $(cat \"$pass\")\" >> '" + log.string() + "'\n"
                       "[ \"$QH_FAKE_SIGN_FAILS\" = 1 ] && exit 1\n"
                       "cp \"$in\" \"$out\"\n");
  // owner_all makes the script executable, so it can be started.
  fs::permissions(bin / "osslsigncode", fs::perms::owner_all);
  // bin goes first in PATH, so this script is found before any installed osslsigncode.
  ScopedEnv path("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
  // Redirects temporary files into tmp, so the test can check that the password's folder is gone.
  ScopedEnv tmpdir("TMPDIR", tmp.string());
  qh::test::writeBytes(scratch / "signer.pfx", "certificate");

  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "refused" : "signed");
    ScopedEnv outcome("QH_FAKE_SIGN_FAILS", fails ? "1" : "0");
    // setup.exe is rewritten each round, because a successful signing replaces it.
    qh::test::writeBytes(scratch / "setup.exe", "MZ");
    const Result<> signedFile =
        signFile(os, PosixOs::windowsPath(scratch / "signer.pfx"), text(u"s3cret-Pass"), PosixOs::windowsPath(scratch / "setup.exe"));
    const text error = signedFile.error();
    EXPECT_EQ(signedFile.ok(), !fails) << toUtf8(error);
    const std::string report = qh::test::readBytes(log);
    // "secret: " is 8 characters, so the first occurrence of the password must be the one read
    // from the file and none may appear in the logged arguments.
    EXPECT_EQ(report.find("s3cret-Pass"), report.find("secret: s3cret-Pass\n") + 8) << report;  // only read from the file
    // The password file has mode 600 and lies in a folder under tmp whose name starts with
    // packsmithc-.
    EXPECT_NE(report.find("file: 600 " + tmp.string() + "/packsmithc-"), std::string::npos) << report;
    EXPECT_NE(report.find("folder: 700\n"), std::string::npos) << report;
    // tmp must be empty after both a successful and a failed signing.
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(error.find(u"s3cret"), text::npos);
  }
}

}  // namespace
}  // namespace qh::packsmithc

namespace qh::packsmithc {
namespace {

// Two deployments of one project from two folders, seconds apart, with the same
// SOURCE_DATE_EPOCH: the package and the payload are the same bytes. Without it the files'
// own times go in, so the packages differ.
TEST_F(PacksmithcDeploy, SourceDateEpochMakesTheSameBytesFromTwoFolders) {
  // Copies proj into a new folder, gives every file the current time, and deploys twice:
  // single-file first, then files mode into out. Returns the package bytes and the payload bytes.
  auto deployIn = [&](const std::string& folder) {
    fs::copy(scratch / "proj", scratch / folder, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(scratch / folder))
      if (e.is_regular_file()) fs::last_write_time(e.path(), fs::file_time_type::clock::now());
    std::vector<std::string> args{"deploy", (scratch / folder / "demo.qhp").string(), "--tools", tools.string(), "--quiet"};
    EXPECT_EQ(runWith(os, args), 0) << errorText;
    // Appends the files-mode options to the same arguments for the second run.
    args.insert(args.end(), {"--mode", "files", "--out", (scratch / folder / "out").string()});
    EXPECT_EQ(runWith(os, args), 0) << errorText;
    return std::pair{qh::test::readBytes(scratch / folder / "_deployment/demo.exe"),
                     qh::test::readBytes(scratch / folder / "out/setup.qhs")};
  };
  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  const auto first = deployIn("a");
  // The pause gives folder b's files later times than folder a's, so only SOURCE_DATE_EPOCH can
  // make the outputs equal.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const auto second = deployIn("b");
  ::unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_TRUE(first.first == second.first) << "the packages differ";
  EXPECT_TRUE(first.second == second.second) << "the payloads differ";
  // Deployed after the variable is unset; its package must differ from the first.
  const auto third = deployIn("c");
  EXPECT_FALSE(third.first == first.first) << "without SOURCE_DATE_EPOCH the files keep their own times";

  ::setenv("SOURCE_DATE_EPOCH", "yesterday", 1);
  // A value that is not a number of seconds gives exit code 2 and an error naming the variable.
  EXPECT_EQ(deploy(), 2);
  ::unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_NE(errorText.find("SOURCE_DATE_EPOCH"), std::string::npos) << errorText;
}

TEST_F(PacksmithcDeploy, WingetManifestsDescribeThePackage) {
  const fs::path manifests = scratch / "winget";
  quiet = false;
  // Writes the winget manifests to their own folder, with the download URL given on the command
  // line.
  ASSERT_EQ(deploy({"--winget", manifests.string(), "--winget-url", "https://example.org/demo.exe"}), 0) << errorText;
  EXPECT_NE(errorText.find("Package identity written: icon (none); version 1.0.0.0"), std::string::npos) << errorText;
  EXPECT_NE(errorText.find("  FileDescription: Demo Tool Setup\n"), std::string::npos) << errorText;
  EXPECT_NE(errorText.find("warning: License is a placeholder"), std::string::npos) << errorText;
  const std::string installer = qh::test::readBytes(manifests / "Acme.DemoTool.installer.yaml");
  // The installer manifest must carry the SHA-256 of the package that was just built.
  const std::string sha = *builder::deploy::sha256OfFile(scratch / "proj/_deployment/demo.exe");
  EXPECT_NE(installer.find("  InstallerSha256: " + sha + "\n"), std::string::npos) << installer;
  EXPECT_NE(installer.find("  ProductCode: 'Demo Tool v1.0'\n"), std::string::npos) << installer;
  EXPECT_TRUE(fs::exists(manifests / "Acme.DemoTool.yaml"));
  EXPECT_TRUE(fs::exists(manifests / "Acme.DemoTool.locale.en-US.yaml"));

  // A bad identifier is refused before anything is built.
  fs::remove_all(scratch / "proj/_deployment");
  // An identifier containing a space gives 2. The earlier removal of _deployment makes its absence
  // here show that nothing was built.
  EXPECT_EQ(deploy({"--winget", manifests.string(), "--winget-id", "Acme Notes"}), 2);
  EXPECT_NE(errorText.find("--winget-id takes"), std::string::npos) << errorText;
  EXPECT_FALSE(fs::exists(scratch / "proj/_deployment"));
}

}  // namespace
}  // namespace qh::packsmithc
