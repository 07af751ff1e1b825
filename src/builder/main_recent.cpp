// The recent projects in File > Recent, and the window title.
#include <algorithm>

#include "builder/main_model.h"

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

void MainModel::addRecent(const text& recent) {
  ListBox3.insert(ListBox3.begin(), recent);
  for (size_t i = ListBox3.size() - 1; i >= 1; --i)
    if (ListBox3[i] == recent) ListBox3.erase(ListBox3.begin() + i);
  // The settings file may bring more than nine; an addition then drops the tenth, so the list
  // never grows.
  if (ListBox3.size() > size_t(kRecentMax)) ListBox3.erase(ListBox3.begin() + kRecentMax);
  updateRecent();
}

void MainModel::updateRecent() {
  for (int i = 0; i < kRecentMax; ++i) {
    MenuItem& item = recentMenu[i];
    if (i < int(ListBox3.size())) {
      item.Visible = true;
      item.Caption = menuCaption(ListBox3[i]);
    } else {
      item.Visible = false;
    }
  }
  options_.saveINI();
}

void MainModel::openRecent(int n) {
  if (n < 1 || n > int(ListBox3.size())) return;
  const text path = ListBox3[n - 1];
  if (!os_.fileExists(path)) {
    removeRecent(path);
    return;
  }
  if (!saveQuestion()) return;
  openProject(path);
}

void MainModel::removeRecent(const text& recent) {
  ui_.messageBox(u"Could not find: " + recent, text(kAppTitle), MsgIcon::Error, MsgButtons::Ok);
  std::erase(ListBox3, recent);
  updateRecent();
}

void MainModel::updateTitle() {
  if (Label9 == u"none") {
    Caption = text(kWindowTitle);
    return;
  }
  const size_t slash = Label9.rfind(u'\\');
  Caption = text(kWindowTitle) + u": " + (slash == text::npos ? Label9 : Label9.substr(slash + 1));
}

}  // namespace qh::builder
