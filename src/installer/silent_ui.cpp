/*
 * Answers a silent run's boxes without showing them: each message becomes one log line with its
 * kind and the answer chosen, and every input box is logged and refused.
 */
#include "installer/silent_ui.h"

namespace qh::installer {

MsgResult SilentUi::messageBox(const text& message, const text& caption, MsgIcon icon, MsgButtons buttons) {
  // Cancel stays the answer for every button set except Ok and the two YesNo sets, which get OK
  // and No.
  MsgResult answer = MsgResult::Cancel;
  text answerName = u"Cancel";
  if (buttons == MsgButtons::Ok) answer = MsgResult::Ok, answerName = u"OK";
  else if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoDefaultNo) answer = MsgResult::No, answerName = u"No";
  const text_view kind = icon == MsgIcon::Error     ? u"Error"
                         : icon == MsgIcon::Warning ? u"Warning"
                                                    : u"Message";
  // A box captioned with its own kind ("Error") says that once.
  const text lead = caption.empty() || equalsNoCase(caption, kind) ? text() : caption + u": ";
  logLine(log_, kind, lead + message + u" [answered " + answerName + u"]");
  return answer;
}

std::optional<text> SilentUi::inputBox(const text& caption, const text& prompt, const text&) {
  logLine(log_, u"Message", caption + u": " + prompt + u" [answered Cancel]");
  return std::nullopt;
}

}  // namespace qh::installer
