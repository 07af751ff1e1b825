// The Options dialog and the settings file behind it. The settings live in the dialog's fields
// while the builder runs; every other part of the builder reads them from here, and packsmith.ini
// is rewritten from them.
#pragma once

#include "builder/controls.h"
#include "builder/settings.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "shared/text_handler.h"

namespace qh::builder {

class MainModel;

class OptionsModel {
 public:
  OptionsModel(Os& os, Ui& ui, TextHandler& th);
  void bindMain(MainModel* main) { main_ = main; }

  // ---- what the dialog shows ----
  text Caption = u"Options";
  bool Visible = false;
  int PageIndex = 0;  // "New Setup Details", "Default Locations", "Deployment Actions"
  // New Setup Details
  text Edit2;      // "Company Name:"
  text Edit4;      // "Feedback Email or URL:"
  text LogoEdit1;  // "Company Logo:"
  text Edit3;      // "Agreement Text:"
  // Default Locations
  text Edit6;                        // "Project File Folder:"
  text Edit10 = u"_deployment";      // "Deploy sub folder:"
  ComboBox ComboBox1;                // "Default Registry Key:" root
  text Edit1;                        // the key beside it
  // Deployment Actions
  text Edit7;  // "Run Before:"
  text Edit8;  // its "Parameters:"
  text Edit5;  // "Run After:"
  text Edit9;  // its "Parameters:"
  bool CheckBox2 = false;  // "Open destination folder once deployed"
  // Bottom bar
  bool CheckBox1 = true;  // "Check for updates"

  // ---- handlers ----
  void Show();                     // on its first page, without blocking the main window
  void Button1Click();             // "&OK"
  void Button2Click();             // "&Cancel"
  void Button3Click();             // "Clear Recent Items"
  void Edit2KeyPress(char16_t key);  // Enter in the company or feedback field is OK
  void FormClose() { Visible = false; }  // the close box only hides; the fields stay in effect
  void LogoEdit1ButtonClick();
  void Edit3ButtonClick();
  void Edit6ButtonClick();
  void Edit7ButtonClick();
  void Edit5ButtonClick();

  // ---- the settings file ----
  text settingsFile() const;
  // Writes every setting from the current fields; false (after telling the user) on failure.
  bool saveINI();
  // Reads the settings file into the fields. Start-up passes true: only then does a project
  // named on the command line open.
  void loadINI(bool startUp = false);

  Settings fields() const;
  void setFields(const Settings& s);

 private:
  void finishLoading(bool startUp);
  void repairSettings(const text& path);

  Os& os_;
  Ui& ui_;
  TextHandler& th_;
  MainModel* main_ = nullptr;
};

}  // namespace qh::builder
