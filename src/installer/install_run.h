// The install run: everything setup does in the one press of Next that leaves the Summary page.
// It creates the installation folder, extracts the chosen files from setup.qhs, leaves the
// uninstaller behind, writes registry values, associations, the uninstall entry and shortcuts.
//
// The run asks nothing. Failures that the run cannot go on from (a folder or file that cannot
// be written, an association that cannot be registered) end it with InstallFailure carrying the
// system's message; everything else is noted in the error note, the last note winning, and is
// shown as a warning on the Finished page.
#pragma once

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

#include "installer/install_traces.h"
#include "installer/setup_config.h"
#include "platform/os.h"
#include "shared/text_handler.h"

namespace qh::zip {
class Reader;
}

namespace qh::installer {

// What the wizard hands over when the run starts.
struct InstallRequest {
  text installFolder;                                   // as typed, normally without a final "\"
  text sourceFolder;                                    // holds setup.exe, setup.qhs, ...; ends with "\"
  std::array<std::vector<text>, kOptionalGroups + 1> groupFiles;
  std::array<bool, kOptionalGroups> groupChosen{};      // optional groups 1..10
  text startMenuFolder;
  bool desktopShortcut = true;
  text progName;
  text setupHeading;
  text publisher;
  std::vector<text> registryLines;
  std::vector<text> associationLines;
  std::array<bool, kAssociationBoxes> associationChosen{};  // ticked and visible
};

// What the Install page shows while the run works.
struct InstallPageState {
  text status = u"Preparing...";   // under "Current File:"
  int fileProgress = 0;            // 0..100
  int overallProgress = 0;         // 0..100
};

struct InstallOutcome {
  bool folderCreated = false;
  text errorNote;
  std::vector<ExtractionItem> extraction;
  text runTarget = u"Tasks";
  bool failed = false;             // ended early by InstallFailure
  text failureMessage;
};

struct InstallFailure : std::runtime_error {
  explicit InstallFailure(text message) : std::runtime_error(toUtf8(message)), message(std::move(message)) {}
  text message;
};

// True when the archive entry `entryName` is selected by the file-entry name `pattern`: the
// lower-case name up to the first "*" is a prefix; with exactly one "*" and no "." in that
// prefix the text after the "*" (at most its last four characters) must end the entry name.
bool patternSelects(text_view pattern, text_view entryName);

// Creates `folder` level by level (fields by "\", the first being the drive). Returns true when
// any level was created; throws InstallFailure when a level cannot be.
bool createFolderLevels(Os& os, const text& folder);

class InstallRun {
 public:
  // The shortest time between two redraws while a file is being written.
  static constexpr uint32_t kRefreshIntervalMs = 50;

  // `refresh` lets a view redraw the Install page between steps without taking window input.
  InstallRun(Os& os, TextHandler& handler, const InstallRequest& request, InstallPageState& page,
             std::function<void()> refresh = {});

  // Steps 2 to 14 of the run; never throws (a failure ends it with outcome.failed set).
  InstallOutcome run();

  // Per-file progress, called while an entry is being written; redraws at most every
  // kRefreshIntervalMs. The end of every file redraws.
  void OnZipProgressEvent(const ExtractionItem& item, uint64_t bytesWritten);

 private:
  std::vector<text> installList() const;
  void createInstallFolder();
  void createProgramMenuFolder();
  std::vector<text> chosenExtensions() const;
  void selectEntries(const zip::Reader& archive);
  void extractFiles(zip::Reader& archive);
  void extractOne(zip::Reader& archive, const ExtractionItem& item);
  void advanceOverall(const ExtractionItem& item);
  void setStatus(const text& status);
  void refresh();

  Os& os_;
  TextHandler& th_;
  const InstallRequest& req_;
  InstallPageState& page_;
  std::function<void()> refresh_;
  uint32_t lastRefresh_ = 0;       // tick count of the last redraw
  InstallOutcome out_;
  double totalSize_ = 0;
  bool startMenuCreated_ = false;
};

}  // namespace qh::installer
