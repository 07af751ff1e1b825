/*
 * Tests the Registry page and the file-association list of the Files page on a newly started
 * project. Registry entries are typed into the page's fields and stored as "root\key\name= value
 * (type)". They are edited back into the fields, stored in place or cancelled, and deleted.
 * Associations are added from the selected program entry through an input dialog whose answers ui
 * supplies, and each test checks the messages, the count/28 counter and the Changed marker.
 */
#include "builder_fixture.h"

namespace qh::builder::test {
namespace {

class RegistryAndAssociations : public BuilderTest {
 protected:
  void SetUp() override { startAndNew(); }

  // Fills the page the way a user would: the key and name change handler updates the store button,
  // and the shared change handler marks the project edited. The entry is stored last.
  void addKey(const text& root, const text& key, const text& name, const text& value, RegType type) {
    main.registry.rootKey.Text = root;
    main.registry.key = key;
    main.registry.valueName = name;
    main.registry.Edit1Change();
    main.registry.value = value;
    main.Edit2Change();
    main.registry.valueType = type;
    main.registry.BitBtn1Click();
  }
};

TEST_F(RegistryAndAssociations, AddButtonWantsFourCharactersInKeyAndName) {
  struct Case {
    const char16_t* key;
    const char16_t* name;
    bool enabled;
  } cases[] = {{u"Soft", u"Path", true}, {u"Soft", u"Pat", false}, {u"Sof", u"Path", false}, {u"Soft", u"", false}};
  for (const auto& c : cases) {
    main.registry.key = c.key;
    main.registry.valueName = c.name;
    main.registry.Edit1Change();
    EXPECT_EQ(main.registry.storeButton.enabled, c.enabled) << toUtf8(c.key) << "/" << toUtf8(c.name);
  }
}

TEST_F(RegistryAndAssociations, AddEditStoreAndCancel) {
  options.settings.hive = u"HKEY_CURRENT_USER";
  options.settings.key = u"Software\\Default";
  // The trailing backslash of the key is not doubled in the stored entry.
  addKey(u"HKEY_LOCAL_MACHINE", u"Software\\Example\\", u"Path", u"on", RegType::Boolean);
  ASSERT_EQ(main.registry.entries.Items, std::vector<text>{u"HKEY_LOCAL_MACHINE\\Software\\Example\\Path= on (boolean)"});
  EXPECT_EQ(main.saveState, SaveState::Changed);
  // leaving the form returns to the default root and key
  EXPECT_EQ(main.registry.rootKey.Text, u"HKEY_CURRENT_USER");
  EXPECT_EQ(main.registry.key, u"Software\\Default");
  EXPECT_EQ(main.registry.valueName, u"");
  EXPECT_FALSE(main.registry.storeButton.enabled);

  // The Integer set here is overwritten by the entry's own type when the edit starts.
  main.registry.valueType = RegType::Integer;
  main.registry.entries.SelectOnly(0);
  // While an entry is being edited the list is tinted and disabled, and only Cancel Edit is shown
  // in place of Edit and Delete.
  main.registry.BitBtn2Click();
  EXPECT_TRUE(main.registry.entries.tinted);
  EXPECT_FALSE(main.registry.entries.enabled);
  EXPECT_TRUE(main.registry.cancelEditButton.visible);
  EXPECT_FALSE(main.registry.editButton.visible || main.registry.deleteButton.visible);
  EXPECT_EQ(main.registry.rootKey.Text, u"HKEY_LOCAL_MACHINE");
  // The key comes back without the trailing backslash it was typed with.
  EXPECT_EQ(main.registry.key, u"Software\\Example");
  EXPECT_EQ(main.registry.valueName, u"Path");
  EXPECT_EQ(main.registry.value, u"on");
  EXPECT_EQ(main.registry.valueType, RegType::Boolean);
  EXPECT_TRUE(main.registry.storeButton.enabled);

  main.registry.value = u"off";
  main.registry.BitBtn1Click();  // stores in place
  EXPECT_EQ(main.registry.entries.Items, std::vector<text>{u"HKEY_LOCAL_MACHINE\\Software\\Example\\Path= off (boolean)"});
  EXPECT_FALSE(main.registry.entries.tinted);

  main.registry.BitBtn2Click();
  main.registry.valueType = RegType::String;
  main.registry.BitBtn12Click();  // Cancel Edit stores nothing and keeps the type choice
  EXPECT_EQ(main.registry.entries.Count(), 1);
  EXPECT_EQ(main.registry.valueType, RegType::String);
  EXPECT_FALSE(main.registry.cancelEditButton.visible);
  EXPECT_TRUE(main.registry.editButton.visible && main.registry.deleteButton.visible);
}

TEST_F(RegistryAndAssociations, ValueWithBackslashEditsBackWhole) {
  // The value holds backslashes of its own, yet key, name and value come back as they were typed.
  addKey(u"HKEY_CURRENT_USER", u"Software\\Example", u"Home", u"C:\\Program Files (x86)\\Ex", RegType::String);
  main.registry.entries.SelectOnly(0);
  main.registry.BitBtn2Click();
  EXPECT_EQ(main.registry.key, u"Software\\Example");
  EXPECT_EQ(main.registry.valueName, u"Home");
  EXPECT_EQ(main.registry.value, u"C:\\Program Files (x86)\\Ex");
  main.registry.BitBtn1Click();
  EXPECT_EQ(main.registry.entries.Items[0], u"HKEY_CURRENT_USER\\Software\\Example\\Home= C:\\Program Files (x86)\\Ex (string)");
}

TEST_F(RegistryAndAssociations, DeleteKeyMarksTheProjectChanged) {
  addKey(u"HKEY_CURRENT_USER", u"Software\\Example", u"Name", u"x", RegType::String);
  // Forced back to Saved so that the delete itself must mark the project Changed.
  main.saveState = SaveState::Saved;
  main.registry.entries.SelectOnly(0);
  main.registry.BitBtn6Click();
  EXPECT_TRUE(main.registry.entries.Items.empty());
  EXPECT_EQ(main.saveState, SaveState::Changed);
}

TEST_F(RegistryAndAssociations, NewProjectEndsAnEditUnderWay) {
  addKey(u"HKEY_CURRENT_USER", u"Software\\Example", u"Name", u"x", RegType::String);
  main.registry.entries.SelectOnly(0);
  main.registry.BitBtn2Click();
  ui.messageAnswers = {MsgResult::No};
  // New ends the edit under way, so the next store appends instead of writing over an index of the
  // old list.
  main.btnNewClick();
  EXPECT_FALSE(main.registry.editing());
  EXPECT_TRUE(main.registry.entries.enabled);
  addKey(u"HKEY_CURRENT_USER", u"Software\\Other", u"Name", u"y", RegType::String);
  EXPECT_EQ(main.registry.entries.Count(), 1);  // appended, not stored over a vanished entry
}

class Associations : public RegistryAndAssociations {
 protected:
  // Three program entries, with the first (tool.exe) selected and the selection handler run, so
  // the associate button follows it.
  void SetUp() override {
    RegistryAndAssociations::SetUp();
    main.files.entries.SetItems({u"Minimal: c:\\b\\tool.exe (copy)", u"Minimal: c:\\b\\view.exe,bin (desktop)",
                            u"Minimal: c:\\b\\r.txt (copy)"});
    main.files.entries.SelectOnly(0);
    main.files.ListBox1Click();
  }
  // Queues the text the input dialog returns, then clicks the add button.
  void add(const text& answer) {
    ui.inputAnswers = {answer};
    main.files.BitBtn16Click();
  }
};

TEST_F(Associations, ExtensionRulesAndMessages) {
  struct Case {
    const char16_t* typed;
    const char16_t* added;   // empty: refused
    const char16_t* message;  // empty: none
  } cases[] = {
      {u"abcde", u".abcde > tool.exe", u""},
      {u"abcdef", u"", u"Invalid file extention!"},
      {u".abcde", u"", u"Invalid file extention!"},  // length counts before the dot is added
      {u".abc", u".abc > tool.exe", u""},
      {u"ABC", u"", u"File association already exists!"},
      {u"html", u".html > tool.exe", u""},
      {u"htm", u".htm > tool.exe", u""},  // another extension, though .html contains it
      {u"ex", u".ex > tool.exe", u""},    // found only inside a program name
      {u"", u"", u""},
      // Types that start programs: one such association would take over every program start.
      {u"exe", u"", u"Files of the type \".exe\" start programs; associating them with a program would start it in "
                    u"place of all others."},
      {u".Bat", u"", u"Files of the type \".Bat\" start programs; associating them with a program would start it in "
                     u"place of all others."},
      {u".", u"", u"Files of the type \".\" start programs; associating them with a program would start it in place "
                  u"of all others."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.typed));
    const size_t before = main.files.associations.Items.size(), shown = ui.messages.size();
    add(c.typed);
    // An empty added text means the case is refused, so the list must not grow.
    if (*c.added) {
      ASSERT_EQ(main.files.associations.Items.size(), before + 1);
      EXPECT_EQ(main.files.associations.Items.back(), c.added);
    } else {
      EXPECT_EQ(main.files.associations.Items.size(), before);
    }
    if (*c.message) {
      ASSERT_EQ(ui.messages.size(), shown + 1);
      EXPECT_EQ(ui.lastMessage().message, c.message);
      EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Error);
    } else {
      EXPECT_EQ(ui.messages.size(), shown);
    }
  }
  // Five cases were accepted (abcde, .abc, html, htm and ex), so the counter shows 5/28.
  EXPECT_EQ(main.files.associationCounter, u"5/28");
  EXPECT_EQ(ui.dialogTitles.back(), u"Add file association");
}

TEST_F(Associations, ProgramOfAnEntryWithSubFolder) {
  main.files.entries.SelectOnly(1);
  main.files.ListBox1Click();
  ASSERT_TRUE(main.files.associateButton.enabled);
  add(u"vw");
  // The program keeps the ",bin" subfolder part of its entry.
  EXPECT_EQ(main.files.associations.Items.back(), u".vw > view.exe,bin");
}

TEST_F(Associations, RemoveSelectedAndBeyondTwentyEight) {
  for (int i = 0; i < 28; ++i) main.files.associations.Add(u".e" + toText(i) + u" > tool.exe");
  main.files.updateAssocCounter();
  add(u"more");
  // A 29th association is still added, but the counter shows more than 28 and the message names
  // the limit.
  EXPECT_EQ(main.files.associationCounter, u"29/28");
  EXPECT_NE(ui.lastMessage().message.find(u"28"), text::npos);  // told it will not be offered

  main.files.associations.Select(0);
  // Selects the first and the last items, so the delete below removes two of the 29.
  main.files.associations.Select(28);
  main.saveState = SaveState::Saved;
  main.files.BitBtn17Click();
  EXPECT_EQ(main.files.associations.Count(), 27);
  EXPECT_EQ(main.files.associationCounter, u"27/28");
  // Deleting associations marks the project Changed.
  EXPECT_EQ(main.saveState, SaveState::Changed);
  ui.inputAnswers = {std::nullopt};
  // A cancelled input dialog adds nothing and only refreshes the counter.
  main.files.BitBtn16Click();  // cancel only refreshes the counter
  EXPECT_EQ(main.files.associationCounter, u"27/28");
}

TEST_F(Associations, ButtonFollowsTheSelection) {
  struct Case {
    std::vector<int> selected;
    bool enabled;
  } cases[] = {{{0}, true}, {{1}, true}, {{2}, false}, {{0, 1}, false}, {{}, false}};
  for (const auto& c : cases) {
    main.files.entries.SelectOnly(-1);
    for (int i : c.selected) main.files.entries.Select(i);
    main.files.ListBox1Click();
    EXPECT_EQ(main.files.associateButton.enabled, c.enabled) << c.selected.size();
  }
  main.files.entries.SetItems({u"Minimal: c:\\x\\TOOL.EXE (copy)"});
  main.files.entries.SelectOnly(0);
  main.files.ListBox1Click();
  // An entry written as TOOL.EXE in upper case leaves the button disabled.
  EXPECT_FALSE(main.files.associateButton.enabled);
}

}  // namespace
}  // namespace qh::builder::test
