// Opening a recent project, and the window title.
#include "builder/main_model.h"

namespace qh::builder {

// n counts from 1 into recent.paths, and a number outside the list does nothing; a path whose file
// is gone is only dropped from the list, before any save question is asked.
void MainModel::openRecent(int n) {
  if (n < 1 || n > int(recent.paths.size())) return;
  const text path = recent.paths[n - 1];
  if (!os_.fileExists(path)) {
    recent.removeRecent(path);
    return;
  }
  if (!saveQuestion()) return;
  openProject(path);
}

void MainModel::updateTitle() {
  if (projectPath.empty()) {
    Caption = text(kWindowTitle);
    return;
  }
  // Only the part after the last backslash is shown: "C:\p\a.qhp" gives "a.qhp", and a path with
  // no backslash is shown whole.
  const size_t slash = projectPath.rfind(u'\\');
  Caption = text(kWindowTitle) + u": " + (slash == text::npos ? projectPath : projectPath.substr(slash + 1));
}

}  // namespace qh::builder
