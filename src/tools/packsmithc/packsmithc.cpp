/*
 * Runs packsmithc's work: parseArgs turns the arguments into Options, and run loads the project,
 * resolves its relative paths against the project folder and collects what would stop a
 * deployment. The check command only prints those problems. The deploy command also reads the
 * settings, builds a DeployRequest with the command line's overrides, an optional osslsigncode
 * signing step and the SOURCE_DATE_EPOCH clamp, runs the deployment in process with ConsoleSink
 * reporting progress, and can then write winget manifests of the finished package. Every path
 * passes through PathStyle: toOs turns it into what the Os takes, and toUser turns it into what
 * messages show.
 */
#include "tools/packsmithc/packsmithc.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "builder/deploy/in_process_packer.h"
#include "builder/deploy/sha256.h"
#include "builder/deploy/winget_manifests.h"
#include "builder/entries.h"
#include "builder/settings.h"
#include "tools/packsmithc/secret_file.h"
#include "shared/text_file.h"
#include "shared/text_handler.h"

namespace qh::packsmithc {

// Printed by the entry point for --help, and after the error when there are no arguments at all.
const char kUsage[] =
    "packsmithc - the console builder of Crateline Wizard\n"
    "\n"
    "Usage:\n"
    "  packsmithc deploy PROJECT.qhp [options]   deploy the project (as Deploy EXE does)\n"
    "  packsmithc check PROJECT.qhp              list what keeps the project from deploying\n"
    "\n"
    "Options:\n"
    "  --mode sfx|files       Single SFX (one executable; the default) or Installation files\n"
    "  --compression small|fast  Single SFX only: small (the default) packs everything as one\n"
    "                         solid LZMA stream; fast keeps Deflate entries (quicker to build,\n"
    "                         larger download). Overrides the project's Compression line.\n"
    "  --out DIR              the deployment folder (default: the project folder + the\n"
    "                         settings' \"Deploy sub folder:\", \"_deployment\")\n"
    "  --settings FILE        a packsmith.ini to take the deployment settings from (default:\n"
    "                         the builder's defaults)\n"
    "  --tools DIR            the folder holding setup.exe, quillheron.sfx and config.txt\n"
    "                         (default: packsmithc's own folder)\n"
    "  --drive C=DIR          the folder that drive C: of the project's paths stands for (any\n"
    "                         letter; Z: is the root folder). May be given several times.\n"
    "  --sign CERT.pfx        sign setup.exe before it is packed and the package after, with\n"
    "                         osslsigncode and this PKCS#12 certificate\n"
    "  --sign-pass-env NAME   the environment variable that holds the certificate's password\n"
    "  --winget DIR           write the winget manifests (version, installer, defaultLocale)\n"
    "                         of the package into DIR\n"
    "  --winget-id ID         their PackageIdentifier, Publisher.Product (default: made from\n"
    "                         the company and program name)\n"
    "  --winget-url URL       the address the package is downloaded from\n"
    "  --quiet                no progress on stderr\n"
    "  --help                 this text\n"
    "\n"
    "Paths in the project may be relative to the project file's folder.\n"
    "With SOURCE_DATE_EPOCH set (seconds since 1970), no time the deployment writes is later\n"
    "than it, so the same project and tools give the same bytes.\n"
    "Exit code: 0 when the package is complete (check: no problems), 1 when the deployment\n"
    "failed or problems were found, 2 for a bad command line or an unreadable project.\n";

namespace {

// Folds a multi-line message into one line: CR is dropped, and a run of line breaks becomes ": ",
// or one space after ":", "." or a space. For example, "Cannot copy\r\n\r\nAccess denied." gives
// "Cannot copy: Access denied.".
std::string oneLine(const text& message) {
  std::string s = toUtf8(message), out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    if (s[i] == '\n') {
      if (!out.empty() && out.back() != ' ') out += (out.back() == ':' || out.back() == '.') ? " " : ": ";
      while (i + 1 < s.size() && (s[i + 1] == '\n' || s[i + 1] == '\r')) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// A drive path ("c:..." in either case, since | 0x20 lowercases a letter) or a UNC path starting
// with "\\". A path starting with "/" is not absolute here; resolveProjectPath handles it
// separately.
bool isAbsolute(const text& p) {
  if (p.size() >= 2 && p[1] == u':' && ((p[0] | 0x20) >= u'a' && (p[0] | 0x20) <= u'z')) return true;
  return p.rfind(u"\\\\", 0) == 0;
}

// The status bar and progress bar of the builder, as lines on stderr; on a terminal one line
// that is redrawn with a bar.
class ConsoleSink : public builder::deploy::DeploySink {
 public:
  // quiet suppresses all output; terminal selects the redrawn bar over one log line per status.
  ConsoleSink(std::FILE* err, bool quiet, bool terminal) : err_(err), quiet_(quiet), terminal_(terminal) {}
  void status(const text& status) override {
    // Stored even when quiet or on a terminal, so that the next progress call draws the current
    // step.
    status_ = toUtf8(status);
    if (quiet_) return;
    if (terminal_) return draw();
    // Every step gets its line, each "Compressing files (i/n)..." included: a log that skips
    // files cannot show which file a slow or stuck run was on.
    std::fprintf(err_, "%s\n", status_.c_str());
  }
  void progress(int percent) override {
    percent_ = percent;
    if (!quiet_ && terminal_) draw();
  }
  void progressVisible(bool visible) override {
    // Ends the redrawn line with a newline, so later messages do not continue on the bar's line;
    // drawn_ is set only by draw.
    if (!visible && drawn_) {
      std::fputc('\n', err_);
      drawn_ = false;
    }
  }

 private:
  void draw() {
    char bar[21];
    // Each '#' stands for 5 percent: 47 gives 9 of 20; a value above 100 still fills only the 20
    // places.
    const int filled = percent_ / 5;
    for (int i = 0; i < 20; ++i) bar[i] = i < filled ? '#' : '.';
    bar[20] = 0;
    // The status is padded and cut to exactly 40 characters, so a shorter status fully overwrites
    // a longer one left on the line by "\r".
    std::fprintf(err_, "\r[%s] %3d%% %-40.40s", bar, percent_, status_.c_str());
    std::fflush(err_);
    drawn_ = true;
  }

  std::FILE* err_;
  bool quiet_, terminal_;
  bool drawn_ = false;
  int percent_ = 0;
  std::string status_;
};

// Reads a project or settings file; an error with the system's reason why it cannot be read.
Result<std::vector<text>> readLines(Os& os, const text& path, Utf8Detection detection = Utf8Detection::MarkOnly,
                                    TextEncoding* encoding = nullptr) {
  // Gives a specific reason for a folder or a missing path before trying to read; a reading error
  // is folded into one line, and an empty one becomes "it cannot be opened".
  if (os.dirExists(path)) return Error{u"it is a folder"};
  if (!os.fileExists(path)) return Error{u"there is no such file"};
  Result<std::vector<text>> lines = readTextFile(os, path, detection, encoding);
  if (lines) return lines;
  const std::string reason = oneLine(lines.error());
  return Error{reason.empty() ? text(u"it cannot be opened") : fromUtf8(reason)};
}

// The loaded project; its file, logo, icon and agreement paths have already been resolved against
// folder.
struct Loaded {
  builder::Project project;
  text path;    // as the Os takes it
  text folder;  // ends with "\"
};

// The project is read with MarkOrBytes, so a hand-edited UTF-8 file without the mark is still read
// as UTF-8. encoding starts at Ansi and is only reported when the bytes decided it.
Result<Loaded> loadProject(Os& os, const Options& o, const PathStyle& style, std::FILE* err) {
  Loaded l;
  l.path = style.toOs(o.project);
  TextEncoding encoding = TextEncoding::Ansi;
  const Result<std::vector<text>> lines = readLines(os, l.path, Utf8Detection::MarkOrBytes, &encoding);
  if (!lines) return Error{u"cannot read the project file " + fromUtf8(o.project) + u": " + lines.error()};
  if (lines->empty() || !builder::isProjectHeader(lines->front())) {
    return Error{fromUtf8(o.project) +
                 u" is not a Crateline Wizard project file (its first line is not \"[Crateline Project v2.00]\")"};
  }
  // Said once, since the guess decides how every name of the project is read.
  if (encoding == TextEncoding::Utf8)
    std::fprintf(err, "packsmithc: %s has no byte-order mark but is valid UTF-8; read as UTF-8\n", o.project.c_str());
  builder::readProjectLines(*lines, l.project);
  l.folder = builder::deploy::projectFolder(l.path);
  resolveProjectPaths(os, l.project, l.folder, style);
  return l;
}

// Without --settings, the default-constructed Settings are used. A settings file must carry the
// mark to be read as UTF-8 (MarkOnly).
Result<builder::Settings> loadSettings(Os& os, const Options& o, const PathStyle& style) {
  builder::Settings settings;
  if (o.settings.empty()) return settings;
  const Result<std::vector<text>> lines = readLines(os, style.toOs(o.settings));
  if (!lines) return Error{u"cannot read the settings file " + fromUtf8(o.settings) + u": " + lines.error()};
  if (lines->empty() || !builder::isSettingsHeader(lines->front()))
    return Error{fromUtf8(o.settings) + u" is not a Crateline Wizard settings file"};
  builder::readSettingsLines(*lines, settings);
  return settings;
}

// The deploy rule and every file that is not there.
std::vector<std::string> problemsOf(Os& os, const builder::Project& p, const PathStyle& style) {
  // Problems come in a fixed order: the deploy rule, group names, scope, missing files, then the
  // logo, icon and agreement. An empty asset path means the asset is not set and is not checked.
  std::vector<std::string> problems;
  for (const text& problem : builder::deploy::deployRuleProblems(p)) problems.push_back(toUtf8(problem));
  for (const text& problem : builder::deploy::groupNameProblems(p)) problems.push_back(toUtf8(problem));
  for (const text& problem : builder::deploy::scopeProblems(p)) problems.push_back(toUtf8(problem));
  for (const builder::FileEntry& entry : builder::readFileEntries(os, p.files)) {
    if (!os.fileExists(entry.path)) problems.push_back("File not found: " + style.toUser(entry.path));
  }
  const std::pair<const char*, const text*> assets[] = {{"Logo", &p.logo}, {"Icon", &p.icon}, {"Agreement", &p.agreement}};
  for (const auto& [what, path] : assets) {
    if (!path->empty() && !os.fileExists(*path)) problems.push_back(std::string(what) + " not found: " + style.toUser(*path));
  }
  return problems;
}

// The path as osslsigncode, a program of this machine, reads it, in quotes.
text quoted(Os& os, const text& path) {
  // Goes through nativePath, because osslsigncode runs as a program of this machine and does not
  // take the project's Windows-style path.
  return u"\"" + fromNativePath(os.nativePath(path)) + u"\"";
}

}  // namespace

Result<> signFile(Os& os, const text& certificate, const std::optional<text>& password, const text& file) {
  const text signedCopy = file + u".signed";
  // Lives until osslsigncode has ended, whichever way this returns.
  std::optional<SecretFile> passFile;
  if (password) {
    Result<SecretFile> made = SecretFile::make(toUtf8(*password));
    if (!made) return Error{u"The certificate's password cannot be handed to osslsigncode. " + made.error()};
    passFile.emplace(std::move(*made));
  }
  text command = u"osslsigncode sign -pkcs12 " + quoted(os, certificate);
  if (passFile) command += u" -readpass \"" + fromNativePath(passFile->path()) + u"\"";
  command += u" -h sha256 -in " + quoted(os, file) + u" -out " + quoted(os, signedCopy);
  (void)os.deleteFile(signedCopy);  // one left by an earlier run must not pass for this one's
  const Result<uint32_t> exitCode = os.startProcess(command, text(), true);
  // Removes the password file as soon as the process has returned, before any error path.
  passFile.reset();
  if (!exitCode || *exitCode != 0 || !os.fileExists(signedCopy)) {
    (void)os.deleteFile(signedCopy);
    if (!exitCode) return Error{u"osslsigncode cannot be started (is it installed?)"};
    // Reached when osslsigncode started but exited non-zero or wrote no signed copy; any partial
    // copy has already been deleted.
    return Error{u"osslsigncode could not sign " + file + u" (exit code " + toText((long long)*exitCode) + u")"};
  }
  if (!os.deleteFile(file) || !os.moveFile(signedCopy, file)) return Error{u"The signed file cannot replace " + file};
  return {};
}

// Takes the command first, then options and one project file in any order. --help at any position
// returns at once, without the later checks.
Result<Options> parseArgs(const std::vector<std::string>& args) {
  auto bad = [](const std::string& why) { return Error{fromUtf8(why)}; };
  Options o;
  // A CI step that lost its arguments must fail, not pass with a usage text.
  if (args.empty()) return bad("give a command (deploy or check) and a project file");
  size_t i = 0;
  // Help as the first argument returns the Options as constructed, before any project is required.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return o;
  if (args[0] == "deploy")
    o.command = Command::Deploy;
  else if (args[0] == "check")
    o.command = Command::Check;
  else
    return bad("unknown command \"" + args[0] + "\" (deploy or check)");
  for (i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The option's value: the next argument, if there is one.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.command = Command::Help;
      return o;
    } else if (a == "--quiet" || a == "-q") {
      o.quiet = true;
    } else if (a == "--mode") {
      auto v = value();
      if (!v) return bad(a + " needs a value");
      if (*v == "sfx")
        o.mode = builder::deploy::Mode::SingleSfx;
      else if (*v == "files")
        o.mode = builder::deploy::Mode::InstallationFiles;
      else
        return bad("--mode takes sfx or files, not \"" + *v + "\"");
    } else if (a == "--compression") {
      auto v = value();
      if (!v) return bad(a + " needs a value");
      if (*v == "small")
        o.compression = builder::Compression::Small;
      else if (*v == "fast")
        o.compression = builder::Compression::Fast;
      else
        return bad("--compression takes small or fast, not \"" + *v + "\"");
    } else if (a == "--winget" || a == "--winget-id" || a == "--winget-url") {
      auto v = value();
      if (!v) return bad(a + " needs a value");
      (a == "--winget" ? o.winget : a == "--winget-id" ? o.wingetId : o.wingetUrl) = *v;
    } else if (a == "--out" || a == "--settings" || a == "--tools" || a == "--sign" || a == "--sign-pass-env") {
      auto v = value();
      if (!v) return bad(a + " needs a value");
      (a == "--out" ? o.out : a == "--settings" ? o.settings : a == "--tools" ? o.tools : a == "--sign" ? o.sign
                                                                                                          : o.signPassEnv) = *v;
    } else if (a == "--drive") {
      auto v = value();
      if (!v) return bad(a + " needs a value");
      // "C=/srv/build" gives letter 'c' and folder "/srv/build". At least three characters are
      // needed, so "C=" with no folder is refused; a non-letter such as '1' stays outside 'a'..'z'
      // and is refused too.
      const char letter = v->empty() ? 0 : char((*v)[0] | 0x20);
      if (v->size() < 3 || letter < 'a' || letter > 'z' || (*v)[1] != '=')
        return bad("--drive takes LETTER=FOLDER, such as C=/srv/build, not \"" + *v + "\"");
      o.drives.push_back({char16_t(letter), v->substr(2)});
    } else if (!a.empty() && a[0] == '-') {
      return bad("unknown option " + a);
    } else if (o.project.empty()) {
      o.project = a;
    } else {
      return bad("more than one project given (" + o.project + ", " + a + ")");
    }
  }
  // Options that only refine another option are refused without it, so they are never silently
  // ignored.
  if (o.project.empty()) return bad("give a project file (.qhp)");
  if (!o.signPassEnv.empty() && o.sign.empty()) return bad("--sign-pass-env goes with --sign");
  if ((!o.wingetId.empty() || !o.wingetUrl.empty()) && o.winget.empty())
    return bad("--winget-id and --winget-url go with --winget");
  return o;
}

// Decides between ConsoleSink's redrawn bar (a terminal) and one line per status (a log or pipe).
bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

// An empty path stays empty, which means not set. A relative path gets "/" turned into "\" and
// leading ".\" removed: "./img/logo.bmp" with folder "C:\proj\" gives "C:\proj\img\logo.bmp". A
// ".." part is kept as written.
text resolveProjectPath(const text& path, const text& projectFolder, const PathStyle& style) {
  if (path.empty() || isAbsolute(path)) return path;
  // A path of this machine ("/srv/x" on Linux) means what it says there.
  if (path[0] == u'/') return style.toOs(toUtf8(path));
  text rel = path;
  for (char16_t& c : rel) {
    if (c == u'/') c = u'\\';
  }
  while (rel.rfind(u".\\", 0) == 0) rel.erase(0, 2);
  return projectFolder + rel;
}

// The logo, icon, agreement and every file line of the project are made absolute in place, which
// problemsOf and the deployment rely on.
void resolveProjectPaths(Os& os, builder::Project& p, const text& projectFolder, const PathStyle& style) {
  auto resolve = [&](const text& path) { return resolveProjectPath(path, projectFolder, style); };
  p.logo = resolve(p.logo);
  p.icon = resolve(p.icon);
  p.agreement = resolve(p.agreement);
  // A relative path is looked for where it will be taken from, so a "," in it is told from the
  // sub folder's just as for an absolute one.
  auto exists = [&](const text& path) { return os.fileExists(resolve(path)); };
  for (text& line : p.files) {
    // The existence callback resolves each candidate first, so deciding where the path ends and
    // the sub folder begins looks at the file where it will really be taken from.
    formats::FileEntry entry = formats::parseFileEntry(line, exists);
    entry.path = resolve(entry.path);
    line = entry.format();
  }
}

namespace {

// What Windows will show of the package: its icon sizes and version resource.
void printIdentity(std::FILE* err, const builder::deploy::IdentityReport& r) {
  std::string icons;
  // The icon sizes are listed as "16x16, 32x32", or "(none)" when the report has none.
  for (const auto& [w, h] : r.iconSizes) icons += (icons.empty() ? "" : ", ") + std::to_string(w) + "x" + std::to_string(h);
  std::fprintf(err, "Package identity written: icon %s; version %u.%u.%u.%u\n", icons.empty() ? "(none)" : icons.c_str(),
               r.fixedVersion[0], r.fixedVersion[1], r.fixedVersion[2], r.fixedVersion[3]);
  for (const auto& [key, value] : r.strings) std::fprintf(err, "  %s: %s\n", toUtf8(key).c_str(), toUtf8(value).c_str());
}

// Fills the winget input from the project and the options, hashes the package, writes each
// manifest into the --winget folder, and prints the manifests' warnings last. It returns false at
// the first failure, after saying why on err.
bool writeWinget(Os& os, const Options& o, const PathStyle& style, const builder::Project& project,
                 const text& package, std::FILE* err) {
  builder::deploy::WingetInput in;
  in.progName = project.progName;
  in.company = project.company;
  in.version = project.version;
  in.copyright = project.copyright;
  in.entry = builder::deploy::appsAndFeaturesOf(project);
  in.packageId = fromUtf8(o.wingetId);
  in.installerUrl = fromUtf8(o.wingetUrl);
  in.scope = project.scope;
  in.x64 = project.x64;
  // Of the final file, after signing: what the download must match.
  const std::optional<std::string> sha = builder::deploy::sha256OfFile(os.nativePath(package));
  if (!sha) {
    std::fprintf(err, "packsmithc: cannot read %s\n", style.toUser(package).c_str());
    return false;
  }
  in.installerSha256 = *sha;
  const Result<builder::deploy::WingetManifests> m = builder::deploy::wingetManifests(in);
  if (!m) {
    std::fprintf(err, "packsmithc: %s\n", toUtf8(m.error()).c_str());
    return false;
  }
  text folder = style.toOs(o.winget);
  // A trailing "\" is added so the manifest names can be appended directly.
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  if (!os.dirExists(folder) && !os.createDir(folder)) {
    std::fprintf(err, "packsmithc: cannot create the folder %s\n", o.winget.c_str());
    return false;
  }
  // Stops at the first manifest that cannot be written, so earlier files of the set may already
  // exist.
  for (const builder::deploy::WingetManifest& f : m->files) {
    const text path = folder + f.fileName;
    if (!os.writeFile(path, f.content)) {
      std::fprintf(err, "packsmithc: cannot write %s\n", style.toUser(path).c_str());
      return false;
    }
    if (!o.quiet) std::fprintf(err, "winget manifest: %s\n", style.toUser(path).c_str());
  }
  for (const std::string& w : m->warnings) std::fprintf(err, "packsmithc: warning: %s\n", w.c_str());
  return true;
}

}  // namespace

// Exit codes: 2 for a project, settings, password, certificate, epoch or winget argument that
// cannot be used, all found before anything is built; 1 for project problems or a failed
// deployment; 0 for a finished package.
int run(Os& os, const Options& o, const PathStyle& style, std::FILE* err) {
  // Prints the message with the program's prefix and passes the exit code through, so each error
  // path stays one line.
  auto fail = [&](int code, const std::string& message) {
    std::fprintf(err, "packsmithc: %s\n", message.c_str());
    return code;
  };
  const Result<Loaded> loaded = loadProject(os, o, style, err);
  if (!loaded) return fail(2, toUtf8(loaded.error()));
  const std::vector<std::string> problems = problemsOf(os, loaded->project, style);

  if (o.command == Command::Check) {
    // The problems go to stdout, one per line, for a script to read; "ready to deploy" goes to
    // stderr and is left out with --quiet.
    for (const std::string& p : problems) std::printf("%s\n", p.c_str());
    if (problems.empty() && !o.quiet) std::fprintf(err, "%s: ready to deploy\n", o.project.c_str());
    return problems.empty() ? 0 : 1;
  }

  // Settings are read only for deploy, and their error (code 2) is reported before the project's
  // problems (code 1).
  const Result<builder::Settings> settings = loadSettings(os, o, style);
  if (!settings) return fail(2, toUtf8(settings.error()));
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(err, "packsmithc: %s\n", p.c_str());
    return fail(1, "the project cannot be deployed");
  }
  // Without --tools, the tools are looked for next to packsmithc itself; a "\" is appended so file
  // names can follow.
  text tools = o.tools.empty() ? os.exeFolder() : style.toOs(o.tools);
  if (!tools.empty() && tools.back() != u'\\') tools += u'\\';
  builder::deploy::DeployRequest request = builder::deploy::makeRequest(loaded->project, loaded->path, *settings, tools);
  // The overrides are applied after makeRequest, so --mode, --compression and --out take
  // precedence over the project and settings.
  if (o.mode) request.mode = *o.mode;
  if (o.compression) request.project.compression = *o.compression;
  if (!o.out.empty()) request.deploymentFolder = style.toOs(o.out);
  // Nobody is at a console to look at a folder window.
  request.openDepFolder = false;

  std::optional<text> password;
  // A named variable that is not set is an error, rather than signing without a password.
  if (!o.signPassEnv.empty()) {
    password = os.getEnv(fromUtf8(o.signPassEnv));
    if (!password) return fail(2, "the environment variable " + o.signPassEnv + " is not set");
  }
  const text certificate = o.sign.empty() ? text() : style.toOs(o.sign);
  if (!o.sign.empty() && !os.fileExists(certificate)) return fail(2, "cannot read the certificate " + o.sign);
  if (!o.sign.empty()) {
    // Captures os, certificate and password by reference; this is sound because the deployment
    // that calls it runs and ends inside this function.
    request.sign = [&](const text& file) { return signFile(os, certificate, password, file); };
  }

  const Result<std::optional<int64_t>> epoch = builder::deploy::sourceDateEpochFromEnvironment(os);
  if (!epoch) return fail(2, toUtf8(epoch.error()));
  request.sourceDateEpoch = *epoch;
  // The mode is checked after the --mode override, since it decides whether there is a single
  // package to describe.
  if (!o.winget.empty() && request.mode != builder::deploy::Mode::SingleSfx)
    return fail(2, "--winget needs the single-file package (--mode sfx)");
  if (!o.winget.empty()) {
    // Checked before anything is built, so a bad id or address costs no deployment.
    builder::deploy::WingetInput probe;
    probe.progName = loaded->project.progName;
    probe.company = loaded->project.company;
    probe.version = loaded->project.version;
    probe.packageId = fromUtf8(o.wingetId);
    probe.installerUrl = fromUtf8(o.wingetUrl);
    if (const auto m = builder::deploy::wingetManifests(probe); !m) return fail(2, toUtf8(m.error()));
  }

  TextHandler th(os);
  ConsoleSink sink(err, o.quiet, isTerminal(err));
  // The packer's fast mode follows the compression after the --compression override.
  builder::deploy::InProcessPacker packer(os, request.project.compression == builder::Compression::Fast,
                                         request.sourceDateEpoch);
  builder::deploy::DeployOutcome out = builder::deploy::DeployRun(os, th, request, sink, packer).run();
  switch (out.result) {
    case builder::deploy::DeployOutcome::Result::FilesMissing:
      // The missing files are listed one per line before the one-line summary of the error.
      for (const text& f : out.missingFiles) std::fprintf(err, "packsmithc: file not found: %s\n", style.toUser(f).c_str());
      return fail(1, oneLine(out.error));
    case builder::deploy::DeployOutcome::Result::Failed:
      return fail(1, oneLine(out.error));
    case builder::deploy::DeployOutcome::Result::Deployed:
      if (!o.quiet) {
        // The identity report is printed only for the single-file package.
        if (request.mode == builder::deploy::Mode::SingleSfx) printIdentity(err, out.identity);
        std::fprintf(err, "%s\n", toUtf8(builder::deploy::kDeployed).c_str());
      }
      // A failure here exits with 1 even though the package was built.
      if (!o.winget.empty() && !writeWinget(os, o, style, request.project, out.resultPath, err))
        return fail(1, "the winget manifests could not be written");
      // The package path is the only line on stdout on success, so a calling script can capture
      // it.
      std::printf("%s\n", style.toUser(out.resultPath).c_str());
      return 0;
  }
  // Any result the switch does not name counts as a failure.
  return 1;
}

}  // namespace qh::packsmithc
