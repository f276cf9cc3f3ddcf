// The form client against the account test service: what goes on the wire,
// how replies and faults come back, proxies and certificates.
#include "account/service/form_client.h"

#include <chrono>
#include <future>
#include <map>
#include <string>

#include "account/service/account_queries.h"
#include "account/service/form_settings.h"
#include "tests/account/account_fixture.h"
#include "testkit/connect_proxy.h"

namespace {

using Testkit::HttpReply;
using Clock = std::chrono::steady_clock;

// Tests here drive the real client and then compare the code it returns, the caller's map and the
// requests service_ recorded. A return of 0 means only that a reply arrived; whether the service
// accepted the request must be read from the map.
class FormClient : public AccountServiceTest {
protected:
    // The prefix outlasts the test that sets it. Restoring it here also covers a test left early
    // by a failed ASSERT.
    void TearDown() override {
        SetFormPathPrefix(kDefaultFormPathPrefix);
        AccountServiceTest::TearDown();
    }

    // Posts {b, a} to `script` (query-soft-token.php by default).
    uint32_t Post(FormMap& form, const std::string& script = "query-soft-token.php") {
        // b goes in before a, so the body expected below also shows that fields are sent in key
        // order.
        form["b"] = "2 & 3";
        form["a"] = "\xC3\xA9";
        return PostAccountForm(form, true, script);
    }
};

TEST_F(FormClient, RequestLineHeadersAndBody) {
    FormMap form;
    ASSERT_EQ(Post(form), 0u);
    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Testkit::HttpRequest& http = requests[0].http;
    EXPECT_EQ(http.method, "POST");
    EXPECT_EQ(http.target, "/remote/query-soft-token.php");
    EXPECT_EQ(http.Header("User-Agent"), "Varnock Client/1.0");
    EXPECT_EQ(http.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(http.HasHeader("Expect"));
    EXPECT_FALSE(http.HasHeader("Accept"));
    // The ampersand inside b's value becomes %26, so it cannot be taken for a field separator. The
    // client adds hashmarker itself and escapes it the same way.
    EXPECT_EQ(http.body, "a=%C3%A9&b=2+%26+3&hashmarker=Tq7%23vW2%21pK9%24mZ4%26");
    // The test service knows no such token: its reply came back into the map.
    EXPECT_EQ(std::string(form["Status"]), "Token Not Found");
    // The reply replaces the fields that were sent instead of joining them.
    EXPECT_EQ(form.count("a"), 0u);
}

TEST_F(FormClient, ShellsPrefixAndKeyAreUsed) {
    Testkit::AccountTestService shell_service("/apps/tolvane/");
    ASSERT_TRUE(shell_service.StartHttps());
    shell_service.SetHashMarker("Abc123!?xyz#");
    UseServiceAddress(shell_service.Address());
    SetFormPathPrefix("/apps/tolvane/");
    SetFormHashMarker("Abc123!?xyz#");
    FormMap form;
    EXPECT_EQ(Post(form, "remove-soft-token.php"), 0u);
    // An empty marker withdraws the shell's value, so the deployment's counts again.
    SetFormHashMarker("");
    EXPECT_EQ(std::string(form["result"]), "1");
    ASSERT_EQ(shell_service.Requests().size(), 1u);
    EXPECT_EQ(shell_service.Requests()[0].http.path, "/apps/tolvane/remove-soft-token.php");
}

TEST_F(FormClient, WrongRequestKeyIsRefusedByTheService) {
    // Only the service's side changes; the client still sends the deployment's marker. The refusal
    // is an ordinary reply, hence 0 with a single "Error" field.
    service_->SetHashMarker("something else");
    FormMap form;
    ASSERT_EQ(Post(form), 0u);
    EXPECT_EQ(form.size(), 1u);
    EXPECT_EQ(form.count("Error"), 1u);
}

// fields is the whole map expected after the call, so a sent field left behind fails a case just
// as a missing one does.
struct FaultCase {
    const char* name;
    HttpReply reply;
    uint32_t result;
    std::map<std::string, std::string> fields;
};

TEST_F(FormClient, RepliesAndFaults) {
    HttpReply huge = HttpReply::Text(200, "x=" + std::string(3 * 1024 * 1024, 'y'));
    HttpReply cut = HttpReply::Text(200, "a=1&b=2");
    cut.fault = HttpReply::Fault::kCut;
    // The first three characters of this body, "a=1", would parse as a field of their own, yet the
    // case expects an empty map: a reply cut short yields no fields.
    cut.cut_after = 3;
    HttpReply dropped;
    dropped.fault = HttpReply::Fault::kDrop;
    const FaultCase cases[] = {
        {"plain text becomes Error",
         HttpReply::Text(200, "Down for maintenance"),
         0,
         {{"Error", "Down for maintenance"}}},
        {"empty reply", HttpReply::Text(200, ""), 0, {}},
        {"an error status is still a reply",
         HttpReply::Text(500, "Error=Internal+trouble"),
         0,
         {{"Error", "Internal trouble"}}},
        {"a redirect is not followed",
         {302, "", {{"Location", "https://localhost:1/"}}, "Status=Moved"},
         0,
         {{"Status", "Moved"}}},
        {"dropped connection", dropped, kFormErrorConnectionError, {}},
        {"reply cut short", cut, kFormErrorConnectionError, {}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        service_->Override("query-soft-token.php", c.reply);
        FormMap form;
        EXPECT_EQ(Post(form), c.result);
        std::map<std::string, std::string> fields;
        for (const auto& [k, v] : form) fields[k] = std::string(v);
        EXPECT_EQ(fields, c.fields);
    }
    service_->Override("query-soft-token.php", huge);
    FormMap form;
    ASSERT_EQ(Post(form), 0u) << "a reply over 1 MiB is cut, not failed";
    ASSERT_EQ(form.count("x"), 1u);
    // "x=" takes two bytes, so size + 2 is the length of reply that was kept. It must reach the
    // limit and may overshoot it by less than 256 KiB: with a limit of 1 MiB, x holds 1048574 to
    // 1310719 characters.
    EXPECT_GE(form["x"].size() + 2, kMaxFormReply);
    EXPECT_LT(form["x"].size(), kMaxFormReply + 256 * 1024);
}

TEST_F(FormClient, HeldReplyEndsInTime) {
    // The stall limit ends the wait; the connection and the whole may take
    // far longer, so a loaded machine's slow handshake fails nothing, and the
    // time is judged from the moment the service has the request.
    SetAccountFormTimeouts({60000, 3, 60000});
    HttpReply held = HttpReply::Text(200, "Status=Active");
    held.fault = HttpReply::Fault::kHold;
    service_->Override("query-soft-token.php", held);
    FormMap form;
    // The post blocks, so it runs on its own thread while this one watches the service. It writes
    // to form by reference; form must not be read before post.get().
    auto post = std::async(std::launch::async, [&] { return Post(form); });
    const bool arrived = service_->Server().WaitForRequests(1, std::chrono::seconds(60));
    const auto arrival = Clock::now();
    const bool ended = post.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    const auto waited = Clock::now() - arrival;
    service_->Server().ReleaseHeld();  // a client still waiting ends now
    // Collected before the first ASSERT: an early return would destroy the future, and one from
    // std::async blocks in its destructor until the post ends.
    const uint32_t result = post.get();
    ASSERT_TRUE(arrived) << "the request never reached the service";
    EXPECT_TRUE(ended) << "the held reply was still awaited "
                       << std::chrono::duration_cast<std::chrono::seconds>(waited).count()
                       << " s after the request arrived";
    EXPECT_EQ(result, kFormErrorTimeout);
    EXPECT_TRUE(form.empty());
    EXPECT_EQ(service_->Requests().size(), 1u) << "a request that was sent is not sent again";
}

// A cancel poll that says stop ends an exchange the service holds, long
// before any time limit, and no direct attempt follows.
TEST_F(FormClient, CancelPollEndsAHeldRequest) {
    SetAccountFormTimeouts({60000, 300, 600000});
    HttpReply held = HttpReply::Text(200, "Status=Active");
    held.fault = HttpReply::Fault::kHold;
    service_->Override("query-soft-token.php", held);
    // Asked several times a second: says stop after a few asks.
    int asked = 0;
    // True means go on. The count is raised before the comparison, so asks 1 to 9 return true and
    // the tenth, 10 < 10, says stop. The exact count checked below shows that nothing asks again
    // after that.
    Varnock::CancelPoll poll{&asked, [](void* count) { return ++*static_cast<int*>(count) < 10; }};
    FormMap form = SoftTokenQueryRequest("F100000042", "", false);
    EXPECT_EQ(PostAccountForm(form, true, "query-soft-token.php", &poll), kFormErrorCancelled);
    EXPECT_TRUE(form.empty());
    EXPECT_EQ(asked, 10);
    service_->Server().ReleaseHeld();
    // asked stands at 10, so the first ask here gives 11 and stops the query. QuerySoftToken
    // returns only a map, so the failure code travels as decimal text under "err".
    const FormMap status = QuerySoftToken("F100000042", "", false, &poll);
    EXPECT_EQ(std::string(status.at("err")), "12017") << "a status query records the cancel as its failure";
}

TEST_F(FormClient, RefusingProxyGivesOneDirectAttempt) {
    Testkit::ConnectProxy proxy(Testkit::ConnectProxy::Mode::kRefuse407);
    ASSERT_TRUE(proxy.Start());
    UseProxy(proxy.Port());
    FormMap form;
    ASSERT_EQ(Post(form), 0u);
    EXPECT_EQ(proxy.Accepted(), 1);
    EXPECT_NE(proxy.LastRequest().find("CONNECT localhost:" + std::to_string(service_->Server().Port())),
              std::string::npos)
        << "the proxy is asked for the service's own port";
    // The refused tunnel carried nothing, so this one request is the direct attempt.
    ASSERT_EQ(service_->Requests().size(), 1u);
    EXPECT_EQ(service_->Requests()[0].http.path, "/remote/query-soft-token.php");
    EXPECT_EQ(std::string(form["Status"]), "Token Not Found");
}

TEST_F(FormClient, TunnellingProxyCarriesTheRequest) {
    Testkit::ConnectProxy proxy(Testkit::ConnectProxy::Mode::kTunnel);
    ASSERT_TRUE(proxy.Start());
    UseProxy(proxy.Port());
    FormMap form;
    ASSERT_EQ(Post(form), 0u);
    EXPECT_EQ(proxy.Accepted(), 1);
    // A direct attempt made on top of the working tunnel would show up as a second request.
    EXPECT_EQ(service_->Requests().size(), 1u);
}

TEST_F(FormClient, DeadProxyAndDeadServiceFailAfterTwoAttempts) {
    Testkit::ConnectProxy proxy(Testkit::ConnectProxy::Mode::kRefuse407);
    ASSERT_TRUE(proxy.Start());
    UseProxy(proxy.Port());
    // The port is noted while the service runs, so that the address set after Stop names a port
    // where the service no longer listens.
    const int port = service_->Server().Port();
    service_->Stop();
    UseServiceAddress("https://localhost:" + std::to_string(port));
    FormMap form;
    EXPECT_EQ(Post(form), kFormErrorCannotConnect);
    EXPECT_EQ(proxy.Accepted(), 1);
    EXPECT_TRUE(form.empty());
}

TEST_F(FormClient, UntrustedCertificatesFailWithoutAPlainRetry) {
    // Each identity breaks one check: the first has the right host name but vouches for itself,
    // the second is issued by the test authority for a different host.
    struct Case {
        const char* name;
        Testkit::CertifiedKey identity;
    } cases[] = {{"self-signed", Testkit::TestPki::SelfSigned("localhost")},
                 {"another host's name", Testkit::TestPki::Get().Issue("other.test")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testkit::AccountTestService bad;
        ASSERT_TRUE(bad.StartHttps(c.identity));
        UseServiceAddress(bad.Address());
        FormMap form;
        EXPECT_EQ(Post(form), kFormErrorSecureFailure);
        EXPECT_TRUE(form.empty());
        // Nothing may be sent before the certificate is accepted, so the fields and the hash
        // marker stay with the client.
        EXPECT_EQ(bad.Server().RequestCount(), 0u);
        EXPECT_EQ(bad.Requests().size(), 0u);
    }
}

TEST_F(FormClient, PlainHttpOnlyWhenTheSettingSaysSo) {
    Testkit::AccountTestService plain;
    ASSERT_TRUE(plain.StartHttp());
    UseServiceAddress(plain.Address());
    FormMap form;
    EXPECT_EQ(Post(form), 0u);
    EXPECT_EQ(plain.Requests().size(), 1u);
    // The same plain server named without a scheme is taken as HTTPS, which it cannot speak.
    SetAccountFormTimeouts({2000, 1, 3000});
    UseServiceAddress(plain.Server().HostPort());
    FormMap again;
    EXPECT_NE(Post(again), 0u);
    // Still the one request from the first post: the second did not fall back to plain HTTP.
    EXPECT_EQ(plain.Requests().size(), 1u);
}

TEST_F(FormClient, MissingConfigurationSendsNothing) {
    SetAccountSetting("service_host", "ftp://nowhere");
    FormMap form;
    EXPECT_EQ(Post(form), kFormErrorNotConfigured);
    EXPECT_TRUE(form.empty());
    // The address is made good again, so the next refusal can come only from the empty marker.
    UseServiceAddress(service_->Address());
    SetAccountSetting("hash_marker", "");
    EXPECT_EQ(Post(form), kFormErrorNotConfigured);
    EXPECT_TRUE(service_->Requests().empty());
}

TEST_F(FormClient, StatusQueriesMarkTheirFailures) {
    // No "Status": 87, also beside a plain-text "Error".
    service_->Override("query-soft-token.php", HttpReply::Text(200, "Maintenance"));
    // A reply without a key arrives as "Error". The query adds its own "err" beside it and keeps
    // the text for the caller.
    FormMap reply = QuerySoftToken("F100001000", "", false);
    EXPECT_EQ(std::string(reply["err"]), "87");
    EXPECT_EQ(std::string(reply["Error"]), "Maintenance");

    service_->Override("query-usb-token.php", HttpReply::Text(200, "Trigger=x"));
    reply = QueryUsbToken("0500012345", "", "", "");
    EXPECT_EQ(std::string(reply["err"]), "87");

    service_->ClearOverride("query-usb-token.php");
    service_->Stop();
    // Without any reply, "err" carries the client's connection code instead of 87, and nothing
    // else is in the map.
    reply = QueryUsbTokenStatus(Varnock::TokenId{{0x05, 0, 1, 0x23, 0x45}});
    EXPECT_EQ(reply.size(), 1u);
    EXPECT_EQ(std::string(reply["err"]), std::to_string(kFormErrorCannotConnect));
}

TEST_F(FormClient, StatusQueryRequests) {
    service_->AddSoftToken("F100001000", {});
    // The replies are ignored here; only the recorded requests count. Comparing whole maps also
    // shows that empty arguments are left out, not sent as empty fields.
    QuerySoftToken("F100001000", "e&1", true);
    QueryUsbToken("0500012345", "", "ann@example.test", "4711");
    QueryUsbTokenStatus(Varnock::TokenId{{0x05, 0, 1, 0x23, 0x45}});
    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 3u);
    using Fields = std::map<std::string, std::string>;
    const std::string marker = "Tq7#vW2!pK9$mZ4&";
    EXPECT_EQ(requests[0].fields, (Fields{{"EncData", "e&1"},
                                          {"ResetPIN", "1"},
                                          {"hashmarker", marker},
                                          {"softtoken", "F100001000"},
                                          {"v", "2"}}));
    EXPECT_EQ(requests[1].fields, (Fields{{"PINHint", "4711"},
                                          {"email", "ann@example.test"},
                                          {"hashmarker", marker},
                                          {"usbtoken", "0500012345"}}));
    // The five bytes 05 00 01 23 45 are written as ten digits without dashes, the same form the
    // text query above sends.
    EXPECT_EQ(requests[2].fields, (Fields{{"hashmarker", marker}, {"usbtoken", "0500012345"}}));
}

}  // namespace
