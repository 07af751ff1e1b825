// The uninstall run: everything setup does in the one press of Next that reaches the
// Un-Install page. After the feedback has gone it removes, in four phases, the registry values
// and associations, the links, the installed files (and the installation folder when the
// install made it), and the uninstall entry; a tick marks each phase done.
//
// It removes what the configuration copy lists and what the install recorded beside its entry,
// and only that: a registry key goes only when the program's values were all it held, an
// association only while it still opens the program, a folder only when it is the one
// registered and none of the system's own. Every failure is caught where it happens and noted,
// the last note winning; the run always reaches the Un-Finished page.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "installer/setup_config.h"
#include "installer/install_log.h"
#include "installer/installation_record.h"
#include "installer/uninstall_registration.h"
#include "platform/os.h"
#include "shared/text_handler.h"

namespace qh::installer {

// What the wizard hands over when the run starts.
struct UninstallRequest {
  text installFolder;                                   // from the command line, no final "\"
  bool folderCreated = false;                           // the command line's flag
  // The configuration copy's lists, read where it keeps them (it outlives the run).
  std::span<const std::vector<InstallEntry>> groupFiles;
  std::vector<RegistryLine> registryLines;
  std::span<const AssociationLine> associationLines;
  text progName;
  text setupHeading;
  text startMenuFolder;                                 // the program name, unless the install recorded another
  InstallRecord record;                                 // read back from the uninstall entry
  // What the install placed, created and replaced; when there is one, the run removes exactly
  // that, and the lists and the flag above are not used for removal. Nothing: an installation
  // made before records were kept, removed by the configuration copy's lists.
  std::optional<InstallationRecord> installation;
  text recordPath;                                      // the record's file, which goes with the entry
  // Sends the user's feedback; the first step of the run. Empty: there is nothing to send.
  std::function<void()> submitFeedback;
  LogSink* log = nullptr;                               // every step and removal; none: no log
};

// What the Un-Install page shows while the run works.
struct UninstallPageState {
  text status = u"Submitting feedback...";
  std::array<bool, 3> ticks{};  // registry entries, links and shortcuts, all files
  int progress = 0;             // 0..100
};

struct UninstallOutcome {
  text errorNote;
  std::vector<text> kept;   // placed files changed since the installation: left in place
};

// True when `folder` must never be taken away as a whole: a drive or share root, a relative
// path or one with "..", or one of the system's folders (Windows, Program Files, the user's
// profile and its known folders, the all-users folders) or a folder above one of them.
bool isProtectedFolder(TextHandler& handler, const text& folder);

class UninstallRun {
 public:
  // `refresh` redraws the Un-Install page and lets the window process its pending messages.
  UninstallRun(Os& os, TextHandler& handler, const UninstallRequest& request, UninstallPageState& page,
               std::function<void()> refresh = {});

  UninstallOutcome run();

 private:
  using Entry = InstallEntry;

  std::vector<Entry> removalList() const;
  void removeRegistryValues();
  bool removeRegistryValue(RegRoot root, const text& key, const text& name);
  // Climbs from `key` towards the root deleting keys left empty, never above `lowest` levels.
  void removeEmptyKeys(RegRoot root, const text& key, size_t lowest);
  void removeAssociations();
  void removeLinks();
  std::vector<text> linkNames() const;
  void removeProgramMenuFolder(const std::vector<text>& names);
  void removeFiles();
  void removeEmptySubFolders();
  void removeInstallFolder();
  void removeEntry();
  void removeByRecord(int phase);
  text folderOf(const Entry& entry) const;
  void finishPhase(int tick, int progress);
  void setStatus(const text& status);
  void wait(uint32_t ms);
  void refresh();

  Os& os_;
  TextHandler& th_;
  const UninstallRequest& req_;
  UninstallPageState& page_;
  std::function<void()> refresh_;
  std::vector<Entry> entries_;
  UninstallOutcome out_;
};

}  // namespace qh::installer
