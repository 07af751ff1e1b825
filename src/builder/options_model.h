// The Options dialog and the settings file behind it. The settings live in the dialog's fields
// while the builder runs; every other part of the builder reads them from here. The file also
// carries the main window's deployment mode and recent list, so writing and reading it whole is
// the main window's business: the dialog asks for it through one call and never sees the main
// window.
#pragma once

#include <functional>

#include "builder/controls.h"
#include "builder/entries.h"
#include "builder/settings.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "shared/text_handler.h"

namespace qh::builder {

// How reading the settings file went.
enum class SettingsRead {
  Missing,     // no file yet (the first run)
  Unreadable,  // the file could not be read; the user has been told
  Read,        // the file's values are in the fields and in the settings handed back
  Reset,       // the file was damaged: kept as a backup, the defaults replace it
  ResetFailed  // the file was damaged and no backup could be made; the defaults are in effect
};

class OptionsModel {
 public:
  OptionsModel(Os& os, Ui& ui, TextHandler& th);

  // ---- what the dialog shows ----
  text Caption = u"Options";
  bool Visible = false;
  int PageIndex = 0;  // "New Setup Details", "Default Locations", "Deployment Actions"
  // The settings in effect, which the dialog's fields show and edit:
  //   New Setup Details   company Edit2, feedback Edit4, logo LogoEdit1, agreement Edit3
  //   Default Locations   projects Edit6 ("Project File Folder:"), deploySubFolder Edit10,
  //                       hive ComboBox1 ("Default Registry Key:") with key Edit1 beside it
  //   Deployment Actions  runBefore Edit7 and runBeforeParam Edit8, runAfter Edit5 and
  //                       runAfterParam Edit9, openDepFolder CheckBox2
  //   Bottom bar          checkUpdates CheckBox1
  // The deployment mode and the recent list are the main window's: it puts in its own before
  // the file is written.
  Settings settings;
  // ComboBox1's choice: the place of `settings.hive` among kRegistryRoots, or -1.
  int rootIndex() const;

  // ---- what the buttons ask of the builder ----
  enum class Request {
    Save,        // write the whole settings file
    Reload,      // read the whole settings file again
    ClearRecent  // empty the recent list
  };
  // Set by the main model, which carries each request out. Without it the dialog stands alone:
  // Save writes its own fields, Reload reads into them, ClearRecent does nothing.
  std::function<void(Request)> onRequest;

  // ---- handlers ----
  void Show();                       // on its first page, without blocking the main window
  void Button1Click();               // "&OK"
  void Button2Click();               // "&Cancel"
  void Button3Click();               // "Clear Recent Items"
  void Edit2KeyPress(char16_t key);  // Enter in the company or feedback field is OK
  void FormClose() { Visible = false; }  // the close box only hides; the fields stay in effect
  void LogoEdit1ButtonClick();
  void Edit3ButtonClick();
  void Edit6ButtonClick();
  void Edit7ButtonClick();
  void Edit5ButtonClick();

  // Every setting, as the builder should write them now.
  void saveINI() { ask(Request::Save); }
  void loadINI() { ask(Request::Reload); }

  // ---- the settings file ----
  text settingsFile() const;
  // Writes `all` (the fields and the main window's part); false, after telling the user, on
  // failure.
  bool writeINI(const Settings& all);
  // Reads the file over `all` (which comes with the values now in effect): what the file names
  // replaces them, in `all` and in `settings`.
  SettingsRead readINI(Settings& all);

 private:
  void ask(Request request);
  SettingsRead repairSettings(const text& path, Settings& all);

  Os& os_;
  Ui& ui_;
  TextHandler& th_;
};

}  // namespace qh::builder
