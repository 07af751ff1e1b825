#include "shared/web_browser.h"

#include "shared/text_fields.h"

namespace qh {

bool isBrowsableAddress(text_view address) {
  if (!CompareLeft(address, u"http://") && !CompareLeft(address, u"https://")) return false;
  for (char16_t c : address)
    if (c < 0x20 || c == 0x7f || c == u'"') return false;
  return true;
}

void openInBrowser(Os& os, Ui& ui, const text& address, const text& caption, const text& visitSentence) {
  if (!isBrowsableAddress(address)) return;
  const text command =
      os.regReadString(RegRoot::ClassesRoot, u"htmlfile\\shell\\open\\command", text()).value_or(text());
  if (command.empty()) {
    ui.messageBox(u"Unable to detect a suitable web browser!" + newLine(2) + visitSentence, caption, MsgIcon::Warning,
                  MsgButtons::Ok);
    return;
  }
  if (CountStr(command, u"\"") < 2) return;
  ShellRequest request;
  request.verb = u"open";
  request.file = textsep(command, 1, u"\"", true);
  // One argument, quoted: the address may hold blanks.
  request.parameters = u"\"" + address + u"\"";
  request.show = 1;
  (void)os.shellExecute(request);  // as with a link clicked: a browser that fails shows its own error
}

}  // namespace qh
