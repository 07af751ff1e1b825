/*
 * Builds the Options dialog as one template: a tab control, three pages of labelled fields placed
 * on top of it, and a bottom bar that every page shares. While the template is built, each page
 * control is paired with its page index in `pageOf_`. `command` copies each edit straight into
 * `OptionsModel::settings` and passes button clicks to the model's handlers. `refreshControls`
 * writes the model back into the controls and shows only the controls whose page equals
 * `PageIndex`. A tab change writes the new index into the model and refreshes, so visibility and
 * the tab always follow the model.
 */
#include "builder/ui/options_view.h"

#include <commctrl.h>

#include <array>
#include <utility>

#include "platform/win32/dialog_view.h"

namespace qh::builder::ui {
namespace {

// The dialog in dialog units: the tabs above, the bottom bar below.
constexpr int kWidth = 280, kHeight = 174;
// A row with a picker narrows its field so the "..." button fits at its right: the field ends at
// 14 + 232 = 246, and the button spans 248 to 266, which is where a full field ends (14 + 252).
constexpr int kLeft = 14, kFieldWidth = 252, kPickerFieldWidth = 232, kPickerX = 248, kPickerWidth = 18;

// The order of these captions gives the page indices 0, 1 and 2 that `row`, `pageOf_` and
// `PageIndex` use.
constexpr std::array<const wchar_t*, 3> kPages = {L"New Setup Details", L"Default Locations", L"Deployment Actions"};

class OptionsView : public win32::DialogView {
 public:
  explicit OptionsView(OptionsModel& model) : model_(model) {}

  void show(HINSTANCE instance, HWND owner, win32::Win32Ui* boxes) {
    win32::DialogTemplate dialog(toWide(model_.Caption), kWidth, kHeight);
    // The tabs come first, so the fields above them are drawn over them.
    dialog.add(WC_TABCONTROLW, L"", IDC_OPT_TABS, 7, 7, kWidth - 14, 140, WS_TABSTOP | WS_CLIPSIBLINGS);
    // Label IDs are handed out upward from `IDC_OPT_LABEL_FIRST`, one per label. `other` depends
    // on this: it treats every ID at or above that value as a label.
    int label = IDC_OPT_LABEL_FIRST;
    // Records the label, the field and any picker under `page` so `refreshControls` can hide them.
    // Passing 0 as `picker` means the row has no "..." button. The field sits 10 units below its
    // label; the button sits one unit higher so it lines up with the edit.
    auto row = [&](int page, const wchar_t* caption, int y, int field, int picker, int width = kFieldWidth) {
      pageOf_.push_back({label, page});
      dialog.label(caption, label++, kLeft, y, width);
      pageOf_.push_back({field, page});
      dialog.edit(field, kLeft, y + 10, picker ? kPickerFieldWidth : width);
      if (picker) {
        pageOf_.push_back({picker, page});
        dialog.button(L"...", picker, kPickerX, y + 9, kPickerWidth);
      }
    };
    // The rows on each page are 26 dialog units apart (28, 54, 80, 106), which leaves room for a
    // label and its field.
    row(0, L"Company Name:", 28, IDC_OPT_COMPANY, 0);
    row(0, L"Feedback Email or URL:", 54, IDC_OPT_FEEDBACK, 0);
    row(0, L"Company Logo:", 80, IDC_OPT_LOGO, IDC_OPT_LOGO_PICK);
    row(0, L"Agreement Text:", 106, IDC_OPT_AGREEMENT, IDC_OPT_AGREEMENT_PICK);

    row(1, L"Project File Folder:", 28, IDC_OPT_PROJECTS, IDC_OPT_PROJECTS_PICK);
    row(1, L"Deploy sub folder:", 54, IDC_OPT_DEPLOY_SUB, 0);
    // The registry row has no `row` helper because it puts two controls side by side. The
    // drop-down spans 14 to 114. The key edit starts at 118 and is 252 - 104 = 148 wide, so it
    // ends at 266 like the full-width fields.
    pageOf_.push_back({label, 1});
    dialog.label(L"Default Registry Key:", label++, kLeft, 80, kFieldWidth);
    pageOf_.push_back({IDC_OPT_ROOT, 1});
    dialog.dropDown(IDC_OPT_ROOT, kLeft, 90, 100, false);
    pageOf_.push_back({IDC_OPT_KEY, 1});
    dialog.edit(IDC_OPT_KEY, kLeft + 104, 90, kFieldWidth - 104);

    row(2, L"Run Before:", 28, IDC_OPT_RUN_BEFORE, IDC_OPT_RUN_BEFORE_PICK);
    row(2, L"Parameters:", 54, IDC_OPT_BEFORE_PARAMS, 0);
    row(2, L"Run After:", 80, IDC_OPT_RUN_AFTER, IDC_OPT_RUN_AFTER_PICK);
    row(2, L"Parameters:", 106, IDC_OPT_AFTER_PARAMS, 0);
    pageOf_.push_back({IDC_OPT_OPEN_FOLDER, 2});
    dialog.check(L"Open destination folder once deployed", IDC_OPT_OPEN_FOLDER, kLeft, 132, kFieldWidth);

    // The bottom bar is never entered in `pageOf_`, so `refreshControls` leaves it visible on
    // every page.
    dialog.check(L"Check for updates", IDC_OPT_CHECK_UPDATES, 7, 155, 80);
    dialog.button(L"Clear Recent Items", IDC_OPT_CLEAR_RECENT, 89, 153, 76);
    dialog.button(L"&OK", IDC_OPT_OK, kWidth - 111, 153, 50);
    dialog.button(L"&Cancel", IDC_OPT_CANCEL, kWidth - 57, 153, 50);
    run(instance, owner, dialog, /*topmost=*/true, boxes);
  }

 private:
  // The tab captions are inserted in `kPages` order. The root drop-down is filled in
  // `kRegistryRoots` order, so a line's index is also its index into `kRegistryRoots`; the
  // `CBN_SELCHANGE` case relies on that.
  void init() override {
    HWND tabs = item(IDC_OPT_TABS);
    for (size_t i = 0; i < kPages.size(); ++i) {
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = const_cast<wchar_t*>(kPages[i]);
      SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&tab));
    }
    for (text_view root : kRegistryRoots)
      SendDlgItemMessageW(wnd_, IDC_OPT_ROOT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(root).c_str()));
  }

  bool open() const override { return model_.Visible; }
  void closeBox() override { model_.FormClose(); }

  // Returns true only for notifications it acts on. An edit field copies its text into the setting
  // only on `EN_CHANGE`; any other edit notification, such as a focus change, is reported as
  // unhandled.
  bool command(int id, int code, HWND) override {
    OptionsModel& m = model_;
    Settings& s = m.settings;
    const bool clicked = code == BN_CLICKED, changed = code == EN_CHANGE;
    auto edit = [&](text& field) {
      if (changed) field = textOf(id);
      return changed;
    };
    switch (id) {
      case IDC_OPT_COMPANY: return edit(s.company);
      case IDC_OPT_FEEDBACK: return edit(s.feedback);
      case IDC_OPT_LOGO: return edit(s.logo);
      case IDC_OPT_AGREEMENT: return edit(s.agreement);
      case IDC_OPT_PROJECTS: return edit(s.projects);
      case IDC_OPT_DEPLOY_SUB: return edit(s.deploySubFolder);
      case IDC_OPT_KEY: return edit(s.key);
      case IDC_OPT_RUN_BEFORE: return edit(s.runBefore);
      case IDC_OPT_BEFORE_PARAMS: return edit(s.runBeforeParam);
      case IDC_OPT_RUN_AFTER: return edit(s.runAfter);
      case IDC_OPT_AFTER_PARAMS: return edit(s.runAfterParam);
      case IDC_OPT_ROOT: {
        if (code != CBN_SELCHANGE) return false;
        const LRESULT index = SendDlgItemMessageW(wnd_, IDC_OPT_ROOT, CB_GETCURSEL, 0, 0);
        // `CB_GETCURSEL` gives -1 when no line is selected; the bounds check leaves `hive`
        // unchanged in that case.
        if (index >= 0 && size_t(index) < std::size(kRegistryRoots)) s.hive = text(kRegistryRoots[size_t(index)]);
        return true;
      }
      case IDC_OPT_OPEN_FOLDER:
        if (clicked) s.openDepFolder = checkedOf(id);
        return clicked;
      case IDC_OPT_CHECK_UPDATES:
        if (clicked) s.checkUpdates = checkedOf(id);
        return clicked;
      case IDC_OPT_LOGO_PICK:
        // Every click that calls into the model goes through `withoutTopmost`, because the dialog
        // was run with topmost set.
        if (clicked) withoutTopmost([&] { m.LogoEdit1ButtonClick(); });
        return clicked;
      case IDC_OPT_AGREEMENT_PICK:
        if (clicked) withoutTopmost([&] { m.Edit3ButtonClick(); });
        return clicked;
      case IDC_OPT_PROJECTS_PICK:
        if (clicked) withoutTopmost([&] { m.Edit6ButtonClick(); });
        return clicked;
      case IDC_OPT_RUN_BEFORE_PICK:
        if (clicked) withoutTopmost([&] { m.Edit7ButtonClick(); });
        return clicked;
      case IDC_OPT_RUN_AFTER_PICK:
        if (clicked) withoutTopmost([&] { m.Edit5ButtonClick(); });
        return clicked;
      case IDC_OPT_OK:
        if (clicked) withoutTopmost([&] { m.Button1Click(); });
        return clicked;
      case IDC_OPT_CANCEL:
        if (clicked) withoutTopmost([&] { m.Button2Click(); });
        return clicked;
      case IDC_OPT_CLEAR_RECENT:
        if (clicked) withoutTopmost([&] { m.Button3Click(); });
        return clicked;
      // Enter passes a '\r' key press to the model only while the company or the feedback field
      // has focus. Elsewhere it still returns true, so Enter does nothing else.
      case IDOK: {
        // Enter: OK from the company or the feedback field, nothing elsewhere.
        HWND focus = GetFocus();
        if (focus == item(IDC_OPT_COMPANY) || focus == item(IDC_OPT_FEEDBACK))
          withoutTopmost([&] { m.Edit2KeyPress(u'\r'); });
        return true;
      }
    }
    return false;
  }

  void refreshControls() override {
    const OptionsModel& m = model_;
    setCaption(m.Caption);
    HWND tabs = item(IDC_OPT_TABS);
    // The tab selection is changed only when it differs from `PageIndex`.
    if (SendMessageW(tabs, TCM_GETCURSEL, 0, 0) != m.PageIndex) SendMessageW(tabs, TCM_SETCURSEL, m.PageIndex, 0);
    // Each recorded control is shown only on its own page. For example, `PageIndex` 1 shows the
    // project folder row and hides the company row.
    for (const auto& [id, page] : pageOf_) setVisible(id, page == m.PageIndex);
    const Settings& s = m.settings;
    setText(IDC_OPT_COMPANY, s.company);
    setText(IDC_OPT_FEEDBACK, s.feedback);
    setText(IDC_OPT_LOGO, s.logo);
    setText(IDC_OPT_AGREEMENT, s.agreement);
    setText(IDC_OPT_PROJECTS, s.projects);
    setText(IDC_OPT_DEPLOY_SUB, s.deploySubFolder);
    HWND root = item(IDC_OPT_ROOT);
    // The root's selection follows the model's `rootIndex`, and is set only when it differs.
    if (SendMessageW(root, CB_GETCURSEL, 0, 0) != m.rootIndex()) SendMessageW(root, CB_SETCURSEL, WPARAM(m.rootIndex()), 0);
    setText(IDC_OPT_KEY, s.key);
    setText(IDC_OPT_RUN_BEFORE, s.runBefore);
    setText(IDC_OPT_BEFORE_PARAMS, s.runBeforeParam);
    setText(IDC_OPT_RUN_AFTER, s.runAfter);
    setText(IDC_OPT_AFTER_PARAMS, s.runAfterParam);
    setCheck(IDC_OPT_OPEN_FOLDER, s.openDepFolder);
    setCheck(IDC_OPT_CHECK_UPDATES, s.checkUpdates);
  }

  // Only a selection change on the tab control is handled: the new tab index becomes the model's
  // page, and the refresh then swaps which controls are visible.
  INT_PTR notify(const NMHDR& header) {
    if (header.idFrom != IDC_OPT_TABS || header.code != TCN_SELCHANGE) return FALSE;
    model_.PageIndex = int(SendMessageW(header.hwndFrom, TCM_GETCURSEL, 0, 0));
    refresh();
    return TRUE;
  }

 protected:
  // Passes tab notifications to `notify`. It colours only some static controls itself and answers
  // FALSE for everything else.
  INT_PTR other(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) return notify(*reinterpret_cast<const NMHDR*>(lParam));
    if (message == WM_CTLCOLORSTATIC) {
      // Labels and the check box on a page show the page's own background through them.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      // The affected controls are every label (IDs from `IDC_OPT_LABEL_FIRST` up) and the
      // open-folder check box, which lies on a page. The update check box sits in the bottom bar,
      // off the tabs, so it keeps its usual background.
      if (id >= IDC_OPT_LABEL_FIRST || id == IDC_OPT_OPEN_FOLDER) {
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
      }
    }
    return FALSE;
  }

 private:
  OptionsModel& model_;
  // Pairs of control ID and page index, filled while the template is built and read on every
  // refresh.
  std::vector<std::pair<int, int>> pageOf_;  // control, page
};

}  // namespace

// Calls the model's `Show` only when the model is not yet visible, and does so before the view
// runs.
void showOptionsDialog(HINSTANCE instance, HWND owner, OptionsModel& model, win32::Win32Ui* boxes) {
  if (!model.Visible) model.Show();
  OptionsView view(model);
  view.show(instance, owner, boxes);
}

}  // namespace qh::builder::ui
