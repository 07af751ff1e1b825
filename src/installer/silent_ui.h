// The Ui of a silent run (/S): no window and no message box. Every message and question goes to
// the log with the answer given: OK where OK is the only button, otherwise the answer that
// changes nothing (No, Cancel), so that an unattended run never does what nobody agreed to.
#pragma once

#include "installer/install_log.h"
#include "platform/ui.h"

namespace qh::installer {

class SilentUi : public Ui {
 public:
  explicit SilentUi(LogSink* log) : log_(log) {}

  MsgResult messageBox(const text& message, const text& caption, MsgIcon icon, MsgButtons buttons) override;
  std::optional<text> inputBox(const text& caption, const text& prompt, const text& initial) override;
  std::optional<text> openFileDialog(const text&, const std::vector<FileFilter>&, const text&) override {
    return std::nullopt;
  }
  std::optional<text> saveFileDialog(const text&, const std::vector<FileFilter>&, const text&, const text&) override {
    return std::nullopt;
  }
  std::optional<text> folderDialog(const text&, const text&) override { return std::nullopt; }
  void processMessages() override {}
  void setBusy(bool) override {}

 private:
  LogSink* log_;
};

// The Ui of an unattended run that shows its progress (/PASSIVE): the same answers as a silent
// run, nothing asked of anybody, while `window`, the progress window's own Ui, keeps that window
// painted and shows the busy pointer over it.
class PassiveUi : public SilentUi {
 public:
  PassiveUi(LogSink* log, Ui& window) : SilentUi(log), window_(window) {}
  void processMessages() override { window_.processMessages(); }
  void setBusy(bool busy) override { window_.setBusy(busy); }

 private:
  Ui& window_;
};

}  // namespace qh::installer
