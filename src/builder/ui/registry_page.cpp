// "Registry Keys": the form for one registry value (root, key, name, value, type), its add
// button, and the list of values the setup creates with its edit, delete and cancel buttons.
#include <windows.h>
#include <commctrl.h>

#include "builder/ui/main_view.h"
#include "builder/ui/pages.h"
#include "builder/ui/resource.h"
#include "platform/win32/win32_controls.h"

namespace qh::builder::ui {
namespace {

// The add button's picture: a green arrow pointing at the list, as an icon so the button can
// draw it greyed while it is disabled.
HICON drawAddPicture(int size) {
  BITMAPINFO info{};
  // A 32-bit, top-down colour DIB and a one-bit mask, each `size` pixels square.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  // The arrow is drawn on a 16-unit grid scaled to `size`. At 32 pixels the shaft runs from x 2 to
  // 18 between y 12 and 20, and the tip is at (30, 16).
  auto p = [size](int v) { return MulDiv(v, size, 16); };
  POINT arrow[] = {{p(1), p(6)}, {p(9), p(6)}, {p(9), p(2)}, {p(15), p(8)}, {p(9), p(14)}, {p(9), p(10)}, {p(1), p(10)}};
  HDC dc = CreateCompatibleDC(nullptr);
  // The mask: white (transparent) everywhere but the arrow.
  HGDIOBJ old = SelectObject(dc, mask);
  RECT all{0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  // In the mask, the arrow is black (opaque) and everything around it stays white.
  Polygon(dc, arrow, 7);
  // The colours: the arrow on black.
  SelectObject(dc, colour);
  // Outside the arrow the colour bitmap is black, and a white mask over black leaves the screen
  // unchanged there.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HBRUSH green = CreateSolidBrush(RGB(40, 150, 60));
  HPEN edge = CreatePen(PS_SOLID, 1, RGB(20, 90, 30));
  SelectObject(dc, green);
  SelectObject(dc, edge);
  Polygon(dc, arrow, 7);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(green);
  DeleteObject(edge);
  // No alpha was drawn: make the arrow's pixels opaque so the icon is read by its mask alone.
  auto* pixel = static_cast<DWORD*>(bits);
  // The background pixels are zero and stay zero. Every arrow pixel, fill or edge, has a colour
  // that is not zero, so each one gets full alpha.
  for (int i = 0; i < size * size; ++i) pixel[i] = pixel[i] ? (pixel[i] | 0xff000000u) : 0;
  ICONINFO icon{TRUE, 0, 0, mask, colour};
  HICON result = CreateIconIndirect(&icon);
  // `CreateIconIndirect` makes its own copies of both bitmaps, so they can be deleted here.
  DeleteObject(colour);
  DeleteObject(mask);
  return result;
}

// The Registry Keys page. Its controls pass edits and clicks to `MainModel::registry`, and
// `refresh` writes the model back into them.
class RegistryPage : public PageView {
 public:
  explicit RegistryPage(MainView& main) : PageView(main, IDC_PAGE_REGISTRY) {}
  // Frees the tint brush and the add icon, which this page owns.
  ~RegistryPage() override {
    if (tint_) DeleteObject(tint_);
    if (addPicture_) DestroyIcon(addPicture_);
  }

 protected:
  void build() override {
    // The add button is created without a picture; `refresh` draws one at the current DPI.
    add(WC_BUTTONW, text(), BS_PUSHBUTTON | BS_ICON | WS_TABSTOP, IDC_BITBTN1, 8, 6, 40, 30);
    label(u"Root Key:", 8, 44, 300, IDC_COMBOBOX1_LABEL);
    add(WC_COMBOBOXW, text(), CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, IDC_COMBOBOX1, 8, 62, 300, 200);
    label(u"Key:", 8, 96, 300, IDC_EDIT1_LABEL);
    edit(IDC_EDIT1, 8, 114, 300);
    label(u"Name:", 8, 146, 300, IDC_EDIT6_LABEL);
    edit(IDC_EDIT6, 8, 164, 300);
    label(u"Value:", 8, 196, 300, IDC_EDIT7_LABEL);
    edit(IDC_EDIT7, 8, 214, 300);
    group(u" Value Types ", IDC_TYPES_GROUP, 8, 246, 300, 96);
    // `WS_GROUP` on the first radio button starts the group, so the three automatic radio buttons
    // exclude one another.
    add(WC_BUTTONW, u"String value", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, IDC_RADIOBUTTON5, 20, 264, 280, 20);
    add(WC_BUTTONW, u"Boolean value", BS_AUTORADIOBUTTON, IDC_RADIOBUTTON6, 20, 288, 280, 20);
    add(WC_BUTTONW, u"Integer/DWORD value", BS_AUTORADIOBUTTON, IDC_RADIOBUTTON7, 20, 312, 280, 20);

    group(u" Registry keys to include ", IDC_REGISTRY_GROUP, 324, 4, 398, 370);
    add(WC_LISTBOXW, text(), LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, IDC_LISTBOX2,
        336, 24, 374, 306, WS_EX_CLIENTEDGE);
    // A horizontal extent of 2000 pixels lets long key paths scroll sideways.
    SendMessageW(item(IDC_LISTBOX2), LB_SETHORIZONTALEXTENT, 2000, 0);
    button(u"Edit Key", IDC_BITBTN2, 336, 338, 110, 26);
    button(u"Delete Key", IDC_BITBTN6, 452, 338, 110, 26);
    // "Cancel Edit" shares its place with "Edit Key"; the visibility set in `refresh` decides
    // which of the two appears.
    button(u"Cancel Edit", IDC_BITBTN12, 336, 338, 110, 26);
    tint_ = CreateSolidBrush(RGB(kEditingTint.r, kEditingTint.g, kEditingTint.b));
  }

 public:
  bool command(int id, int code, HWND control) override {
    MainModel& m = model();
    const bool clicked = code == BN_CLICKED, changed = code == EN_CHANGE;
    switch (id) {
      case IDC_BITBTN1:
        if (clicked) m.registry.BitBtn1Click();
        return clicked;
      case IDC_COMBOBOX1:
        // Typed text need not match any line, so the selection index is cleared while the text is
        // kept.
        if (code == CBN_EDITCHANGE) {
          m.registry.rootKey.Text = win32::windowText(control);
          m.registry.rootKey.ItemIndex = -1;
          return true;
        }
        if (code == CBN_SELCHANGE) {
          // The text is taken from `Items` only for an index in range; -1 leaves the typed text as
          // it was.
          const int index = int(SendMessageW(control, CB_GETCURSEL, 0, 0));
          m.registry.rootKey.ItemIndex = index;
          if (index >= 0 && index < int(m.registry.rootKey.Items.size())) m.registry.rootKey.Text = m.registry.rootKey.Items[size_t(index)];
          return true;
        }
        return false;
      case IDC_EDIT1:
        if (!changed) return false;
        m.registry.key = win32::windowText(control);
        m.registry.Edit1Change();
        return true;
      case IDC_EDIT6:
        if (!changed) return false;
        m.registry.valueName = win32::windowText(control);
        m.registry.Edit1Change();
        return true;
      case IDC_EDIT7:
        if (!changed) return false;
        m.registry.value = win32::windowText(control);
        m.Edit2Change();  // typing a value is an edit of the project
        return true;
      case IDC_RADIOBUTTON5:
      case IDC_RADIOBUTTON6:
      case IDC_RADIOBUTTON7:
        if (!clicked) return false;
        // The three radio IDs are taken as consecutive, and the offset from the first one is the
        // `RegType` value: `IDC_RADIOBUTTON7` gives 2.
        m.registry.valueType = static_cast<RegType>(id - IDC_RADIOBUTTON5);
        return true;
      case IDC_LISTBOX2:
        if (code != LBN_SELCHANGE) return false;
        readSelection(IDC_LISTBOX2, m.registry.entries);
        return true;
      case IDC_BITBTN2:
        if (clicked) m.registry.BitBtn2Click();
        return clicked;
      case IDC_BITBTN6:
        if (clicked) m.registry.BitBtn6Click();
        return clicked;
      case IDC_BITBTN12:
        if (clicked) m.registry.BitBtn12Click();
        return clicked;
    }
    return false;
  }

  // Tints only the entries list, and only while the model marks it as tinted.
  HBRUSH listColour(HWND list) override {
    return list == item(IDC_LISTBOX2) && model().registry.entries.tinted ? tint_ : nullptr;
  }

  void refresh() override {
    const MainModel& m = model();
    // The icon is redrawn only when the pixel size changes, for example 24 at 144 DPI. The button
    // receives the new icon before the old one is destroyed.
    const int size = px(16);
    if (size != pictureSize_) {
      HICON picture = drawAddPicture(size);
      SendMessageW(item(IDC_BITBTN1), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(picture));
      if (addPicture_) DestroyIcon(addPicture_);
      addPicture_ = picture;
      pictureSize_ = size;
    }
    setEnabled(IDC_BITBTN1, m.registry.storeButton.enabled);
    setCombo(IDC_COMBOBOX1, m.registry.rootKey.Items, rootsShown_, m.registry.rootKey.ItemIndex, m.registry.rootKey.Text);
    setText(IDC_EDIT1, m.registry.key);
    setText(IDC_EDIT6, m.registry.valueName);
    setText(IDC_EDIT7, m.registry.value);
    for (int k = 0; k < 3; ++k) setCheck(IDC_RADIOBUTTON5 + k, static_cast<int>(m.registry.valueType) == k);
    // `setList` repaints only when the lines change. A change of tint alone would not repaint, so
    // the invalidate forces the list to ask `listColour` for its brush again.
    const bool tintChanged = tinted_ != m.registry.entries.tinted;
    tinted_ = m.registry.entries.tinted;
    setList(IDC_LISTBOX2, m.registry.entries, keysShown_);
    if (tintChanged) InvalidateRect(item(IDC_LISTBOX2), nullptr, TRUE);
    // Each of the edit, delete and cancel-edit buttons takes its visibility and enabled state from
    // its matching model button.
    for (auto [id, c] : {std::pair{IDC_BITBTN2, &m.registry.editButton}, {IDC_BITBTN6, &m.registry.deleteButton}, {IDC_BITBTN12, &m.registry.cancelEditButton}}) {
      setVisible(id, c->visible);
      setEnabled(id, c->enabled);
    }
  }

 private:
  HBRUSH tint_ = nullptr;
  HICON addPicture_ = nullptr;
  int pictureSize_ = 0;
  bool tinted_ = false;
  // The lines last put into the root combo and into the entries list, passed to `setCombo` and
  // `setList` so the controls are rebuilt only when the lines change.
  std::vector<text> rootsShown_, keysShown_;
};

}  // namespace

std::unique_ptr<PageView> makeRegistryPage(MainView& main) { return std::make_unique<RegistryPage>(main); }

}  // namespace qh::builder::ui
