// The "New Release" window as a model: created hidden at start, its timer runs the release check
// once ten seconds later (when "Check for updates" is on), and it becomes visible only when the
// maker's release script names a newer release of this product. A Win32 view starts a timer
// with `Timer1Interval` while `Timer1Enabled` is set and calls Timer1Timer when it fires.
#pragma once

#include <optional>
#include <vector>

#include "builder/options_model.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "shared/bsource.h"

namespace qh::builder {

struct ReleaseCheckConfig {
  text releaseText = u"Crateline Wizard v2.00";  // this build, as the title shows it
  text productNumber = u"325";
  text makerHost = u"www.quill-heron.com";      // the host of the release script and download page
};

class NewReleaseModel {
 public:
  NewReleaseModel(Os& os, Ui& ui, OptionsModel& options, ReleaseCheckConfig config = {});

  // ---- what the window shows ----
  text Caption = u"New Release";
  bool Visible = false;
  text news = u"New release now available!";  // Label1
  text Button1Caption = u"&OK";
  text Button2Caption = u"- Go to Download Page -";
  bool Timer1Enabled = true;
  int Timer1Interval = 10000;
  // The check's configuration, as the window carries it: this build's release text, and the
  // product line (product number, ",", the download-page address, whose final "," is its own).
  text releaseText;  // Label2
  text productLine;  // Label3

  // ---- handlers ----
  void Timer1Timer();   // the check, once
  void Button1Click();  // "&OK": hides the news and saves the settings
  void Button2Click();  // "- Go to Download Page -"

  text requestAddress() const;
  text downloadAddress() const;
  bSource& source() { return source_; }

 private:
  Os& os_;
  Ui& ui_;
  OptionsModel& options_;
  ReleaseCheckConfig config_;
  bSource source_;
};

// The version numbers of a release text "<product> v<n>.<n>...", or nothing when `reply` is not
// one (after control characters and surrounding blanks are dropped).
std::optional<std::vector<long long>> releaseVersion(text_view reply, text_view product);
// The reply names a release of `product` newer than `thisRelease`.
bool announcesNewerRelease(text_view reply, text_view thisRelease, text_view product);
// The reply as it may be shown: control characters removed, surrounding blanks trimmed, capped.
text showableReply(text_view reply);

}  // namespace qh::builder
