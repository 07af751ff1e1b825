// The helper component both programs share: the text field operations and the few system
// services (special folders by keyword, file associations, a wait that keeps the window live).
// One instance sits on each program's main window and is passed to the code that needs it.
#pragma once

#include "platform/os.h"
#include "shared/failure.h"
#include "base/text.h"
#include "shared/text_fields.h"

namespace qh {

class TextHandler {
 public:
  explicit TextHandler(Os& os) : os_(os) {}

  text textsep(text stText, int point, text_view seperator, bool cutOffToNext) {
    return qh::textsep(std::move(stText), point, seperator, cutOffToNext);
  }
  text textsep2(text stText, int point, int stop, text_view seperator) {
    return qh::textsep2(std::move(stText), point, stop, seperator);
  }
  text textsepBE(text stText, int point, int stop, text_view s1, text_view s2) {
    return qh::textsepBE(std::move(stText), point, stop, s1, s2);
  }
  text remFromStr(text stText, text_view seperator) { return qh::remFromStr(std::move(stText), seperator); }
  text replaceStr(text stText, text_view seperator, text_view repWith) {
    return qh::replaceStr(std::move(stText), seperator, repWith);
  }
  int CountStr(text_view stText, text_view seperator) { return qh::CountStr(stText, seperator); }
  bool CompareLeft(text_view stText, text_view seperator) { return qh::CompareLeft(stText, seperator); }
  // A special folder by keyword ("windows", "programfiles", "temp", "appdata", "alldesktop" ...),
  // always lower case and ending with "\"; an unknown keyword gives "c:\".
  text GetWinFolder(text_view folder);

  text remFromStrBE(text_view stText, text_view s1, text_view s2) { return qh::remFromStrBE(stText, s1, s2); }
  // Waits `seconds` while the window keeps processing its messages.
  void pause(int seconds);
  // Registers `ext` (without dot) to open with `path`; throws Failure when a write fails.
  void setFileAssoc(const text& ext, const text& path);
  text newLine(int lines) { return qh::newLine(lines); }

  Os& os() { return os_; }

 private:
  Os& os_;
};

}  // namespace qh
