/*
 * Creates a page as a child window of its own class, then lets the subclass's `build` add its
 * controls. `add` records each control's rectangle at 96 DPI in `placed_`, and `layout` later
 * scales those rectangles to the window's DPI with `px`. `windowMessage` passes commands,
 * notifications, owner drawing, list colours and mouse events to the virtual hooks the pages
 * override. `setList`, `readSelection` and `setCombo` keep list and combo controls in step with
 * the model. They compare against a caller-held copy of the lines last shown, so the controls are
 * rebuilt only when those lines change.
 */
#include "builder/ui/page_view.h"

#include <commctrl.h>

#include "builder/ui/main_view.h"
#include "platform/win32/win32_controls.h"

namespace qh::builder::ui {
namespace {

constexpr wchar_t kPageClass[] = L"QhPacksmithPage";

}  // namespace

PageView::PageView(MainView& main, int id) : View(main), main_(main), id_(id) {}

MainModel& PageView::model() { return main_.model(); }

// All three pages call `create`, so the class is registered only when `GetClassInfoExW` cannot
// find it yet.
bool PageView::create(HINSTANCE instance, HWND parent) {
  instance_ = instance;
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  if (!GetClassInfoExW(instance, kPageClass, &cls)) {
    cls.lpfnWndProc = windowProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kPageClass;
    if (!RegisterClassExW(&cls)) return false;
  }
  // A control parent, so Tab walks into the page's controls from the main window.
  wnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 10, 10, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), instance, this);
  // `build` runs only after `wnd_` exists, because `add` makes every control a child of `wnd_`.
  if (!wnd_) return false;
  build();
  return true;
}

// Handled messages other than the mouse messages return early. Everything else, the mouse messages
// included, ends in `DefWindowProcW`.
LRESULT PageView::windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      controlEvent(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY: {
      // Our own updates of the controls raise notifications too; they are not the user's.
      if (refreshing()) return 0;
      // Every notification this window acts on answers 0 (TVN_ITEMEXPANDING: let the node open).
      guarded([&] { return notify(reinterpret_cast<NMHDR*>(lParam)); });
      return 0;
    }
    // Owner-draw items are drawn by the page, so it reports TRUE for each one.
    case WM_DRAWITEM:
      drawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORLISTBOX:
      // The tint is set as the text background as well as the brush, so the space behind each
      // line's text matches the rest of the list. A null brush leaves the default colours.
      if (HBRUSH brush = listColour(reinterpret_cast<HWND>(lParam))) {
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(kEditingTint.r, kEditingTint.g, kEditingTint.b));
        return reinterpret_cast<LRESULT>(brush);
      }
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      // Casting the coordinates through `short` keeps them signed, because a mouse that is
      // captured can report positions left of or above the page.
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      mouse(message, at);
      break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Each edge is scaled on its own, and the size is taken as the difference of the scaled edges. At
// 144 DPI, a control from x 8 to 308 goes to 12 to 462, so neighbouring controls keep touching
// after rounding.
void PageView::layout(const RECT& area, int dpi, HFONT font) {
  dpi_ = dpi;
  MoveWindow(wnd_, area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
  for (const Placed& p : placed_) {
    MoveWindow(p.window, px(p.at96.left), px(p.at96.top), px(p.at96.right) - px(p.at96.left),
               px(p.at96.bottom) - px(p.at96.top), FALSE);
    SendMessageW(p.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

// Controls start out at the raw 96-DPI coordinates; `layout` moves them later. A control goes into
// `placed_` only if it was created, and null is returned otherwise.
HWND PageView::add(const wchar_t* cls, const text& caption, DWORD style, int controlId, int x, int y, int w, int h,
                   DWORD exStyle) {
  HWND control = CreateWindowExW(exStyle, cls, toWide(caption).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                 wnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), instance_, nullptr);
  if (control) placed_.push_back({control, RECT{x, y, x + w, y + h}});
  return control;
}

HWND PageView::label(const text& caption, int x, int y, int w, int controlId) {
  // Labels are 16 pixels high and edits are 22, both measured at 96 DPI.
  return add(WC_STATICW, caption, SS_LEFTNOWORDWRAP | SS_NOPREFIX, controlId, x, y, w, 16);
}

HWND PageView::group(const text& caption, int controlId, int x, int y, int w, int h) {
  return add(WC_BUTTONW, caption, BS_GROUPBOX, controlId, x, y, w, h);
}

HWND PageView::button(const text& caption, int controlId, int x, int y, int w, int h) {
  return add(WC_BUTTONW, caption, BS_PUSHBUTTON | WS_TABSTOP, controlId, x, y, w, h);
}

HWND PageView::edit(int controlId, int x, int y, int w, DWORD style) {
  return add(WC_EDITW, text(), ES_AUTOHSCROLL | WS_TABSTOP | style, controlId, x, y, w, 22, WS_EX_CLIENTEDGE);
}

// The lines are rebuilt only when `shown` differs from `list.Items`. Redrawing is switched off
// while lines are added, and `shown` keeps the new lines for the next comparison.
void PageView::setList(int controlId, const ListBox& list, std::vector<text>& shown) {
  HWND box = item(controlId);
  if (!box) return;
  if (shown != list.Items) {
    SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    SendMessageW(box, LB_RESETCONTENT, 0, 0);
    for (const text& line : list.Items) SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(line).c_str()));
    SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box, nullptr, TRUE);
    shown = list.Items;
  }
  // A multi-select box takes each line's state from `Selected`; an entry missing from the end of
  // `Selected` counts as unselected. A single-select box takes `ItemIndex`, where -1 clears the
  // selection.
  const bool multiple = (GetWindowLongPtrW(box, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
  if (multiple) {
    for (int i = 0; i < list.Count(); ++i) {
      const bool on = i < int(list.Selected.size()) && list.Selected[size_t(i)];
      if ((SendMessageW(box, LB_GETSEL, WPARAM(i), 0) > 0) != on) SendMessageW(box, LB_SETSEL, on, i);
    }
  } else if (SendMessageW(box, LB_GETCURSEL, 0, 0) != list.ItemIndex()) {
    SendMessageW(box, LB_SETCURSEL, WPARAM(list.ItemIndex()), 0);
  }
  win32::setControlEnabled(box, list.enabled);
}

// Writes one `Selected` entry per line. In a single-select box only the current line is true, and
// when nothing is selected (`cur` is -1) every entry is false.
void PageView::readSelection(int controlId, ListBox& list) {
  HWND box = item(controlId);
  const bool multiple = (GetWindowLongPtrW(box, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
  const int cur = int(SendMessageW(box, LB_GETCURSEL, 0, 0));
  for (int i = 0; i < list.Count(); ++i)
    list.Selected[size_t(i)] = multiple ? SendMessageW(box, LB_GETSEL, WPARAM(i), 0) > 0 : i == cur;
}

void PageView::setCombo(int controlId, const std::vector<text>& items, std::vector<text>& shown, int index,
                        const text& value) {
  HWND combo = item(controlId);
  if (!combo) return;
  if (shown != items) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const text& line : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(line).c_str()));
    shown = items;
  }
  // The low two style bits give the combo's kind, and only `CBS_DROPDOWN` has an edit field whose
  // text can differ from every line.
  const bool editable = (GetWindowLongPtrW(combo, GWL_STYLE) & 3) == CBS_DROPDOWN;
  if (editable) {
    // When `value` matches a line, that line is selected and its text follows. When no line
    // matches, `at` is -1, which clears the selection, and the text is then written directly.
    if (win32::windowText(combo) != value) {
      // Selecting the matching line keeps the drop-down's highlight in step with the text.
      const int at = int(SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(toWide(value).c_str())));
      SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
      if (at < 0) SetWindowTextW(combo, toWide(value).c_str());
    }
  } else if (SendMessageW(combo, CB_GETCURSEL, 0, 0) != index) {
    SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
  }
}

}  // namespace qh::builder::ui
