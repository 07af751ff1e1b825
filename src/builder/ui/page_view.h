// One page of the main window's editor: a container window over the tab control that creates its
// controls, hands their events to the model and brings them in line with the model afterwards.
// Positions are given in pixels at 96 DPI and scaled to the window's DPI by `layout`.
#pragma once

#include <windows.h>

#include <vector>

#include "builder/main_model.h"
#include "platform/win32/view.h"
#include "base/text.h"

namespace qh::builder::ui {

class MainView;

// A page shares the main window's refresh guard and error boxes: its events refresh the whole
// window, and its `refresh` runs inside the main window's.
class PageView : public win32::View {
 public:
  PageView(MainView& main, int id);
  virtual ~PageView() = default;

  bool create(HINSTANCE instance, HWND parent);
  int id() const { return id_; }

  // Places the page and its controls for `dpi` and gives every control `font`.
  void layout(const RECT& area, int dpi, HFONT font);

  virtual bool notify(NMHDR*) { return false; }
  virtual void drawItem(const DRAWITEMSTRUCT&) {}
  // The colour of a list box, for the tint of a list being edited; null for the usual one.
  virtual HBRUSH listColour(HWND) { return nullptr; }
  virtual void mouse(UINT, POINT) {}
  // Brings every control in line with the model, inside the main window's refresh.
  void refresh() override = 0;

  int px(int v) const { return MulDiv(v, dpi_, 96); }

 protected:
  virtual void build() = 0;
  // Creates a child control at (x, y, w, h) in 96-DPI pixels of the page.
  HWND add(const wchar_t* cls, const text& caption, DWORD style, int controlId, int x, int y, int w, int h,
           DWORD exStyle = 0);
  HWND label(const text& caption, int x, int y, int w, int controlId = -1);
  HWND group(const text& caption, int controlId, int x, int y, int w, int h);
  HWND button(const text& caption, int controlId, int x, int y, int w, int h = 24);
  HWND edit(int controlId, int x, int y, int w, DWORD style = 0);

  MainModel& model();
  HINSTANCE instance() const { return instance_; }

  // A list box's lines and selection, touched only where they differ.
  void setList(int controlId, const ListBox& list, std::vector<text>& shown);
  void readSelection(int controlId, ListBox& list);
  void setCombo(int controlId, const std::vector<text>& items, std::vector<text>& shown, int index,
                const text& value);

  MainView& main_;
  int id_;
  HINSTANCE instance_ = nullptr;
  int dpi_ = 96;

 private:
  LRESULT windowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // Never run: a page's `refresh` does the work.
  void refreshControls() override {}
  struct Placed {
    HWND window;
    RECT at96;
  };
  std::vector<Placed> placed_;
};

}  // namespace qh::builder::ui
