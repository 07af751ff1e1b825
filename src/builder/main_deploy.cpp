// Deploy EXE on the main window: the window's side of the deployment run.
#include "builder/main_model.h"

namespace qh::builder {
namespace {

// The status bar and the progress bar of the main window.
class WindowSink : public deploy::DeploySink {
 public:
  WindowSink(MainModel& main, Ui& ui) : main_(main), ui_(ui) {}
  void status(const text& status) override { main_.StatusText = status; }
  void progress(int percent) override { main_.progressPosition = percent; }
  void progressVisible(bool visible) override { main_.progressVisible = visible; }
  void processMessages() override { ui_.processMessages(); }

 private:
  MainModel& main_;
  Ui& ui_;
};

}  // namespace

deploy::DeployRequest MainModel::deployRequest() const {
  return deploy::makeRequest(project_, projectPath, settings(), curDir);
}

void MainModel::btnDeployClick() {
  if (projectPath.empty()) {
    btnSaveClick();
    if (projectPath.empty()) return;
  }
  std::unique_ptr<deploy::Packer> packer = makePacker ? makePacker() : nullptr;
  if (!packer) {
    ui_.messageBox(u"The packing tools are not available in this builder.", text(kAppTitle), MsgIcon::Error,
                   MsgButtons::Ok);
    return;
  }
  deploy::DeployRequest request = deployRequest();
  // A reproducible deployment is asked for as packsmithc is asked: through the environment.
  const Result<std::optional<int64_t>> epoch = deploy::sourceDateEpochFromEnvironment(os_);
  if (!epoch) {
    ui_.messageBox(epoch.error(), text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
    return;
  }
  request.sourceDateEpoch = *epoch;
  WindowSink sink(*this, ui_);
  ui_.setBusy(true);
  deploy::DeployOutcome outcome;
  {
    // The bar belongs to the run alone: however it ends, the bar is hidden and empty, and the
    // window shows it so before any message comes up in front of it.
    struct ProgressEnd {
      MainModel& m;
      ~ProgressEnd() {
        m.progressVisible = false;
        m.progressPosition = 0;
      }
    } progressEnd{*this};
    outcome = deploy::DeployRun(os_, th_, request, sink, *packer).run();
  }
  ui_.processMessages();
  ui_.setBusy(false);
  switch (outcome.result) {
    case deploy::DeployOutcome::Result::FilesMissing:
      ui_.messageBox(text(deploy::kFilesMissing), text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
      return;
    case deploy::DeployOutcome::Result::Failed:
      ui_.messageBox(outcome.error, text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
      return;
    case deploy::DeployOutcome::Result::Deployed:
      if (!outcome.folderOpened)
        ui_.messageBox(text(deploy::kDeployed), text(kAppTitle), MsgIcon::Information, MsgButtons::Ok);
      return;
  }
}

}  // namespace qh::builder
