/*
 * Builds the Edit File dialog from an in-memory template and keeps its controls and EditFileModel
 * in step. show lays out a white top panel with the file and its picker, the group drop-down, the
 * sub folder edit, four kind radios and the Cancel and confirm buttons, then runs the dialog.
 * command copies each user event into the model and calls its click handlers, and refreshControls
 * writes the model back into every control. shownGroups_ records which group list the drop-down
 * holds, so the list is refilled only when the model's list differs.
 */
#include "builder/ui/edit_file_view.h"

#include <array>

#include "platform/win32/dialog_view.h"

namespace qh::builder::ui {
namespace {

// Template units; the layout is measured from these, e.g. Browse sits at kWidth - 57 = 163 and is
// 50 wide, ending 7 short of the right edge like the left margin.
constexpr int kWidth = 220, kHeight = 178;
// Index k is the kind of radio IDC_EF_KIND_FIRST + k, so this order must match the captions in
// show.
constexpr std::array<FileKind, 4> kKinds = {FileKind::Copy, FileKind::Desktop, FileKind::Startup,
                                            FileKind::Screensaver};

class EditFileView : public win32::DialogView {
 public:
  explicit EditFileView(EditFileModel& model) : model_(model) {}

  void show(HINSTANCE instance, HWND owner, win32::Win32Ui* boxes) {
    win32::DialogTemplate dialog(toWide(model_.Caption), kWidth, kHeight);
    // The top panel: its bold caption, the file and the picker.
    dialog.add(L"STATIC", L"", IDC_EF_LABEL_FIRST, 0, 0, kWidth, 38, SS_WHITERECT);
    // An etched line at y 38 closes the white panel that covers 0 to 38.
    dialog.add(L"STATIC", L"", IDC_EF_LABEL_FIRST + 1, 0, 38, kWidth, 1, SS_ETCHEDHORZ);
    dialog.label(L"File(s):", IDC_EF_FILES_CAPTION, 7, 6, 100);
    // Width 220 - 14 - 54 = 152 from x 7 ends at 159, leaving 4 units before Browse at 163.
    dialog.edit(IDC_EF_FILE, 7, 18, kWidth - 14 - 54, 12, ES_READONLY);
    dialog.button(L"Browse...", IDC_EF_BROWSE, kWidth - 57, 17, 50);

    dialog.label(L"Installation group:", IDC_EF_LABEL_FIRST + 2, 7, 46, kWidth - 14);
    dialog.dropDown(IDC_EF_GROUP, 7, 56, kWidth - 14, /*editable=*/true, 80);
    dialog.label(L"Sub Folder:", IDC_EF_LABEL_FIRST + 3, 7, 74, kWidth - 14);
    dialog.edit(IDC_EF_SUB_FOLDER, 7, 84, kWidth - 14);
    const std::array<const wchar_t*, 4> kinds = {L"Copy only", L"Copy + Desktop shortcut", L"Copy + Startup shortcut",
                                                 L"Screensaver"};
    // The radios stand 12 apart from y 102, the last at 138; only the first gets the final flag
    // set.
    for (int k = 0; k < 4; ++k) dialog.radio(kinds[size_t(k)], IDC_EF_KIND_FIRST + k, 7, 102 + 12 * k, kWidth - 14, k == 0);

    // The separator at kHeight - 25 = 153 sits just above the buttons at 158.
    dialog.add(L"STATIC", L"", IDC_EF_LABEL_FIRST + 4, 0, kHeight - 25, kWidth, 1, SS_ETCHEDHORZ);
    dialog.button(L"Cancel", IDC_EF_CANCEL, 7, kHeight - 20, 50);
    dialog.button(toWide(model_.ConfirmCaption), IDC_EF_CONFIRM, kWidth - 57, kHeight - 20, 50, 14, true);
    run(instance, owner, dialog, /*topmost=*/false, boxes);
  }

 private:
  void init() override {
    setBold(IDC_EF_FILES_CAPTION);
    // The drop-down is filled here, before any refresh compares its list with the model's.
    fillGroups();
  }

  void fillGroups() {
    HWND combo = item(IDC_EF_GROUP);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const text& group : model_.group.Items)
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(group).c_str()));
    // Remembered so refreshControls can tell when the model's list has changed.
    shownGroups_ = model_.group.Items;
  }

  // Adding starts with the file picker, over the dialog that asked for it.
  void shown() override { model_.FormShow(); }

  // The dialog counts as open exactly while the model is visible; handlers close it by clearing
  // Visible.
  bool open() const override { return model_.Visible; }
  void closeBox() override { model_.FormClose(); }

  bool command(int id, int code, HWND control) override {
    EditFileModel& m = model_;
    const bool clicked = code == BN_CLICKED;
    if (id >= IDC_EF_KIND_FIRST && id < IDC_EF_KIND_FIRST + 4) {
      // Only a click that leaves the radio checked sets Kind, e.g. IDC_EF_KIND_FIRST + 2 gives
      // kKinds[2], Startup; an unchecking click still counts as handled.
      if (clicked && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) m.Kind = kKinds[size_t(id - IDC_EF_KIND_FIRST)];
      return clicked;
    }
    switch (id) {
      case IDC_EF_GROUP:
        if (code == CBN_EDITCHANGE) {
          // Typing changes only the text; ItemIndex keeps its last value.
          m.group.Text = textOf(id);
          return true;
        }
        if (code == CBN_SELCHANGE) {
          const int index = int(SendMessageW(control, CB_GETCURSEL, 0, 0));
          // CB_ERR (-1) or an index past the model's list leaves the model alone and is reported
          // as not handled.
          if (index < 0 || index >= int(m.group.Items.size())) return false;
          m.group.ItemIndex = index;
          m.group.Text = m.group.Items[size_t(index)];
          return true;
        }
        return false;
      case IDC_EF_SUB_FOLDER:
        if (code == EN_CHANGE) m.subFolder = textOf(id);
        return code == EN_CHANGE;
      case IDC_EF_BROWSE:
        if (clicked) m.BrowseClick();
        return clicked;
      case IDC_EF_CONFIRM:
      case IDOK:  // Enter
        if (clicked) m.ConfirmClick();
        return clicked;
      case IDC_EF_CANCEL:
        if (clicked) m.CancelClick();
        return clicked;
    }
    return false;
  }

  void refreshControls() override {
    const EditFileModel& m = model_;
    setCaption(m.Caption);
    setText(IDC_EF_FILE, m.FileName);
    setText(IDC_EF_CONFIRM, m.ConfirmCaption);
    if (m.group.Items != shownGroups_) fillGroups();
    // The edit part of the drop-down shows the model's text; choosing from the list sets both.
    if (textOf(IDC_EF_GROUP) != m.group.Text) SetWindowTextW(item(IDC_EF_GROUP), toWide(m.group.Text).c_str());
    setText(IDC_EF_SUB_FOLDER, m.subFolder);
    // Exactly one radio ends up checked when Kind is one of kKinds; otherwise none is.
    for (int k = 0; k < 4; ++k) setCheck(IDC_EF_KIND_FIRST + k, m.Kind == kKinds[size_t(k)]);
  }

  INT_PTR other(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The top panel is white like the panel behind it.
    if (message == WM_CTLCOLORSTATIC) {
      // For WM_CTLCOLORSTATIC, lParam is the static control being painted.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (id == IDC_EF_FILES_CAPTION) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        // The returned brush paints the caption's background; system colour brushes are not to be
        // deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
      }
    }
    // Every other message is left to the default dialog handling.
    return FALSE;
  }

  EditFileModel& model_;
  std::vector<text> shownGroups_;
};

}  // namespace

void showEditFileDialog(HINSTANCE instance, HWND owner, EditFileModel& model, win32::Win32Ui* boxes) {
  // A model that is already visible is left as it is; the call returns once the model hides the
  // dialog.
  if (!model.Visible) model.Show();
  EditFileView view(model);
  view.show(instance, owner, boxes);
}

}  // namespace qh::builder::ui
