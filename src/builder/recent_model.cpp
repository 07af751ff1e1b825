// The recent projects in File > Recent.
#include "builder/recent_model.h"

#include <algorithm>

#include "builder/dialogs.h"

namespace qh::builder {

namespace {

// A menu caption shows "&" as an accelerator mark unless it is doubled.
text menuCaption(const text& path) {
  text caption;
  for (char16_t c : path) {
    caption.push_back(c);
    if (c == u'&') caption.push_back(u'&');
  }
  return caption;
}

}  // namespace

RecentModel::RecentModel(Ui& ui) : ui_(ui) {
  for (int i = 0; i < kRecentMax; ++i) menu[i] = {u"Recent " + toText(i + 1), true, false};
}

void RecentModel::addRecent(const text& recent) {
  paths.insert(paths.begin(), recent);
  for (size_t i = paths.size() - 1; i >= 1; --i)
    if (paths[i] == recent) paths.erase(paths.begin() + i);
  // The settings file may bring more than nine; an addition then drops the tenth, so the list
  // never grows.
  if (paths.size() > size_t(kRecentMax)) paths.erase(paths.begin() + kRecentMax);
  updateRecent();
}

void RecentModel::updateRecent() {
  for (int i = 0; i < kRecentMax; ++i) {
    ControlState& item = menu[i];
    if (i < int(paths.size())) {
      item.visible = true;
      item.caption = menuCaption(paths[i]);
    } else {
      item.visible = false;
    }
  }
  if (changed) changed();
}

void RecentModel::removeRecent(const text& recent) {
  ui_.messageBox(u"Could not find: " + recent, text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
  std::erase(paths, recent);
  updateRecent();
}

void RecentModel::clear() {
  paths.clear();
  updateRecent();
  for (auto& item : menu) item.visible = false;
}

}  // namespace qh::builder
