/*
 * Decides whether a reply from the release script names a newer release of this product, and
 * prepares the window's news. Timer1Timer fetches the reply through source_ from requestAddress
 * and compares it with releaseText; releaseVersion parses both sides and announcesNewerRelease
 * compares them part by part. productLine carries the product number and the download address,
 * which requestAddress and downloadAddress take apart with textsep. Button1Click hides the window
 * and asks the options model to save.
 */
#include "builder/new_release_model.h"

#include <algorithm>

#include "shared/text_fields.h"
#include "shared/web_browser.h"

namespace qh::builder {
namespace {

// A release text is short; anything longer is not one and is never shown whole.
constexpr size_t kShownReplyMax = 64;

text productOf(text_view releaseText) {
  // The product is the text up to and including the last " v": "X v2.00" gives "X v", and a text
  // without " v" is all product.
  const size_t v = releaseText.rfind(u" v");
  return text(v == text_view::npos ? releaseText : releaseText.substr(0, v + 2));
}

text withoutControls(text_view s) {
  text out;
  // Drops C0 controls, DEL and C1 controls, then trims spaces at both ends; an empty or all-blank
  // text gives an empty result.
  for (char16_t c : s)
    if (c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0)) out += c;
  size_t from = out.find_first_not_of(u' ');
  if (from == text::npos) return {};
  return out.substr(from, out.find_last_not_of(u' ') - from + 1);
}

}  // namespace

text showableReply(text_view reply) { return withoutControls(reply).substr(0, kShownReplyMax); }

std::optional<std::vector<long long>> releaseVersion(text_view reply, text_view product) {
  const text clean = withoutControls(reply);
  // The reply must, once cleaned, fit the cap and begin with the product exactly.
  if (clean.size() > kShownReplyMax || clean.compare(0, product.size(), product) != 0) return std::nullopt;
  std::vector<long long> numbers;
  text digits;
  const text version = clean.substr(product.size());
  // The loop runs one step past the end so the last number is pushed. Every number must be
  // followed by a dot or by the end, so "2.10" gives {2, 10}, while "2..0", "2." or nothing after
  // the product is refused. Nine digits at most keeps each part in range for toInt.
  for (size_t i = 0; i <= version.size(); ++i) {
    if (i < version.size() && version[i] >= u'0' && version[i] <= u'9') {
      digits += version[i];
      if (digits.size() > 9) return std::nullopt;
      continue;
    }
    if (digits.empty() || (i < version.size() && version[i] != u'.')) return std::nullopt;
    numbers.push_back(toInt(digits));
    digits.clear();
  }
  return numbers;
}

bool announcesNewerRelease(text_view reply, text_view thisRelease, text_view product) {
  const auto theirs = releaseVersion(reply, product);
  const auto ours = releaseVersion(thisRelease, product);
  if (!theirs || !ours) return false;
  // Missing parts count as 0: v2.1 and v2.1.0 are the same release.
  for (size_t i = 0; i < std::max(theirs->size(), ours->size()); ++i) {
    // Example: theirs {2, 1} and ours {2, 0, 5} first differ at i = 1, where 1 > 0, so the reply
    // is newer.
    const long long a = i < theirs->size() ? (*theirs)[i] : 0, b = i < ours->size() ? (*ours)[i] : 0;
    if (a != b) return a > b;
  }
  return false;
}

NewReleaseModel::NewReleaseModel(Os& os, Ui& ui, OptionsModel& options, ReleaseCheckConfig config)
    : os_(os), ui_(ui), options_(options), config_(std::move(config)), source_(os) {
  releaseText = config_.releaseText;
  productLine = config_.productNumber + u",http://" + config_.makerHost + u"/cgi-bin/default.pl?00,infobramble,";
}

text NewReleaseModel::requestAddress() const {
  return u"http://" + config_.makerHost + u"/cgi-bin/userc.pl?00," + textsep(productLine, 0, u",", true);
}

text NewReleaseModel::downloadAddress() const { return textsep(productLine, 1, u",", false); }

void NewReleaseModel::Timer1Timer() {
  // A timer message already queued must not start a second check.
  if (!Timer1Enabled) return;
  // Switched off before anything else, so the check runs at most once, even when "Check for
  // updates" is off and nothing is fetched.
  Timer1Enabled = false;
  if (!options_.settings.checkUpdates) return;
  const text reply = source_.getSource(requestAddress(), true, true);
  // A reply that cannot be parsed, or one naming the same or an older release, leaves the window
  // hidden.
  if (!announcesNewerRelease(reply, releaseText, productOf(releaseText))) return;
  news = showableReply(reply) + u" is available for download!" + newLine(2) + downloadAddress();
  Visible = true;
}

void NewReleaseModel::Button1Click() {
  Visible = false;
  options_.saveINI();
}

void NewReleaseModel::Button2Click() {
  openInBrowser(os_, ui_, downloadAddress(), Caption,
                u"Please visit http://" + config_.makerHost + u" from your default web browser.");
}

}  // namespace qh::builder
