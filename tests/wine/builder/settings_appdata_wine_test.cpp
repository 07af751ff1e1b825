// Start-up of the builder's models against the real system: the settings folder and file appear
// in the roaming application-data folder that the shell reports.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>

#include "builder/edit_file_model.h"
#include "builder/main_model.h"
#include "builder/options_model.h"
#include "platform/win32/win32_os.h"
#include "shared/text_file.h"
#include "shared/text_handler.h"
#include "support/scripted_ui.h"

namespace qh::builder {
namespace {

namespace fs = std::filesystem;

fs::path shellAppData() {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return fs::path(buffer);
}

// Keeps whatever settings the prefix already holds and puts them back afterwards.
class RealAppData : public ::testing::Test {
 protected:
  fs::path vendor = shellAppData() / L"Quill-Heron";
  fs::path saved = shellAppData() / L"Quill-Heron.test-saved";

  void SetUp() override {
    ASSERT_FALSE(shellAppData().empty());
    std::error_code ec;
    fs::remove_all(saved, ec);
    if (fs::exists(vendor)) fs::rename(vendor, saved);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(vendor, ec);
    if (fs::exists(saved)) fs::rename(saved, vendor, ec);
  }
};

TEST_F(RealAppData, FirstStartCreatesTheSettingsFolderAndFile) {
  Win32Os os;
  TextHandler th(os);
  qh::test::ScriptedUi ui;
  EditFileModel files(ui);
  OptionsModel options(os, ui, th);
  MainModel main(os, ui, th, options, files);
  main.startupDelaySeconds = 0;

  main.FormActivate();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(main.btnNew.enabled);

  const fs::path file = vendor / L"Crateline Wizard" / L"packsmith.ini";
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_TRUE(equalsNoCase(options.settingsFile(), fromWide(file.wstring())));

  const Result<std::vector<text>> linesRead = readTextFile(os, options.settingsFile());
  ASSERT_TRUE(linesRead) << toUtf8(linesRead.error());
  const std::vector<text>& lines = *linesRead;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], u"[Crateline Wizard v2.00]");
  EXPECT_EQ(lines.back(), u"Mode=SFX");

  // A second program run reads it back instead of writing the defaults again.
  options.settings.company = u"Quill";
  ASSERT_TRUE(main.saveINI());
  OptionsModel options2(os, ui, th);
  EditFileModel files2(ui);
  MainModel main2(os, ui, th, options2, files2);
  main2.startupDelaySeconds = 0;
  main2.FormActivate();
  EXPECT_EQ(options2.settings.company, u"Quill");
}

}  // namespace
}  // namespace qh::builder
