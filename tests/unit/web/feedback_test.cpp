#include "installer/feedback.h"

#include <gtest/gtest.h>

#include "../installer/deployment_fixture.h"
#include "support/loopback_http.h"
#include "support/network_os.h"

namespace qh::installer {
namespace {

using qh::test::HttpReply;

// The feedback goes through the real HTTP client to a server of the test's own; what counts is
// the request line the server received.
class FeedbackRequest : public ::testing::Test {
 protected:
  std::vector<std::string> send(text target, text progName, text feedbackText) {
    source.timeoutMs = 2000;
    submitFeedback(source, {fromUtf8(server.hostPort()), std::move(target), std::move(progName),
                            std::move(feedbackText)});
    return server.targets();
  }

  qh::test::LoopbackHttpServer server;
  qh::test::NetworkOs os;
  bSource source{os};
};

TEST_F(FeedbackRequest, ByteForByte) {
  struct {
    const char* name;
    text target, progName, feedbackText;
    const char* request;  // empty: nothing is sent
  } rows[] = {
      {"mail target", u"user@example.com", u"Photo Viewer", u"Too slow for me",
       "/cgi-bin/userc.pl?71,user@example.com|Photo%20Viewer|Too%20slow%20for%20me"},
      {"two lines", u"user@example.com", u"Photo Viewer", u"Too slow\r\nand big",
       "/cgi-bin/userc.pl?71,user@example.com|Photo%20Viewer|Too%20slow<br>and%20big"},
      {"web address target", u"http://www.acme.com/tell", u"Editor", u"Crashes on start",
       "/cgi-bin/userc.pl?71,http://www.acme.com/tell|Editor|Crashes%20on%20start"},
      // Nothing typed can end the query, start a fragment or add a field of its own.
      {"characters that would change the request", u"a@b.c", u"Tom & Jerry #1",
       u"A&b=c#d|e 100% \u20ac", "/cgi-bin/userc.pl?71,a@b.c|Tom%20%26%20Jerry%20%231|A%26b%3Dc%23d%7Ce%20100%25%20%E2%82%AC"},
      {"a target that would break the request", u"x y&z#|@q", u"P", u"enough",
       "/cgi-bin/userc.pl?71,x%20y%26z%23%7C@q|P|enough"},
      {"six characters", u"a@b.c", u"P", u"abcdef", "/cgi-bin/userc.pl?71,a@b.c|P|abcdef"},
      {"five characters", u"a@b.c", u"P", u"abcde", ""},
      {"empty memo", u"a@b.c", u"P", u"", ""},
      {"no target", u"None", u"P", u"long enough text", ""},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    qh::test::LoopbackHttpServer fresh;
    fresh.script({HttpReply::ok("thanks")});
    bSource helper(os);
    submitFeedback(helper, {fromUtf8(fresh.hostPort()), row.target, row.progName, row.feedbackText});
    const std::vector<std::string> expected =
        *row.request ? std::vector<std::string>{row.request} : std::vector<std::string>{};
    EXPECT_EQ(fresh.targets(), expected);
  }
}

TEST_F(FeedbackRequest, AFailedRequestIsRepeatedOnceThenDropped) {
  server.script({HttpReply::status(500), HttpReply::status(500), HttpReply::status(500), HttpReply::status(500),
                 HttpReply::ok("never asked")});
  const std::vector<std::string> got = send(u"a@b.c", u"P", u"abcdef");
  // Each helper call tries twice; the submission calls it twice.
  EXPECT_EQ(got, std::vector<std::string>(4, "/cgi-bin/userc.pl?71,a@b.c|P|abcdef"));
}

// A script that never answers, or answers a byte at a time without end: every request gives up
// (at its time-out, or at its deadline) and the removal goes on.
TEST_F(FeedbackRequest, AnUnresponsiveScriptDoesNotHoldTheRemoval) {
  struct {
    const char* name;
    HttpReply reply;
  } rows[] = {
      {"silent", HttpReply::silence()},
      {"trickling headers", HttpReply::trickleHeaders(500)},
      {"trickling body", HttpReply::trickleBody(500)},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    qh::test::LoopbackHttpServer script;
    script.script({row.reply, row.reply, row.reply, row.reply});
    bSource helper(os);
    helper.timeoutMs = 1000;
    helper.deadlineMs = 1500;
    submitFeedback(helper, {fromUtf8(script.hostPort()), u"a@b.c", u"P", u"abcdef"});
    EXPECT_EQ(script.targets().size(), 4u);
  }
}

// From setup.ini through the wizard: "me" is the maker's default address, the text is the memo.
TEST_F(FeedbackRequest, TheWizardHandsOverMeAsTheDefaultAddress) {
  test::Deployment d("feedback-me");
  createFolderLevels(d.os, u"c:\\apps\\viewer");
  writeTextFile(d.os, u"c:\\apps\\viewer\\setup.ini",
                {u"[Heron Installer v2.00]", u"ProgName=Photo Viewer", u"Version=1.0", u"Feedback=me"});
  d.registerEntry(u"Photo Viewer v1.0", u"c:\\apps\\viewer");
  InstallerSettings settings;
  settings.defaultFeedbackAddress = u"maker@example.com";
  settings.makerHost = fromUtf8(server.hostPort());
  InstallerWizard w(d.os, d.ui, settings);
  w.FormActivate({u"/uninstall:", u"0,c:\\apps\\viewer"});
  ASSERT_FALSE(w.ended);
  w.Memo2 = u"Too slow for me";
  server.script({HttpReply::ok("")});
  submitFeedback(source, w.feedbackInput());
  EXPECT_EQ(server.targets(),
            std::vector<std::string>{"/cgi-bin/userc.pl?71,maker@example.com|Photo%20Viewer|Too%20slow%20for%20me"});
}

TEST(FeedbackRules, PageAndBrowser) {
  struct {
    const char16_t* target;
    bool page, web;
  } rows[] = {
      {u"None", false, false},        {u"a@b.c", true, false},    {u"a@example.com", true, false},
      {u"ab.cd", true, false},        {u"abc.de", true, true},    {u"http://www.acme.com", true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(toUtf8(row.target));
    EXPECT_EQ(showsFeedbackPage(row.target), row.page);
    EXPECT_EQ(feedbackIsWebAddress(row.target), row.web);
  }
}

}  // namespace
}  // namespace qh::installer
