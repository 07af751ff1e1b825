#include "builder/ui/new_release_view.h"

#include "platform/win32/dialog_view.h"

namespace qh::builder::ui {
namespace {

constexpr int kWidth = 300, kHeight = 80;

class NewReleaseView : public win32::DialogView {
 public:
  explicit NewReleaseView(NewReleaseModel& model) : model_(model) {}

  void show(HINSTANCE instance, HWND owner, win32::Win32Ui* boxes) {
    win32::DialogTemplate dialog(toWide(model_.Caption), kWidth, kHeight);
    // The news names the download page, a long address: it wraps anywhere, as an edit does.
    dialog.add(L"STATIC", L"", IDC_NR_NEWS, 10, 10, kWidth - 20, 40, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL);
    dialog.button(toWide(model_.Button2Caption), IDC_NR_DOWNLOAD, 10, kHeight - 24, 100);
    dialog.button(toWide(model_.Button1Caption), IDC_NR_OK, kWidth - 60, kHeight - 24, 50, 14, true);
    run(instance, owner, dialog, /*topmost=*/false, boxes);
  }

 private:
  bool open() const override { return model_.Visible; }
  void closeBox() override { model_.FormClose(); }

  bool command(int id, int code, HWND) override {
    if (code != BN_CLICKED) return false;
    switch (id) {
      case IDC_NR_OK:
      case IDOK:  // Enter
        model_.Button1Click();
        return true;
      case IDC_NR_DOWNLOAD:
        model_.Button2Click();
        return true;
      case IDCANCEL:  // Escape: as the close box
        model_.FormClose();
        return true;
    }
    return false;
  }

  void refreshControls() override {
    setCaption(model_.Caption);
    // A static control breaks lines at CR LF; the news comes with LF CR.
    text news;
    for (char16_t c : model_.news) {
      if (c == u'\r') continue;
      if (c == u'\n') news += u'\r';
      news += c;
    }
    setText(IDC_NR_NEWS, news);
    setText(IDC_NR_OK, model_.Button1Caption);
    setText(IDC_NR_DOWNLOAD, model_.Button2Caption);
  }

  NewReleaseModel& model_;
};

}  // namespace

void showNewReleaseWindow(HINSTANCE instance, HWND owner, NewReleaseModel& model, win32::Win32Ui* boxes) {
  if (!model.Visible) return;
  NewReleaseView view(model);
  view.show(instance, owner, boxes);
}

}  // namespace qh::builder::ui
