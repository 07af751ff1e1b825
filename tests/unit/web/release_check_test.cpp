/*
 * Tests the builder's new-release check end to end. The fixture hands the sandbox OS's HTTP hook
 * to a real client, so each NewReleaseModel's request reaches a loopback server whose replies the
 * test scripts. The tests then check both the request line the server received and what the model
 * shows. The reply table decides whether the window turns visible and what news it carries.
 * Further tests cover a single timer run, OK saving the settings, the download button's browser
 * lookup, and the number-by-number version comparison.
 */
#include "builder/new_release_model.h"

#include <gtest/gtest.h>

#include "../builder/builder_fixture.h"
#include "support/loopback_http.h"
#include "support/network_os.h"

namespace qh::builder {
namespace {

using qh::test::HttpReply;

// The builder's models on the sandbox machine, with its HTTP passed through the real client to a
// release script of the test's own on 127.0.0.1.
class ReleaseCheck : public test::BuilderTest {
 protected:
  ReleaseCheck() {
    // Every HTTP request made through os goes on to the real client in network, and so reaches a
    // loopback server.
    os.onHttpGet = [this](const HttpRequest& request) { return network.httpGet(request); };
    release.source().timeoutMs = 2000;
  }
  // The address the download button is expected to open: this server's host:port followed by the
  // default.pl query.
  text download() const { return u"http://" + fromUtf8(server.hostPort()) + u"/cgi-bin/default.pl?00,infobramble,"; }

  qh::test::LoopbackHttpServer server;
  qh::test::NetworkOs network;
  // Declared after server, so server.hostPort() already exists when release is built; members are
  // initialised in declaration order.
  NewReleaseModel release{os, ui, options, {u"Crateline Wizard v2.00", u"325", fromUtf8(server.hostPort())}};
};

TEST_F(ReleaseCheck, RepliesAndWhatTheyShow) {
  // Text that follows the announced release name in news, before the download address.
  const text news = u" is available for download!" + newLine(2);
  struct {
    const char* name;
    std::vector<HttpReply> replies;
    text shown;  // empty: the window stays hidden
  } rows[] = {
      {"same release", {HttpReply::ok("Crateline Wizard v2.00")}, u""},
      {"newer release", {HttpReply::ok("Crateline Wizard v2.10")}, u"Crateline Wizard v2.10"},
      {"newer, with a trailing line break", {HttpReply::ok("Crateline Wizard v2.10<br>")}, u"Crateline Wizard v2.10"},
      {"older release", {HttpReply::ok("Crateline Wizard v1.90")}, u""},
      {"another product", {HttpReply::ok("Other Tool v9.00")}, u""},
      {"an error page", {HttpReply::ok("<html><body>Internal error</body></html>")}, u""},
      {"control characters around a newer release", {HttpReply::ok("\r\nCrateline Wizard v3.00\t\x07")},
       u"Crateline Wizard v3.00"},
      {"text after the version", {HttpReply::ok("Crateline Wizard v3.00 - click http://evil.example")}, u""},
      {"just the v", {HttpReply::ok(" v")}, u""},
      {"empty reply", {HttpReply::ok("")}, u""},
      {"failed", {HttpReply::status(500), HttpReply::status(500)}, u""},
      {"a script that never finishes its answer", {HttpReply::trickleBody(500), HttpReply::trickleBody(500)}, u""},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    qh::test::LoopbackHttpServer script;
    script.script(row.replies);
    // Each row gets a fresh server and model, so neither scripted replies nor received targets
    // carry over between rows.
    NewReleaseModel model(os, ui, options, {u"Crateline Wizard v2.00", u"325", fromUtf8(script.hostPort())});
    model.source().timeoutMs = 2000;
    // The 3000 ms deadline ends the trickling-body row, whose answer never completes within the
    // time-out alone.
    model.source().deadlineMs = 3000;
    model.Timer1Timer();
    EXPECT_EQ(model.Visible, !row.shown.empty());
    if (!row.shown.empty()) {
      EXPECT_EQ(model.news, row.shown + news + u"http://" + fromUtf8(script.hostPort()) +
                                  u"/cgi-bin/default.pl?00,infobramble,");
    }
    ASSERT_FALSE(script.targets().empty());
    // Whatever the reply, the first request carries "00," and the 325 given to the model.
    EXPECT_EQ(script.targets()[0], "/cgi-bin/userc.pl?00,325");
  }
}

TEST_F(ReleaseCheck, RunsOnceAndOnlyWhenAskedTo) {
  EXPECT_TRUE(release.Timer1Enabled);
  EXPECT_EQ(release.Timer1Interval, 10000);
  server.script({HttpReply::ok("Crateline Wizard v2.00"), HttpReply::ok("Crateline Wizard v9.00")});
  release.Timer1Timer();
  // The second reply would announce v9.00, so Visible staying false, with one target, shows the
  // second tick sent nothing.
  release.Timer1Timer();  // a second tick already on its way
  EXPECT_FALSE(release.Timer1Enabled);
  EXPECT_EQ(server.targets().size(), 1u);
  EXPECT_FALSE(release.Visible);

  // With updates off, a new model's tick only disables its timer; the server's count stays at the
  // earlier 1.
  options.settings.checkUpdates = false;  // "Check for updates" off
  NewReleaseModel quiet(os, ui, options, {u"Crateline Wizard v2.00", u"325", fromUtf8(server.hostPort())});
  quiet.Timer1Timer();
  EXPECT_FALSE(quiet.Timer1Enabled);
  EXPECT_EQ(server.targets().size(), 1u);
}

TEST_F(ReleaseCheck, OkHidesAndSavesTheSettings) {
  server.script({HttpReply::ok("Crateline Wizard v2.50")});
  release.Timer1Timer();
  ASSERT_TRUE(release.Visible);
  options.settings.company = u"Acme Ltd";
  release.Button1Click();
  EXPECT_FALSE(release.Visible);
  // Button1Click is expected to have written the changed company into the settings file.
  const std::vector<text> lines = linesOf(test::kSettingsFile);
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"Company=Acme Ltd"), lines.end());
}

TEST_F(ReleaseCheck, DownloadPageOpensInTheBrowserOrWarns) {
  // No htmlfile open command is registered yet, so a warning naming the host is shown and nothing
  // is launched.
  release.Button2Click();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.lastMessage().icon, MsgIcon::Warning);
  EXPECT_EQ(ui.lastMessage().message, u"Unable to detect a suitable web browser!" + newLine(2) + u"Please visit http://" +
                                          fromUtf8(server.hostPort()) + u" from your default web browser.");
  EXPECT_TRUE(os.shellRequests.empty());

  // From the registered command, the quoted program becomes the file and the quoted download
  // address replaces "%1" in the parameters.
  os.registry.setValue(RegRoot::ClassesRoot, u"htmlfile\\shell\\open\\command", u"",
                       RegValue{RegValue::Type::String, u"\"C:\\Browser\\browse.exe\" -- \"%1\"", 0, {}});
  release.Button2Click();
  ASSERT_EQ(os.shellRequests.size(), 1u);
  EXPECT_EQ(os.shellRequests[0].verb, u"open");
  EXPECT_EQ(os.shellRequests[0].file, u"C:\\Browser\\browse.exe");
  EXPECT_EQ(os.shellRequests[0].parameters, u"\"" + download() + u"\"");
}

// A trailing extra number (v2.00.1) counts as newer, while v2 and v2.0 equal v2.00. A changed-case
// prefix, a malformed number, or one too large to parse is never newer.
TEST(ReleaseVersions, NewerIsComparedNumberByNumber) {
  struct {
    const char16_t* reply;
    bool newer;
  } rows[] = {
      {u"Crateline Wizard v2.01", true}, {u"Crateline Wizard v2.10", true}, {u"Crateline Wizard v10.00", true},
      {u"Crateline Wizard v2.00.1", true}, {u"Crateline Wizard v2", false}, {u"Crateline Wizard v2.0", false},
      {u"Crateline Wizard v1.99", false}, {u"Crateline Wizard v2..1", false}, {u"Crateline Wizard v2.1a", false},
      {u"crateline wizard v3.00", false}, {u"Crateline Wizard v99999999999.0", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(toUtf8(row.reply));
    EXPECT_EQ(announcesNewerRelease(row.reply, u"Crateline Wizard v2.00", u"Crateline Wizard v"), row.newer);
  }
}

}  // namespace
}  // namespace qh::builder
