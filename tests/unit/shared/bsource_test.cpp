#include "shared/bsource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/loopback_http.h"
#include "support/network_os.h"
#include "support/sandbox_os.h"
#include "support/test_paths.h"

namespace qh {
namespace {

using test::HttpReply;

TEST(BSourceAddress, SchemeAndEscapes) {
  struct {
    const char16_t* in;
    const char16_t* out;
  } rows[] = {
      {u"www.example.com/cgi-bin/x.pl?1", u"http://www.example.com/cgi-bin/x.pl?1"},
      {u"http://h/a", u"http://h/a"},
      {u"https://h/a", u"https://h/a"},
      // Only the exact small "http" counts as a scheme.
      {u"HTTP://h/a", u"http://HTTP://h/a"},
      {u"htt", u"http://htt"},
      {u"http://h/a b  c", u"http://h/a%20b%20%20c"},
      {u"http://h/one\r\ntwo", u"http://h/one<br>two"},
      // A lone line feed takes the character before it along.
      {u"http://h/one\ntwo", u"http://h/on<br>two"},
      {u"http://h/a\r\n\r\nb", u"http://h/a<br><br>b"},
      // Nothing else is touched: "&", "%", "#" and letters outside ASCII stay.
      {u"http://h/q?a=1&b=%41#f\u00fc", u"http://h/q?a=1&b=%41#f\u00fc"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(toUtf8(row.in));
    EXPECT_EQ(bSourceAddress(row.in), row.out);
  }
}

TEST(BSourceBody, Utf8ElseAnsi) {
  EXPECT_EQ(bSourceBodyText("caf\xc3\xa9"), u"caf\u00e9");
  EXPECT_EQ(bSourceBodyText("caf\xe9"), u"caf\u00e9");
  EXPECT_EQ(bSourceBodyText(""), u"");
}

// Against a server of the test's own on 127.0.0.1, through the platform's real HTTP client.
class BSourceLoopback : public ::testing::Test {
 protected:
  text get(const std::string& path, bool noHTML = false) {
    return source.getSource(fromUtf8(server.base() + path), noHTML, true);
  }
  std::vector<std::string> targets() { return server.targets(); }

  test::LoopbackHttpServer server;
  test::NetworkOs os;
  bSource source{os};
};

TEST_F(BSourceLoopback, AnswersAndAttempts) {
  struct {
    const char* name;
    std::vector<HttpReply> replies;
    text result;
    std::vector<std::string> targets;
  } rows[] = {
      {"plain answer", {HttpReply::ok("Crateline Wizard v2.10")}, u"Crateline Wizard v2.10", {"/a"}},
      {"empty body", {HttpReply::ok("")}, u"", {"/a"}},
      {"redirect followed", {HttpReply::redirect("/b"), HttpReply::ok("B")}, u"B", {"/a", "/b"}},
      {"first failure then success", {HttpReply::status(500), HttpReply::ok("X")}, u"X", {"/a", "/a"}},
      {"second attempt goes where the first was redirected",
       {HttpReply::redirect("/b"), HttpReply::status(503), HttpReply::ok("Y")},
       u"Y",
       {"/a", "/b", "/b"}},
      {"two failures", {HttpReply::status(500), HttpReply::status(404)}, u"failed", {"/a", "/a"}},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::LoopbackHttpServer fresh;
    fresh.script(row.replies);
    bSource helper(os);
    EXPECT_EQ(helper.getSource(fromUtf8(fresh.base() + "/a"), false, true), row.result);
    EXPECT_EQ(fresh.targets(), row.targets);
  }
}

TEST_F(BSourceLoopback, AddressWithoutSchemeAndEscapes) {
  server.script({HttpReply::ok("ok")});
  EXPECT_EQ(source.getSource(fromUtf8(server.hostPort() + "/p q?x=a&b=\xc3\xbc"), false, true), u"ok");
  // The blank became %20, "&" went as it is, the letter outside ASCII as its UTF-8 bytes.
  EXPECT_EQ(targets(), std::vector<std::string>{"/p%20q?x=a&b=%C3%BC"});
}

TEST_F(BSourceLoopback, MarkupBreaks) {
  server.script({HttpReply::ok("A<BR>B<br>C"), HttpReply::ok("A<BR>B<br>C")});
  EXPECT_EQ(get("/n", true), u"A\nB\nC");
  EXPECT_EQ(get("/n", false), u"A<BR>B<br>C");
}

TEST_F(BSourceLoopback, AnswerIsCappedInSize) {
  server.script({HttpReply::ok(std::string(200 * 1024, 'x'))});
  EXPECT_EQ(get("/big").size(), 64u * 1024u);
}

TEST_F(BSourceLoopback, ServerThatNeverAnswersEndsInFailed) {
  server.script({HttpReply::silence(), HttpReply::silence()});
  source.timeoutMs = 1000;
  EXPECT_EQ(get("/quiet"), u"failed");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/quiet", "/quiet"}));
}

// A server that is never quiet for long yet never done: the time-outs of each phase never trip,
// and only the deadline of each request ends the wait, once for each of the two attempts.
TEST_F(BSourceLoopback, AServerThatTricklesEndsInFailedAtTheDeadline) {
  struct {
    const char* name;
    HttpReply reply;
  } rows[] = {
      {"headers a byte at a time", HttpReply::trickleHeaders(500)},
      {"body a byte at a time", HttpReply::trickleBody(500)},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::LoopbackHttpServer fresh;
    fresh.script({row.reply, row.reply});
    bSource helper(os);
    helper.timeoutMs = 20000;
    helper.deadlineMs = 2000;
    EXPECT_EQ(helper.getSource(fromUtf8(fresh.base() + "/slow"), false, true), u"failed");
    EXPECT_EQ(fresh.targets(), (std::vector<std::string>{"/slow", "/slow"}));
  }
}

TEST_F(BSourceLoopback, NobodyListening) {
  std::string closedBase;
  {
    test::LoopbackHttpServer gone;
    closedBase = gone.base();
  }
  EXPECT_EQ(source.getSource(fromUtf8(closedBase + "/x"), false, true), u"failed");
}

// The wait keeps the window live and ends with the request, not on a fixed beat.
TEST(BSourceWait, ProcessesWindowMessagesUntilTheAnswer) {
  test::ScratchDir dir("bsource_wait");
  test::SandboxOs os(dir.path());
  os.onHttpGet = [](const HttpRequest& request) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    HttpResponse response;
    response.ok = true;
    response.status = 200;
    response.body = "late";
    response.finalUrl = request.url;
    return response;
  };
  bSource source(os);
  EXPECT_EQ(source.getSource(u"h/x", false, true), u"late");
  EXPECT_GT(os.messagePumps, 0);
  ASSERT_EQ(os.httpRequests.size(), 1u);
  EXPECT_EQ(os.httpRequests[0].url, u"http://h/x");
  EXPECT_EQ(os.httpRequests[0].timeoutMs, 15000u);
  EXPECT_EQ(os.httpRequests[0].deadlineMs, 30000u);
  EXPECT_EQ(os.httpRequests[0].maxBytes, 64u * 1024u);
}

}  // namespace
}  // namespace qh
