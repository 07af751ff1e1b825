/*
 * Splits the dialogs' "|" filter strings into description/pattern pairs, and builds the error box
 * for a file or folder that could not be read or written.
 */
#include "builder/dialogs.h"

namespace qh::builder {

std::vector<FileFilter> parseFilter(text_view filter) {
  std::vector<text> parts;
  size_t from = 0;
  while (true) {
    const size_t bar = filter.find(u'|', from);
    parts.emplace_back(filter.substr(from, bar == text_view::npos ? text_view::npos : bar - from));
    if (bar == text_view::npos) break;
    from = bar + 1;
  }
  std::vector<FileFilter> out;
  // Parts pair up two by two, so "Icon files (*.ico)|*.ico|All files (*.*)|*.*" gives 2 filters,
  // and an odd last part is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back({parts[i], parts[i + 1]});
  return out;
}

void showIoError(Ui& ui, text_view what, const text& path, const text& reason) {
  text message = text(what) + u" \"" + path + u"\".";
  if (!reason.empty()) message += u" " + reason;
  ui.messageBox(message, u"Crateline Wizard", MsgIcon::Error, MsgButtons::Ok);
}

}  // namespace qh::builder
