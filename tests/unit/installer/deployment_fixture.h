// A deployment folder in a sandbox: setup.ini, setup.exe, setup.qhs (made with the ZIP writer)
// beside the installer at c:\deploy\, and a scripted person in front of the window.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/zip_writer.h"
#include "installer/installer_wizard.h"
#include "installer/uninstall_registration.h"
#include "shared/text_file.h"
#include "support/sandbox_os.h"
#include "support/scripted_ui.h"
#include "support/test_paths.h"

namespace qh::installer::test {

// The sandbox machine with the program living in the deployment folder, and faults on demand:
// `refuse` is asked before each change of the kinds below ("move" and "copy" with the target,
// "link" with the link file, "value" with key\name) and fails the call when it answers true;
// `fillUp` makes a copy, write or link ("copy", "write", "link") fail as on a full disk, after
// the file has been created empty; `beforeChange` sees every change first, of any kind, and may
// throw Killed to stop the run dead where it is, as a killed process stops.
class SandboxOs : public qh::test::SandboxOs {
 public:
  using Base = qh::test::SandboxOs;
  using Base::Base;
  text exe = u"c:\\deploy\\";
  std::function<bool(std::string_view kind, const text& place)> refuse;
  std::function<bool(std::string_view kind, const text& place)> fillUp;
  std::function<void(std::string_view kind, const text& place)> beforeChange;
  std::vector<text> holders;  // what programsUsing() names
  // Called after each folder is made: another program writing into it while the run works.
  std::function<void(const text& folder)> afterCreateDir;

  text exeFolder() override { return exe; }
  Result<> createDir(const text& path) override {
    changing("folder", path);
    Result<> made = Base::createDir(path);
    if (made && afterCreateDir) afterCreateDir(path);
    return made;
  }
  Result<> removeDir(const text& path) override { return changing("remove folder", path), Base::removeDir(path); }
  Result<> deleteFile(const text& path) override { return changing("delete", path), Base::deleteFile(path); }
  Result<> moveFile(const text& from, const text& to) override {
    changing("move", to);
    if (injected("move", to)) return inUse();
    return Base::moveFile(from, to);
  }
  Result<> copyFile(const text& from, const text& to, bool failIfExists) override {
    changing("copy", to);
    if (injected("copy", to)) return inUse();
    if (full("copy", to)) return diskFull();
    return Base::copyFile(from, to, failIfExists);
  }
  Result<> writeFile(const text& path, std::string_view bytes) override {
    changing("write", path);
    if (full("write", path)) return diskFull();
    return Base::writeFile(path, bytes);
  }
  Result<> setAttributes(const text& path, uint32_t attributes) override {
    return changing("attributes", path), Base::setAttributes(path, attributes);
  }
  Result<> createLink(const Link& link) override {
    changing("link", link.linkPath);
    if (injected("link", link.linkPath)) return inUse();
    if (full("link", link.linkPath)) return diskFull();
    return Base::createLink(link);
  }
  Result<> regCreateKey(RegRoot root, const text& key) override {
    return changing("key", key), Base::regCreateKey(root, key);
  }
  Result<> regWriteString(RegRoot root, const text& key, const text& name, const text& value) override {
    changing("value", key + u"\\" + name);
    if (injected("value", key + u"\\" + name)) return inUse();
    return Base::regWriteString(root, key, name, value);
  }
  Result<> regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) override {
    changing("value", key + u"\\" + name);
    if (injected("value", key + u"\\" + name)) return inUse();
    return Base::regWriteDword(root, key, name, value);
  }
  Result<> regDeleteValue(RegRoot root, const text& key, const text& name) override {
    return changing("delete value", key + u"\\" + name), Base::regDeleteValue(root, key, name);
  }
  Result<> regDeleteKeyTree(RegRoot root, const text& key) override {
    return changing("delete key", key), Base::regDeleteKeyTree(root, key);
  }
  Result<> regDeleteEmptyKey(RegRoot root, const text& key) override {
    return changing("delete key", key), Base::regDeleteEmptyKey(root, key);
  }
  std::vector<text> programsUsing(const text&) override { return holders; }

 private:
  static Error inUse() {
    return Error{u"The process cannot access the file because it is being used by another process."};
  }
  static Error diskFull() { return Error{u"There is not enough space on the disk."}; }
  void changing(std::string_view kind, const text& place) {
    if (beforeChange) beforeChange(kind, place);
  }
  bool injected(std::string_view kind, const text& place) { return refuse && refuse(kind, place); }
  bool full(std::string_view kind, const text& place) {
    if (!fillUp || !fillUp(kind, place)) return false;
    (void)Base::writeFile(place, "");  // what a full disk leaves: the file, empty
    return true;
  }
};

// What a test throws from SandboxOs::beforeChange to stop a run as a killed process stops: no
// code of the run catches it, so nothing is undone and nothing more is done.
struct Killed {};

struct Deployment {
  explicit Deployment(const std::string& name) : scratch(name), os(scratch.path() / "root") {
    // The folders every Windows machine has.
    for (const char16_t* folder : {u"c:\\windows\\system32", u"c:\\users\\public\\desktop",
                                   u"c:\\programdata\\microsoft\\windows\\start menu\\programs\\startup"})
      createFolderLevels(os, folder);
    os.createDir(u"c:\\deploy");
    put(u"c:\\deploy\\setup.exe", "MZ installer");
  }

  void put(const text& path, const std::string& bytes) { qh::test::writeBytes(os.nativePath(path), bytes); }
  std::string get(const text& path) { return qh::test::readBytes(os.nativePath(path)); }
  bool exists(const text& path) { return os.fileExists(path); }

  void ini(const std::vector<text>& lines) { writeTextFile(os, u"c:\\deploy\\setup.ini", lines); }

  // setup.qhs with these entries (name, content), in this order.
  // `store`: entries stored as they are (a "small" package's payload) rather than deflated.
  void archive(const std::vector<std::pair<text, std::string>>& entries, bool store = false) {
    std::vector<zip::WriteEntry> list;
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto source = scratch.path() / "payload" / std::to_string(i);
      qh::test::writeBytes(source, entries[i].second);
      list.push_back({source, entries[i].first});
    }
    zip::WriteOptions options;
    options.store = store;
    const Result<> r = zip::writeArchive(os.nativePath(u"c:\\deploy\\setup.qhs"), list, options);
    if (!r) throw std::runtime_error(toUtf8(r.error()));
  }

  // An uninstall entry as an install of `entryName` into `folder` registers it.
  void registerEntry(const text& entryName, const text& folder, bool created = false) {
    os.registry.setValue(RegRoot::LocalMachine, text(kUninstallKey) + entryName, u"UninstallString",
                         RegValue{RegValue::Type::String,
                                  u"c:\\windows\\\\$qhUninstallV2$\\setup.exe /uninstall: " +
                                      text(created ? u"1," : u"0,") + folder,
                                  0,
                                  {}});
  }

  const RegValue* reg(RegRoot root, const text& key, const text& name) { return os.registry.value(root, key, name); }
  text regText(RegRoot root, const text& key, const text& name) {
    const RegValue* v = reg(root, key, name);
    return v ? v->str : u"<missing>";
  }

  qh::test::ScratchDir scratch;
  SandboxOs os;
  qh::test::ScriptedUi ui;
};

// Presses Next until the wizard leaves `from` or stops moving.
inline void next(InstallerWizard& w, int times = 1) {
  for (int i = 0; i < times; ++i) w.Button2Click();
}

}  // namespace qh::installer::test
