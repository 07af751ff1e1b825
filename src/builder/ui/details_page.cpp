// "Setup Details": the application's details with their required-field markers, the logo and
// icon pickers with their previews, the agreement picker, the feedback field and the install
// groups.
#include <windows.h>
#include <commctrl.h>

#include "builder/ui/main_view.h"
#include "builder/ui/pages.h"
#include "builder/ui/picture.h"
#include "builder/ui/resource.h"
#include "platform/win32/win32_controls.h"

namespace qh::builder::ui {
namespace {

// A preview bitmap and what it was made from, so it is read again only when that changes.
struct ShownPicture {
  // Owned by this object: it is deleted when replaced and when the object is destroyed.
  HBITMAP bitmap = nullptr;
  text path;
  int width = 0, height = 0;

  ~ShownPicture() {
    if (bitmap) DeleteObject(bitmap);
  }
  // `w` and `h` are device pixels. A preview that did not load counts as size 0x0, which means no
  // bitmap. With the same path and size, the existing bitmap is kept and the file is not read
  // again.
  void update(const text& file, const Preview& preview, int w, int h) {
    if (!preview.Loaded) w = h = 0;
    if (file == path && w == width && h == height) return;
    if (bitmap) DeleteObject(bitmap);
    bitmap = w > 0 && h > 0 ? loadPicture(file, w, h) : nullptr;
    path = file;
    width = w;
    height = h;
  }
};

class DetailsPage : public PageView {
 public:
  // The page for IDC_PAGE_DETAILS; build creates its controls and refresh fills them from the
  // details model.
  explicit DetailsPage(MainView& main) : PageView(main, IDC_PAGE_DETAILS) {}
  ~DetailsPage() override {
    // Releases the tint brush created in build.
    if (tint_) DeleteObject(tint_);
  }

 protected:
  void build() override {
    // Captions in a column on the left, fields beside them; each required field has its red
    // marker under its left end.
    int l = IDC_DETAILS_LABEL_FIRST;
    constexpr int kField = 164, kWidth = 300;
    group(u" Application ", IDC_APPLICATION_GROUP, 8, 4, 470, 300);
    label(u"Company/Developer:", 20, 30, 140, l++);
    edit(IDC_EDIT2, kField, 26, kWidth);
    // Each marker is 26x11 and sits 24 pixels below its field's top, under the field's left end.
    add(WC_STATICW, text(), SS_OWNERDRAW, IDC_SHAPE1, kField, 50, 26, 11);
    label(u"Program Name:", 20, 68, 140, l++);
    edit(IDC_EDIT3, kField, 64, kWidth);
    add(WC_STATICW, text(), SS_OWNERDRAW, IDC_SHAPE4, kField, 88, 26, 11);
    label(u"Version:", 20, 106, 140, l++);
    edit(IDC_EDIT4, kField, 102, 90);
    add(WC_STATICW, text(), SS_OWNERDRAW, IDC_SHAPE5, kField, 126, 26, 11);
    // Optional, so it takes the room beside the short version field rather than a row of its own.
    label(u"Copyright:", 270, 106, 62, l++);
    edit(IDC_COPYRIGHTEDIT, 334, 102, kField + kWidth - 334);
    // Under the copyright, in the room the version's marker leaves.
    add(WC_BUTTONW, u"64-bit program", BS_AUTOCHECKBOX | WS_TABSTOP, IDC_PROGRAM64, 334, 123, kField + kWidth - 334, 17);
    label(u"Company Logo:", 20, 146, 140, l++);
    edit(IDC_IMAGEEDIT1, kField, 142, kWidth - 30);
    button(u"...", IDC_IMAGEEDIT1_BUTTON, kField + kWidth - 26, 141, 26, 24);
    // Both picture boxes are 49 high, so a preview of at most 43 pixels plus an inset of 2 on each
    // side fits.
    add(WC_STATICW, text(), SS_OWNERDRAW | WS_BORDER, IDC_IMAGE1, kField, 168, kWidth, 49);
    label(u"Application Icon:", 20, 230, 140, l++);
    edit(IDC_IMAGEEDIT2, kField, 226, kWidth - 30);
    button(u"...", IDC_IMAGEEDIT2_BUTTON, kField + kWidth - 26, 225, 26, 24);
    add(WC_STATICW, text(), SS_OWNERDRAW | WS_BORDER, IDC_IMAGE2, kField, 252, 49, 49);
    label(u"Install for:", 224, 256, 64, l++);
    add(WC_COMBOBOXW, text(), CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, IDC_INSTALL_FOR, 290, 252, 176, 120);
    add(WC_STATICW, DetailsModel::kInstallForHelp, SS_LEFT | SS_NOPREFIX, IDC_INSTALL_FOR_HELP, 224, 274, 244, 28);

    label(u"Agreement Text:", 20, 322, 140, l++);
    edit(IDC_AGREEMENTEDIT1, kField, 318, kWidth - 30);
    button(u"...", IDC_AGREEMENTEDIT1_BUTTON, kField + kWidth - 26, 317, 26, 24);
    label(u"Feedback Email or URL:", 20, 356, 140, l++);
    edit(IDC_EDIT5, kField, 352, kWidth);

    group(u" Installation Groups ", IDC_GROUPS_GROUP, 490, 4, 230, 372);
    add(WC_LISTBOXW, text(), LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
        IDC_LISTBOX11, 502, 24, 206, 238, WS_EX_CLIENTEDGE);
    button(u"Add group...", IDC_BITBTN7, 502, 270, 206, 26);
    button(u"Edit group...", IDC_BITBTN8, 502, 302, 206, 26);
    button(u"Delete group", IDC_BITBTN9, 502, 334, 206, 26);
    // Created once and handed out by listColour while the groups list is being edited.
    tint_ = CreateSolidBrush(RGB(kEditingTint.r, kEditingTint.g, kEditingTint.b));
  }

 public:
  // Returns true only for the notifications it handles; other codes from the same controls return
  // false.
  bool command(int id, int code, HWND control) override {
    MainModel& m = model();
    DetailsModel& d = m.details;
    const bool clicked = code == BN_CLICKED, changed = code == EN_CHANGE;
    // Text fields that mark the project changed as they are typed in.
    auto typed = [&](text& field) {
      if (!changed) return false;
      // Every keystroke copies the whole text into the project.
      field = win32::windowText(control);
      m.Edit2Change();
      return true;
    };
    // The picture paths are taken when the user leaves the field: each path is checked as a
    // picture, and a path half typed is none.
    auto picked = [&](text& field, void (DetailsModel::*change)()) {
      // Only losing focus takes the path. Unchanged text does nothing, so tabbing through the
      // field does not check the picture again.
      if (code != EN_KILLFOCUS) return false;
      const text now = win32::windowText(control);
      if (now == field) return false;
      field = now;
      (d.*change)();
      return true;
    };
    switch (id) {
      case IDC_EDIT2: return typed(d.project.company);
      case IDC_EDIT3: return typed(d.project.progName);
      case IDC_EDIT4: return typed(d.project.version);
      case IDC_EDIT5: return typed(d.project.feedback);
      case IDC_COPYRIGHTEDIT: return typed(d.project.copyright);
      case IDC_INSTALL_FOR: {
        if (code != CBN_SELCHANGE) return false;
        // Only indexes 0..2 become a scope, so CB_ERR (-1) is skipped but still counts as handled.
        const LRESULT at = SendMessageW(control, CB_GETCURSEL, 0, 0);
        if (at >= 0 && at < 3) d.installForChange(formats::InstallScope(at));
        return true;
      }
      case IDC_PROGRAM64:
        if (!clicked) return false;
        d.program64Click(SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
        return true;
      case IDC_IMAGEEDIT1: return picked(d.project.logo, &DetailsModel::ImageEdit1Change);
      case IDC_IMAGEEDIT2: return picked(d.project.icon, &DetailsModel::ImageEdit2Change);
      case IDC_AGREEMENTEDIT1:
        // Unlike the picture paths, the agreement path is taken on every change.
        if (!changed) return false;
        d.project.agreement = win32::windowText(control);
        d.AgreementEdit1Change();
        return true;
      case IDC_IMAGEEDIT1_BUTTON:
        if (clicked) d.ImageEdit1ButtonClick();
        return clicked;
      case IDC_IMAGEEDIT2_BUTTON:
        if (clicked) d.ImageEdit2ButtonClick();
        return clicked;
      case IDC_AGREEMENTEDIT1_BUTTON:
        if (clicked) d.AgreementEdit1ButtonClick();
        return clicked;
      case IDC_LISTBOX11:
        if (code != LBN_SELCHANGE) return false;
        // The model's selection follows the list box's multiple selection.
        readSelection(IDC_LISTBOX11, d.groups);
        return true;
      case IDC_BITBTN7:
        if (clicked) d.BitBtn7Click();
        return clicked;
      case IDC_BITBTN8:
        if (clicked) d.BitBtn8Click();
        return clicked;
      case IDC_BITBTN9:
        if (clicked) d.BitBtn9Click();
        return clicked;
    }
    return false;
  }

  HBRUSH listColour(HWND list) override {
    // The editing tint applies only to the groups list; other lists get nullptr.
    return list == item(IDC_LISTBOX11) && model().details.groups.tinted ? tint_ : nullptr;
  }

  void drawItem(const DRAWITEMSTRUCT& d) override {
    HDC dc = d.hDC;
    RECT r = d.rcItem;
    // The picture is drawn at its own size and not stretched, offset by px(2) from the box's
    // corner on a window-coloured background.
    if (d.CtlID == IDC_IMAGE1 || d.CtlID == IDC_IMAGE2) {
      FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
      const ShownPicture& shown = d.CtlID == IDC_IMAGE1 ? logo_ : icon_;
      // Without a bitmap the box stays blank.
      if (!shown.bitmap) return;
      HDC source = CreateCompatibleDC(dc);
      // The old object is selected back before the memory DC is deleted.
      HGDIOBJ old = SelectObject(source, shown.bitmap);
      const int inset = px(2);
      BitBlt(dc, r.left + inset, r.top + inset, shown.width, shown.height, source, 0, 0, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
      return;
    }
    // A required-field marker: a red ellipse, its pen three pixels wide.
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // px(3) is kept at least 1 pixel wide.
    const int pen = std::max(1, px(3));
    HPEN red = CreatePen(PS_SOLID, pen, RGB(kRequiredMarker.r, kRequiredMarker.g, kRequiredMarker.b));
    HGDIOBJ oldPen = SelectObject(dc, red), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Inset by half the pen width so the wide stroke stays inside the control: with a 3-pixel pen,
    // 1 pixel on each side.
    Ellipse(dc, r.left + pen / 2, r.top + pen / 2, r.right - pen / 2, r.bottom - pen / 2);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
  }

  void refresh() override {
    const DetailsModel& m = model().details;
    setCombo(IDC_INSTALL_FOR, installForChoices(), installForShown_, int(m.project.scope), text());
    setCheck(IDC_PROGRAM64, m.project.x64);
    setText(IDC_EDIT2, m.project.company);
    setText(IDC_EDIT3, m.project.progName);
    setText(IDC_EDIT4, m.project.version);
    setText(IDC_EDIT5, m.project.feedback);
    setText(IDC_COPYRIGHTEDIT, m.project.copyright);
    setText(IDC_AGREEMENTEDIT1, m.project.agreement);
    // A picture path being typed stays as typed until the user leaves the field.
    HWND focus = GetFocus();
    if (focus != item(IDC_IMAGEEDIT1)) setText(IDC_IMAGEEDIT1, m.project.logo);
    if (focus != item(IDC_IMAGEEDIT2)) setText(IDC_IMAGEEDIT2, m.project.icon);
    setVisible(IDC_SHAPE1, m.companyMarker);
    setVisible(IDC_SHAPE4, m.programNameMarker);
    setVisible(IDC_SHAPE5, m.versionMarker);
    refreshPicture(IDC_IMAGE1, logo_, m.project.logo, m.logoPreview);
    refreshPicture(IDC_IMAGE2, icon_, m.project.icon, m.iconPreview);

    // The background brush is asked for only on repaint, so a change of tint needs the whole list
    // repainted.
    const bool tintChanged = tinted_ != m.groups.tinted;
    tinted_ = m.groups.tinted;
    setList(IDC_LISTBOX11, m.groups, groupsShown_);
    if (tintChanged) InvalidateRect(item(IDC_LISTBOX11), nullptr, TRUE);
    // The group buttons' visibility and enabled state come from the model.
    for (auto [id, c] : {std::pair{IDC_BITBTN7, &m.addGroupButton}, {IDC_BITBTN8, &m.editGroupButton}, {IDC_BITBTN9, &m.deleteGroupButton}}) {
      setVisible(id, c->visible);
      setEnabled(id, c->enabled);
    }
  }

 private:
  void refreshPicture(int id, ShownPicture& shown, const text& path, const Preview& preview) {
    const HBITMAP before = shown.bitmap;
    const int width = shown.width, height = shown.height;
    // The preview size is converted to device pixels before it is compared or loaded.
    shown.update(path, preview, px(preview.Width), px(preview.Height));
    // Repaints only when the bitmap or its size changed, so a refresh with nothing new leaves the
    // box as it is.
    if (shown.bitmap != before || shown.width != width || shown.height != height) InvalidateRect(item(id), nullptr, TRUE);
  }

  static std::vector<text> installForChoices() {
    std::vector<text> items;
    for (const char16_t* choice : DetailsModel::kInstallForChoices) items.push_back(choice);
    return items;
  }

  HBRUSH tint_ = nullptr;
  bool tinted_ = false;
  // Cache the items last put into each control so that setCombo and setList can compare against
  // them.
  std::vector<text> installForShown_;
  std::vector<text> groupsShown_;
  ShownPicture logo_, icon_;
};

}  // namespace

// The page is used only through PageView.
std::unique_ptr<PageView> makeDetailsPage(MainView& main) { return std::make_unique<DetailsPage>(main); }

}  // namespace qh::builder::ui
