// Opening a web address in the user's browser: the program registered for HTML files, started
// through the shell with the address as its one argument.
#pragma once

#include "platform/os.h"
#include "platform/ui.h"
#include "base/text.h"

namespace qh {

// Only a plain web address reaches the browser's command line: it begins with "http://" or
// "https://" (any case) and holds no quote or control character, so it can never be taken for a
// switch of the browser or break out of its argument.
bool isBrowsableAddress(text_view address);

// Starts the browser with `address`. Without a browser registered for HTML files the user is
// warned ("Unable to detect a suitable web browser!", a blank line, `visitSentence`) under
// `caption`; an address that is not browsable, or a command without a quoted program, opens
// nothing and says nothing.
void openInBrowser(Os& os, Ui& ui, const text& address, const text& caption, const text& visitSentence);

}  // namespace qh
