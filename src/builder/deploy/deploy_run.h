// The deployment run: a project in, a deployment folder out (setup.ini, the payload setup.qhs,
// setup.exe and the assets), and in "Single SFX" mode one self-extracting executable named after
// the project. The builder's Deploy command, packsmithc and the tests all drive this one run.
//
// The run asks nothing and shows nothing: it reports status texts and progress to a sink and
// returns an outcome. It stops at the first step that fails, with an error that names the step
// and the file, and then leaves nothing of the package behind in either mode. It deletes only
// what an earlier run of the same project left: a folder holding another setup's files is
// refused before anything in it is touched.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "builder/deploy/package_identity.h"
#include "builder/project_file.h"
#include "builder/settings.h"
#include "platform/os.h"
#include "base/result.h"
#include "shared/text_handler.h"

namespace qh::builder::deploy {

enum class Mode { SingleSfx, InstallationFiles };

inline constexpr text_view kFilesMissing = u"One or more files selected are not found!";
inline constexpr text_view kCleanupFailed = u"The wizard was unable to cleanup previous setup files in this folder!";
inline constexpr text_view kDeployed = u"Setup files deployed!";

struct DeployRequest {
  Project project;
  text projectPath;                       // "c:\work\demo.qhp" (a saved project)
  text deploySubFolder = u"_deployment";  // the builder setting "Deploy sub folder:"
  text deploymentFolder;                  // when set, used instead of project folder + sub folder
  text builderFolder;                     // holds setup.exe, 7zr.exe, quillheron.sfx, config.txt; ends with "\"
  Mode mode = Mode::SingleSfx;
  text runBefore, runBeforeParam;         // "Run Before:" and its "Parameters:"
  text runAfter, runAfterParam;           // "Run After:" and its "Parameters:"
  bool openDepFolder = false;             // "Open destination folder once deployed"
  // When set, signs a file in place (an error when it cannot): setup.exe before it is packed, and
  // in "Single SFX" mode the finished package as well.
  std::function<Result<>(const text& file)> sign;
  // SOURCE_DATE_EPOCH (seconds since 1970) for a reproducible deployment: no time the run writes
  // is later than it. Unset: files keep their own times.
  std::optional<int64_t> sourceDateEpoch;
};

// The request for `project` saved at `projectPath`, with the builder settings' deployment
// actions, sub folder and mode.
DeployRequest makeRequest(Project project, const text& projectPath, const Settings& settings,
                          const text& builderFolder);

// SOURCE_DATE_EPOCH from the builder's environment, the same for packsmithc and packsmith.exe:
// unset or empty gives no epoch (files keep their own times); a value that is not a number of
// seconds gives an error, and nothing is to be built.
Result<std::optional<int64_t>> sourceDateEpochFromEnvironment(Os& os);

// Where the run reports what it is doing; the builder's status bar and progress bar, or
// packsmithc's stderr.
class DeploySink {
 public:
  virtual ~DeploySink() = default;
  virtual void status(const text& status) {}
  virtual void progress(int percent) {}                // 0..100
  virtual void progressVisible(bool visible) {}
  // After every status change: lets the window process pending messages.
  virtual void processMessages() {}
};

// The two tool steps of the single-file package. The Windows builder runs the outside tools
// through the console runner; packsmithc does the same work in-process.
class Packer {
 public:
  virtual ~Packer() = default;
  // Before anything is written: an error when a tool the packer needs is missing.
  virtual Result<> ready() { return {}; }
  // Creates `archive` (a 7z archive) holding each of `files` under its bare name: setup.qhs
  // stored as it is when its entries are deflated ("fast"), compressed with the rest when they
  // are stored ("small").
  virtual Result<> archive(const text& archive, const std::vector<text>& files) = 0;
  // Writes `result` as the byte-wise join of `parts`.
  virtual Result<> join(const std::vector<text>& parts, const text& result) = 0;
};

struct DeployOutcome {
  enum class Result {
    Deployed,      // complete
    FilesMissing,  // a listed file does not exist; nothing was written
    Failed,        // a step failed; `error` says which and names the file
  };
  Result result = Result::Failed;
  text error;
  std::vector<text> missingFiles;  // the paths that do not exist (FilesMissing)
  text deploymentFolder;           // ends with "\"
  text resultPath;                 // the executable (Single SFX) or the deployment folder
  bool folderOpened = false;       // the file manager was started instead of the message
  IdentityReport identity;         // what the package shows Windows (Single SFX)
};

// What keeps a project from being deployed, one text per problem (empty: it can be): the
// details the editor marks as required, and a program (".exe" or ".scr") in the file list.
std::vector<text> deployRuleProblems(const Project& project);

// The install groups whose names setup.ini cannot keep as groups of their own, one text each.
std::vector<text> groupNameProblems(const Project& project);

// A project that installs for the current user only cannot write HKEY_LOCAL_MACHINE values
// (that needs administrator rights, which such a setup never asks for): one text per value.
std::vector<text> scopeProblems(const Project& project);

// The names the run derives from the project path.
text projectName(const text& projectPath);      // "c:\w\demo.qhp" -> "demo"
text projectFolder(const text& projectPath);    // "c:\w\demo.qhp" -> "c:\w\"
text deploymentFolder(const DeployRequest& request);
// The logo's name in the deployment folder: "logo." and the last three characters of its name.
text logoCopyName(const text& logoPath);

class DeployRun {
 public:
  DeployRun(Os& os, TextHandler& th, const DeployRequest& request, DeploySink& sink, Packer& packer);
  // The whole run, from the checks of the project to the finished package; never throws.
  DeployOutcome run();

 private:
  void checkFiles();
  void checkNames();
  void checkGroups();
  void checkFolderOwner();
  std::vector<text> filesOfARun() const;
  void startProgram(const text& program, const text& parameters);
  void prepareFolder();
  void cleanUp();
  void writePayload();
  void writeSetupIni();
  void copyAssets();
  void copyAsset(const text& from, const text& name);
  void signFile(const text& file);
  text writeIdentity();
  void packSingleFile();
  void removeWritten();
  void finish();
  void setStatus(const text& status, int progress = -1);
  // Ends the run at `step` (shared/failure.h): the message names the step, then the file, then
  // the reason when there is one.
  [[noreturn]] void fail(const text& step, const text& file, const text& reason);

  Os& os_;
  TextHandler& th_;
  const DeployRequest& req_;
  DeploySink& sink_;
  Packer& packer_;
  DeployOutcome out_;
  text folder_;
  std::vector<formats::FileEntry> files_;  // the project's file list, read once
  std::vector<text> packed_;   // logo, icon, agreement, installer copies that were made
  std::vector<text> written_;  // every file this run has begun to write; removed when it fails
};

}  // namespace qh::builder::deploy
