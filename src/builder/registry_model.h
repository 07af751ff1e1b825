// The page "Registry Keys": the registry value editor and the list of values the setup writes.
#pragma once

#include <functional>

#include "builder/controls.h"
#include "builder/entries.h"
#include "builder/options_model.h"
#include "builder/project_file.h"

namespace qh::builder {

class RegistryModel {
 public:
  // The list is that of `project`, which the main window owns. The editor returns to the
  // settings' default root and key after each add, store or cancel.
  RegistryModel(Project& project, const OptionsModel& options);

  ComboBox rootKey;  // ComboBox1, "Root Key:"
  text key;          // Edit1, "Key:"
  text valueName;    // Edit6, "Name:"
  text value;        // Edit7, "Value:"
  RegType valueType = RegType::String;             // " Value Types " (RadioButton5..7)
  ControlState storeButton{.enabled = false};      // BitBtn1, adds a value or stores the edited one
  ListBox entries;                                 // ListBox2, registry values to include
  ControlState editButton;                         // BitBtn2 "Edit Key"
  ControlState deleteButton;                       // BitBtn6 "Delete Key"
  ControlState cancelEditButton{.visible = false}; // BitBtn12 "Cancel Edit"

  // Set by the owner: an edit of the project.
  std::function<void()> changed;

  void Edit1Change();    // also for the name field
  void BitBtn1Click();   // add or store
  void BitBtn2Click();   // "Edit Key"
  void BitBtn12Click();  // "Cancel Edit"
  void BitBtn6Click();   // "Delete Key"
  bool editing() const { return entries.tinted; }

 private:
  void notifyChanged() {
    if (changed) changed();
  }

  const OptionsModel& options_;
  int editIndex_ = -1;  // the entry being edited
};

}  // namespace qh::builder
