// The shared HTTP(S) test server, driven by a plain libcurl client.
#include "testkit/https_test_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Testkit::HttpReply;
using Testkit::HttpRequest;
using Testkit::HttpsTestServer;

// What one transfer brought back. When no reply arrives, `status` stays 0, and `body` keeps
// whatever came in before a failure.
struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::vector<std::string> header_lines;
    std::string body;
};

// curl takes any return value other than the number of bytes offered as a failure and ends the
// transfer with a write error. The data has no terminating null, so the length must be passed on.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// curl calls this once for each complete header line, so every element is one line, its line
// ending included. Repeated headers stay separate elements, which CountLines relies on.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(data, size * count);
    return size * count;
}

// Makes one blocking request with a handle of its own, so the tests may also call it from a second
// thread. Only "POST" changes the request; with any other method text it stays a GET and `body` is
// ignored.
Fetched Fetch(const std::string& url, const std::string& method = "GET", const std::string& body = "",
              long timeout_ms = 5000) {
    Fetched out;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // The test authority is the only root given here, so a server with a certificate that it did
    // not issue fails verification.
    curl_easy_setopt(curl, CURLOPT_CAINFO, Testkit::TestPki::Get().CaFile().c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Keeps curl from using signals for its time-outs, which matters because Fetch also runs on
    // client threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.header_lines);
    curl_slist* headers = curl_slist_append(nullptr, "X-Test: one");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (method == "POST") {
        // curl keeps only the pointer, so `body` has to live until the transfer is over. The
        // explicit size below lets a body contain null bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    out.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    // curl does not copy the header list, so it may be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return out;
}

int CountLines(const Fetched& f, const std::string& prefix) {
    int n = 0;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    for (const std::string& line : f.header_lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

TEST(HttpsTestServer, ScriptedRouteOverTlsIsRecorded) {
    HttpsTestServer server;
    ASSERT_TRUE(server.StartHttps());
    HttpReply reply = HttpReply::Json(401, "{\"Message\":\"no\"}");
    // Two headers with the same name must reach the client as two lines, neither merged nor
    // replaced.
    reply.headers.emplace_back("Set-Cookie", "a=1; Path=/");
    reply.headers.emplace_back("Set-Cookie", "b=2; Secure");
    server.Route("GET", "/api/x", reply);

    Fetched f = Fetch(server.BaseUrl() + "/api/x?k=v&w=2");
    ASSERT_EQ(f.code, CURLE_OK) << curl_easy_strerror(f.code);
    EXPECT_EQ(f.status, 401);
    EXPECT_EQ(f.body, "{\"Message\":\"no\"}");
    EXPECT_EQ(CountLines(f, "Set-Cookie: "), 2);

    std::vector<HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/x?k=v&w=2");
    EXPECT_EQ(requests[0].path, "/api/x");
    EXPECT_EQ(requests[0].query, "k=v&w=2");
    // Sent as "X-Test": header names are looked up without regard to case.
    EXPECT_EQ(requests[0].Header("x-TEST"), "one");
    EXPECT_EQ(requests[0].Header("Host"), server.HostPort());
    // A GET without a body has no length header, and the server must not record one that was not
    // sent.
    EXPECT_FALSE(requests[0].HasHeader("Content-Length"));
}

TEST(HttpsTestServer, HandlerComputesTheReplyFromThePostedBody) {
    HttpsTestServer server;
    ASSERT_TRUE(server.StartHttp());
    server.Handle("POST", "/echo",
                  [](const HttpRequest& r) { return HttpReply::Text(200, "got " + r.body); });
    std::string big(5000, 'x');  // long enough for curl to ask "Expect: 100-continue"
    Fetched f = Fetch(server.BaseUrl() + "/echo", "POST", big);
    ASSERT_EQ(f.code, CURLE_OK) << curl_easy_strerror(f.code);
    EXPECT_EQ(f.body, "got " + big);
    // The record holds the whole body as well, not just the part that came with the head.
    EXPECT_EQ(server.Requests().at(0).body, big);
}

TEST(HttpsTestServer, RoutesMatchExactThenLongestPrefixThenAnyMethod) {
    HttpsTestServer server;
    ASSERT_TRUE(server.StartHttp());
    server.Route("*", "/a/*", HttpReply::Text(200, "any-a"));
    server.Route("GET", "/a/*", HttpReply::Text(200, "get-a"));
    server.Route("GET", "/a/b/*", HttpReply::Text(200, "get-ab"));
    server.Route("GET", "/a/b/c", HttpReply::Text(200, "exact"));
    server.Route("GET", "/a/b/c", HttpReply::Text(200, "exact2"));  // replaces
    const struct {
        const char* name;
        const char* method;
        const char* path;
        long status;
        const char* body;
    } cases[] = {
        {"exact, replaced", "GET", "/a/b/c", 200, "exact2"},
        {"longest prefix", "GET", "/a/b/d", 200, "get-ab"},
        {"own method before any", "GET", "/a/z", 200, "get-a"},
        {"any method", "POST", "/a/z", 200, "any-a"},
        {"unrouted", "GET", "/b", 404, nullptr},
    };
    for (const auto& c : cases) {
        Fetched f = Fetch(server.BaseUrl() + c.path, c.method);
        EXPECT_EQ(f.status, c.status) << c.name;
        // A null body means that only the status counts; the text of the 404 reply is left open.
        if (c.body != nullptr) {
            EXPECT_EQ(f.body, c.body) << c.name;
        }
    }
}

TEST(HttpsTestServer, FaultsReachTheClient) {
    HttpsTestServer server;
    ASSERT_TRUE(server.StartHttps());
    HttpReply drop;
    drop.fault = HttpReply::Fault::kDrop;
    server.Route("GET", "/drop", drop);
    HttpReply cut = HttpReply::Text(200, std::string(3000, 'c'));
    cut.fault = HttpReply::Fault::kCut;
    // Counted in body bytes. The client was promised 3000 and gets 100, which curl reports as a
    // partial file while keeping what arrived.
    cut.cut_after = 100;
    server.Route("GET", "/cut", cut);
    HttpReply slow = HttpReply::Text(200, "0123456789");
    // The delay comes before the reply and the pause after its fourth byte. Together they give the
    // 400 ms that the test asks for as a minimum.
    slow.delay = 200ms;
    slow.pause_at = 4;
    slow.pause = 200ms;
    server.Route("GET", "/slow", slow);

    EXPECT_EQ(Fetch(server.BaseUrl() + "/drop").code, CURLE_GOT_NOTHING);
    Fetched f = Fetch(server.BaseUrl() + "/cut");
    EXPECT_EQ(f.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(f.body, std::string(100, 'c'));
    auto start = std::chrono::steady_clock::now();
    f = Fetch(server.BaseUrl() + "/slow");
    EXPECT_EQ(f.code, CURLE_OK);
    EXPECT_EQ(f.body, "0123456789");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    // Requests that end in a fault are recorded like the others.
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST(HttpsTestServer, HeldReplyEndsOnReleaseAndStopIsClean) {
    HttpsTestServer server;
    ASSERT_TRUE(server.StartHttp());
    HttpReply hold;
    hold.fault = HttpReply::Fault::kHold;
    server.Route("GET", "/hold", hold);
    // The client gives up after 300 ms, but the server has recorded the request. That is why the
    // waits below count to 2 and then to 3.
    EXPECT_EQ(Fetch(server.BaseUrl() + "/hold", "GET", "", 300).code, CURLE_OPERATION_TIMEDOUT);

    Fetched released;
    std::thread client([&] { released = Fetch(server.BaseUrl() + "/hold"); });
    // Releasing before the request has arrived would find nothing to release, and the client would
    // then be held until its own time-out.
    ASSERT_TRUE(server.WaitForRequests(2, 5s));
    server.ReleaseHeld();
    client.join();
    // `released` is written by the client thread and may be read only after the join. Releasing
    // closes the connection without sending a reply.
    EXPECT_EQ(released.code, CURLE_GOT_NOTHING);

    std::thread stopped([&] { released = Fetch(server.BaseUrl() + "/hold", "GET", "", 30000); });
    ASSERT_TRUE(server.WaitForRequests(3, 5s));
    auto start = std::chrono::steady_clock::now();
    // Stop must end a held connection by itself. The client would wait 30 seconds, so finishing
    // within 15 shows that the server ended it.
    server.Stop();
    stopped.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // not the client's time-out
    EXPECT_EQ(released.code, CURLE_GOT_NOTHING);
}

TEST(HttpsTestServer, OversizedRequestsAreRefusedUnrecorded) {
    HttpsTestServer server;
    ASSERT_TRUE(server.StartHttp());
    // The limits are inclusive: a body of 64 bytes passes and one of 65 gets 413. The path of 2001
    // characters alone exceeds the 1024 bytes for the head and gets 431.
    server.SetLimits({.max_head = 1024, .max_body = 64});
    server.Route("*", "/*", HttpReply::Text(200, "ok"));
    EXPECT_EQ(Fetch(server.BaseUrl() + "/p", "POST", std::string(65, 'b')).status, 413);
    EXPECT_EQ(Fetch(server.BaseUrl() + "/" + std::string(2000, 'p')).status, 431);
    EXPECT_EQ(Fetch(server.BaseUrl() + "/p", "POST", std::string(64, 'b')).status, 200);
    // Of the three requests only the accepted one is counted.
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(HttpsTestServer, UntrustedCertificateIsRefusedByTheClient) {
    HttpsTestServer server;
    ASSERT_TRUE(server.StartHttps(Testkit::TestPki::SelfSigned("localhost")));
    server.Route("GET", "/", HttpReply::Text(200, "ok"));
    CURLcode code = Fetch(server.BaseUrl() + "/").code;
    // Depending on the libcurl release, the two names are separate codes or the same one, so
    // either is accepted.
    EXPECT_TRUE(code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT)
        << curl_easy_strerror(code);
    // The handshake failed, so no HTTP request was ever sent.
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
