// The builder's three window models over a sandboxed machine: drive paths live in a scratch
// folder, a person is a ScriptedUi.
#pragma once

#include <gtest/gtest.h>

#include "builder/edit_file_model.h"
#include "builder/main_model.h"
#include "builder/options_model.h"
#include "shared/text_file.h"
#include "shared/text_handler.h"
#include "support/sandbox_os.h"
#include "support/scripted_ui.h"
#include "support/test_paths.h"

namespace qh::builder::test {

inline const text kSettingsFile = u"c:\\users\\user\\appdata\\roaming\\Quill-Heron\\Crateline Wizard\\packsmith.ini";

class BuilderTest : public ::testing::Test {
 protected:
  qh::test::ScratchDir scratch{"builder"};
  qh::test::SandboxOs os{scratch.path()};
  TextHandler th{os};
  qh::test::ScriptedUi ui;
  EditFileModel editFile{ui};
  OptionsModel options{os, ui, th};
  MainModel main{os, ui, th, options, editFile};

  BuilderTest() {
    std::filesystem::create_directories(os.nativePath(u"c:\\users\\user\\appdata\\roaming"));
    main.startupDelaySeconds = 0;
  }

  // Writes a file in the sandbox, creating its folders.
  void put(const text& path, const std::string& bytes) { qh::test::writeBytes(os.nativePath(path), bytes); }
  void putLines(const text& path, const std::vector<text>& lines) {
    put(path, "");
    ASSERT_TRUE(writeTextFile(os, path, lines));
  }
  std::vector<text> linesOf(const text& path) {
    const Result<std::vector<text>> lines = readTextFile(os, path);
    EXPECT_TRUE(lines) << toUtf8(path) << ": " << toUtf8(lines.error());
    return lines ? *lines : std::vector<text>{};
  }
  // Start-up as the first activation runs it, then a new project.
  void startAndNew() {
    main.FormActivate();
    main.btnNewClick();
  }
  std::vector<text> messageTexts() const {
    std::vector<text> out;
    for (const auto& m : ui.messages) out.push_back(m.message);
    return out;
  }
};

}  // namespace qh::builder::test
