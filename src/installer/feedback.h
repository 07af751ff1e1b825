// The user's feedback on removal: the few words typed on the Un-Feedback page go to the maker's
// feedback script with one GET before anything is removed, and a feedback target that is a web
// address is opened in the browser on every press of Next or Finish.
#pragma once

#include <string_view>

#include "shared/bsource.h"
#include "base/text.h"

namespace qh::installer {

struct FeedbackInput {
  text makerHost;     // the host of the feedback script, "www.example.com"
  text target;        // the feedback target ("me" already mapped); "None" when there is none
  text progName;      // "ProgName" of the configuration
  text feedbackText;  // the memo's lines joined by carriage return and line feed
};

// The request address: "http://", the host, "/cgi-bin/userc.pl?71,", the target, "|", the
// program name, "|", the text. Name and text are percent-encoded (UTF-8), the target wherever it
// would break the request, so nothing typed can cut the text short or change the request; line
// breaks of the text become "<br>", which the script expects.
text feedbackAddress(const FeedbackInput& in);

// Sends the feedback when there is a target and more than five characters of text; a failed
// request is tried once more. The outcome is not reported: removal goes on either way.
void submitFeedback(bSource& source, const FeedbackInput& in);

// The Un-Feedback page is shown when there is a feedback target.
bool showsFeedbackPage(text_view target);
// A target with no "@" and longer than five characters counts as a web address.
bool feedbackIsWebAddress(text_view target);

// Percent-encodes the UTF-8 bytes of `s` except ASCII letters, digits and the characters in `keep`.
text percentEncode(text_view s, std::string_view keep);

}  // namespace qh::installer
