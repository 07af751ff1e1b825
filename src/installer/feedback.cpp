#include "installer/feedback.h"

namespace qh::installer {
namespace {

constexpr std::string_view kUnreserved = "-._~";
// A target is a mail or web address: its own punctuation stays readable, while the characters
// that would end the query, start a fragment, or split the script's fields are encoded.
constexpr std::string_view kTargetKeeps = "-._~@:/?=,;+!$'()*";

text encodedText(text_view s) {
  // Memo lines are joined by CR LF; a lone CR or LF is a line break too.
  text out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != u'\r' && s[i] != u'\n') continue;
    out += percentEncode(s.substr(start, i - start), kUnreserved);
    if (i == s.size()) break;
    out += u"<br>";
    if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return out;
}

}  // namespace

text percentEncode(text_view s, std::string_view keep) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  text out;
  for (unsigned char c : toUtf8(s)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       (c < 0x80 && keep.find(char(c)) != std::string_view::npos);
    if (plain) {
      out += char16_t(c);
    } else {
      out += u'%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

text feedbackAddress(const FeedbackInput& in) {
  return u"http://" + in.makerHost + u"/cgi-bin/userc.pl?71," + percentEncode(in.target, kTargetKeeps) + u"|" +
         percentEncode(in.progName, kUnreserved) + u"|" + encodedText(in.feedbackText);
}

void submitFeedback(bSource& source, const FeedbackInput& in) {
  if (!showsFeedbackPage(in.target)) return;
  if (in.feedbackText.size() <= 5) return;
  const text address = feedbackAddress(in);
  if (source.getSource(address, false, true) == u"failed") source.getSource(address, true, true);
}

bool showsFeedbackPage(text_view target) { return target != u"None"; }

bool feedbackIsWebAddress(text_view target) {
  return showsFeedbackPage(target) && target.find(u'@') == text_view::npos && target.size() > 5;
}

}  // namespace qh::installer
