#include "builder_fixture.h"

namespace qh::builder::test {
namespace {

class RegistryAndAssociations : public BuilderTest {
 protected:
  void SetUp() override { startAndNew(); }

  void addKey(const text& root, const text& key, const text& name, const text& value, RegType type) {
    main.ComboBox1.Text = root;
    main.Edit1 = key;
    main.Edit6 = name;
    main.Edit1Change();
    main.Edit7 = value;
    main.Edit7Change();
    main.valueType = type;
    main.BitBtn1Click();
  }
};

TEST_F(RegistryAndAssociations, AddButtonWantsFourCharactersInKeyAndName) {
  struct Case {
    const char16_t* key;
    const char16_t* name;
    bool enabled;
  } cases[] = {{u"Soft", u"Path", true}, {u"Soft", u"Pat", false}, {u"Sof", u"Path", false}, {u"Soft", u"", false}};
  for (const auto& c : cases) {
    main.Edit1 = c.key;
    main.Edit6 = c.name;
    main.Edit1Change();
    EXPECT_EQ(main.BitBtn1.Enabled, c.enabled) << toUtf8(c.key) << "/" << toUtf8(c.name);
  }
}

TEST_F(RegistryAndAssociations, AddEditStoreAndCancel) {
  options.ComboBox1.Text = u"HKEY_CURRENT_USER";
  options.Edit1 = u"Software\\Default";
  addKey(u"HKEY_LOCAL_MACHINE", u"Software\\Example\\", u"Path", u"on", RegType::Boolean);
  ASSERT_EQ(main.ListBox2.Items, std::vector<text>{u"HKEY_LOCAL_MACHINE\\Software\\Example\\Path= on (boolean)"});
  EXPECT_EQ(main.Label7, u"change");
  // leaving the form returns to the default root and key
  EXPECT_EQ(main.ComboBox1.Text, u"HKEY_CURRENT_USER");
  EXPECT_EQ(main.Edit1, u"Software\\Default");
  EXPECT_EQ(main.Edit6, u"");
  EXPECT_FALSE(main.BitBtn1.Enabled);

  main.valueType = RegType::Integer;
  main.ListBox2.SelectOnly(0);
  main.BitBtn2Click();
  EXPECT_TRUE(main.ListBox2.Tinted);
  EXPECT_FALSE(main.ListBox2.Enabled);
  EXPECT_TRUE(main.BitBtn12.Visible);
  EXPECT_FALSE(main.BitBtn2.Visible || main.BitBtn6.Visible);
  EXPECT_EQ(main.ComboBox1.Text, u"HKEY_LOCAL_MACHINE");
  EXPECT_EQ(main.Edit1, u"Software\\Example");
  EXPECT_EQ(main.Edit6, u"Path");
  EXPECT_EQ(main.Edit7, u"on");
  EXPECT_EQ(main.valueType, RegType::Boolean);
  EXPECT_TRUE(main.BitBtn1.Enabled);

  main.Edit7 = u"off";
  main.BitBtn1Click();  // stores in place
  EXPECT_EQ(main.ListBox2.Items, std::vector<text>{u"HKEY_LOCAL_MACHINE\\Software\\Example\\Path= off (boolean)"});
  EXPECT_FALSE(main.ListBox2.Tinted);

  main.BitBtn2Click();
  main.valueType = RegType::String;
  main.BitBtn12Click();  // Cancel Edit stores nothing and keeps the type choice
  EXPECT_EQ(main.ListBox2.Count(), 1);
  EXPECT_EQ(main.valueType, RegType::String);
  EXPECT_FALSE(main.BitBtn12.Visible);
  EXPECT_TRUE(main.BitBtn2.Visible && main.BitBtn6.Visible);
}

TEST_F(RegistryAndAssociations, ValueWithBackslashEditsBackWhole) {
  addKey(u"HKEY_CURRENT_USER", u"Software\\Example", u"Home", u"C:\\Program Files (x86)\\Ex", RegType::String);
  main.ListBox2.SelectOnly(0);
  main.BitBtn2Click();
  EXPECT_EQ(main.Edit1, u"Software\\Example");
  EXPECT_EQ(main.Edit6, u"Home");
  EXPECT_EQ(main.Edit7, u"C:\\Program Files (x86)\\Ex");
  main.BitBtn1Click();
  EXPECT_EQ(main.ListBox2.Items[0], u"HKEY_CURRENT_USER\\Software\\Example\\Home= C:\\Program Files (x86)\\Ex (string)");
}

TEST_F(RegistryAndAssociations, DeleteKeyMarksTheProjectChanged) {
  addKey(u"HKEY_CURRENT_USER", u"Software\\Example", u"Name", u"x", RegType::String);
  main.Label7 = u"saved";
  main.ListBox2.SelectOnly(0);
  main.BitBtn6Click();
  EXPECT_TRUE(main.ListBox2.Items.empty());
  EXPECT_EQ(main.Label7, u"change");
}

TEST_F(RegistryAndAssociations, NewProjectEndsAnEditUnderWay) {
  addKey(u"HKEY_CURRENT_USER", u"Software\\Example", u"Name", u"x", RegType::String);
  main.ListBox2.SelectOnly(0);
  main.BitBtn2Click();
  ui.messageAnswers = {MsgResult::No};
  main.btnNewClick();
  EXPECT_FALSE(main.registryEditing());
  EXPECT_TRUE(main.ListBox2.Enabled);
  addKey(u"HKEY_CURRENT_USER", u"Software\\Other", u"Name", u"y", RegType::String);
  EXPECT_EQ(main.ListBox2.Count(), 1);  // appended, not stored over a vanished entry
}

class Associations : public RegistryAndAssociations {
 protected:
  void SetUp() override {
    RegistryAndAssociations::SetUp();
    main.ListBox1.SetItems({u"Minimal: c:\\b\\tool.exe (copy)", u"Minimal: c:\\b\\view.exe,bin (desktop)",
                            u"Minimal: c:\\b\\r.txt (copy)"});
    main.ListBox1.SelectOnly(0);
    main.ListBox1Click();
  }
  void add(const text& answer) {
    ui.inputAnswers = {answer};
    main.BitBtn16Click();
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
    const size_t before = main.ListBox4.Items.size(), shown = ui.messages.size();
    add(c.typed);
    if (*c.added) {
      ASSERT_EQ(main.ListBox4.Items.size(), before + 1);
      EXPECT_EQ(main.ListBox4.Items.back(), c.added);
    } else {
      EXPECT_EQ(main.ListBox4.Items.size(), before);
    }
    if (*c.message) {
      ASSERT_EQ(ui.messages.size(), shown + 1);
      EXPECT_EQ(ui.lastMessage().message, c.message);
      EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Error);
    } else {
      EXPECT_EQ(ui.messages.size(), shown);
    }
  }
  EXPECT_EQ(main.Label6, u"5/28");
  EXPECT_EQ(ui.dialogTitles.back(), u"Add file association");
}

TEST_F(Associations, ProgramOfAnEntryWithSubFolder) {
  main.ListBox1.SelectOnly(1);
  main.ListBox1Click();
  ASSERT_TRUE(main.BitBtn16.Enabled);
  add(u"vw");
  EXPECT_EQ(main.ListBox4.Items.back(), u".vw > view.exe,bin");
}

TEST_F(Associations, RemoveSelectedAndBeyondTwentyEight) {
  for (int i = 0; i < 28; ++i) main.ListBox4.Add(u".e" + toText(i) + u" > tool.exe");
  main.updateAssocCounter();
  add(u"more");
  EXPECT_EQ(main.Label6, u"29/28");
  EXPECT_NE(ui.lastMessage().message.find(u"28"), text::npos);  // told it will not be offered

  main.ListBox4.Select(0);
  main.ListBox4.Select(28);
  main.Label7 = u"saved";
  main.BitBtn17Click();
  EXPECT_EQ(main.ListBox4.Count(), 27);
  EXPECT_EQ(main.Label6, u"27/28");
  EXPECT_EQ(main.Label7, u"change");
  ui.inputAnswers = {std::nullopt};
  main.BitBtn16Click();  // cancel only refreshes the counter
  EXPECT_EQ(main.Label6, u"27/28");
}

TEST_F(Associations, ButtonFollowsTheSelection) {
  struct Case {
    std::vector<int> selected;
    bool enabled;
  } cases[] = {{{0}, true}, {{1}, true}, {{2}, false}, {{0, 1}, false}, {{}, false}};
  for (const auto& c : cases) {
    main.ListBox1.SelectOnly(-1);
    for (int i : c.selected) main.ListBox1.Select(i);
    main.ListBox1Click();
    EXPECT_EQ(main.BitBtn16.Enabled, c.enabled) << c.selected.size();
  }
  main.ListBox1.SetItems({u"Minimal: c:\\x\\TOOL.EXE (copy)"});
  main.ListBox1.SelectOnly(0);
  main.ListBox1Click();
  EXPECT_FALSE(main.BitBtn16.Enabled);
}

}  // namespace
}  // namespace qh::builder::test
