// packsmithc, the console builder: deploys a project file without a window, with the same
// deployment run as the builder's Deploy EXE, so installers can be built in CI.
//
//   packsmithc deploy PROJECT.qhp [--mode sfx|files] [--compression small|fast] [--out DIR] [--settings packsmith.ini]
//                     [--tools DIR] [--drive C=/some/dir] [--sign CERT.pfx [--sign-pass-env NAME]]
//                     [--winget DIR [--winget-id Publisher.Product] [--winget-url URL]] [--quiet]
//   packsmithc check PROJECT.qhp
//
// The front end (main.cpp) only turns the command line into Options and picks the Os; what is
// here works on Windows path texts over any Os.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/deploy/deploy_run.h"
#include "platform/os.h"
#include "base/result.h"

namespace qh::packsmithc {

enum class Command { Deploy, Check, Help };

struct DriveMapping {
  char16_t letter;
  std::string root;  // a folder of the machine packsmithc runs on
};

struct Options {
  Command command = Command::Help;
  std::string project;                 // as given
  std::optional<builder::deploy::Mode> mode;
  std::optional<builder::Compression> compression;
  std::string out, settings, tools;    // as given; empty when not given
  std::vector<DriveMapping> drives;
  std::string sign;                    // a PKCS#12 certificate to sign with; empty: unsigned
  std::string signPassEnv;             // the environment variable holding its password
  std::string winget, wingetId, wingetUrl;  // where to write the winget manifests; their id, URL
  bool quiet = false;
};

extern const char kUsage[];

// The options, or what is wrong with the command line (one line).
Result<Options> parseArgs(const std::vector<std::string>& args);

// Turns paths of this machine (absolute or relative to the working folder) into the path texts
// the Os takes, and the Os's texts back into what a user of this machine reads.
struct PathStyle {
  std::function<text(const std::string&)> toOs;
  std::function<std::string(const text&)> toUser;
};

// A path from a project file: absolute ones ("c:\x", "\\server\x", and on Linux "/x") are kept,
// relative ones are taken from the project's folder (which ends with "\").
text resolveProjectPath(const text& path, const text& projectFolder, const PathStyle& style);

// Makes every path of `project` absolute (file entries keep their layout).
void resolveProjectPaths(Os& os, builder::Project& project, const text& projectFolder, const PathStyle& style);

// Signs `file` in place with osslsigncode and the PKCS#12 certificate `certificate` (Os path
// texts). `password` goes through a private file (see SecretFile), never on a command line.
// An error when the tool is missing or refuses.
Result<> signFile(Os& os, const text& certificate, const std::optional<text>& password, const text& file);

// True when `stream` is a terminal (a progress bar is drawn there instead of lines).
bool isTerminal(std::FILE* stream);

// Runs the command; the exit code: 0 done, 1 problems found or the deployment failed, 2 bad
// command line or unreadable input.
int run(Os& os, const Options& options, const PathStyle& style, std::FILE* err);

}  // namespace qh::packsmithc
