// The recent projects of File > Recent: the list, newest first, and the nine menu entries.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/control_state.h"
#include "platform/ui.h"

namespace qh::builder {

inline constexpr int kRecentMax = 9;

class RecentModel {
 public:
  explicit RecentModel(Ui& ui);

  std::vector<text> paths;                     // ListBox3, full project paths, newest first
  std::array<ControlState, kRecentMax> menu;  // recent1 .. Recent9

  // Set by the owner: the list is stored with the settings, so each change writes them.
  std::function<void()> changed;

  void addRecent(const text& recent);
  void removeRecent(const text& recent);  // reports the missing file and drops it
  void updateRecent();                    // the menu shows the list; the settings are written
  void clear();                           // "Clear Recent Items": the list and all nine entries

 private:
  Ui& ui_;
};

}  // namespace qh::builder
