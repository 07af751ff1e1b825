// Plain state of the list controls the window models own (buttons, check boxes and menu
// entries are a ControlState). A Win32 view copies these into its
// controls after each handler and reports user input back into them; nothing here draws.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/control_state.h"
#include "base/text.h"

namespace qh::builder {

// A list box over an ordered list of lines it does not own (one of the project's lists), with a
// selection flag per line.
struct ListBox {
  explicit ListBox(std::vector<text>& lines) : Items(lines), Selected(lines.size(), false) {}

  std::vector<text>& Items;
  std::vector<bool> Selected;
  bool enabled = true;
  bool tinted = false;  // the "being edited" colour

  int Count() const { return int(Items.size()); }
  void Add(text line) {
    Items.push_back(std::move(line));
    Selected.push_back(false);
  }
  void Delete(int i) {
    Items.erase(Items.begin() + i);
    Selected.erase(Selected.begin() + i);
  }
  void Clear() {
    Items.clear();
    Selected.clear();
  }
  void SetItems(std::vector<text> lines) {
    Items = std::move(lines);
    Selected.assign(Items.size(), false);
  }
  void Select(int i, bool on = true) {
    if (i >= 0 && i < Count()) Selected[i] = on;
  }
  // The lines were replaced where they live (another project came in): nothing is selected.
  void LinesReplaced() { Selected.assign(Items.size(), false); }
  void SelectOnly(int i) {
    std::fill(Selected.begin(), Selected.end(), false);
    Select(i);
  }
  int SelCount() const { return int(std::count(Selected.begin(), Selected.end(), true)); }
  // The first selected line, or -1.
  int ItemIndex() const {
    auto it = std::find(Selected.begin(), Selected.end(), true);
    return it == Selected.end() ? -1 : int(it - Selected.begin());
  }
};

// A drop-down list; `Text` is what its edit part shows.
struct ComboBox {
  std::vector<text> Items;
  int ItemIndex = -1;
  text Text;

  void SetItemsSelectFirst(const std::vector<text>& lines) {
    Items = lines;
    ItemIndex = Items.empty() ? -1 : 0;
    Text = Items.empty() ? text() : Items[0];
  }
};

// The red marks that show the window's "being edited" state.
struct Rgb {
  int r, g, b;
};
inline constexpr Rgb kEditingTint{245, 189, 165};
inline constexpr Rgb kRequiredMarker{202, 57, 21};

}  // namespace qh::builder
