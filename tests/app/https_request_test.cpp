// Sign-in requests against the loopback HTTPS test server.
#include "app/https_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/curl_transfer.h"
#include "app/worker_threads.h"
#include "request_fixture.h"

namespace {

using namespace std::chrono_literals;
using Testkit::HttpReply;

// Stands in for the window that owns the requests.
struct Owner {
    // Guards `replies`, which the completion callback fills while the test thread waits.
    std::mutex mutex;
    std::condition_variable done;
    std::vector<ReplyMap> replies;

    // `count` is the total number of replies since the owner was made, not the number of new ones,
    // so a caller waiting for one more passes the old size plus one. Returns at once if the count
    // is already reached, and false on a time-out.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, timeout, [&] { return replies.size() >= count; });
    }
};

void OnComplete(void*, void* context, uint32_t status, void*, uint32_t) {
    ReplyMap reply;
    auto* owner = static_cast<Owner*>(ReadHttpsResponse(reply, context, status));
    // Without an owner there is nobody to tell, and nothing has been read into the map.
    if (owner == nullptr) return;
    // Read once: the context answers nothing more.
    ReplyMap again;
    EXPECT_EQ(ReadHttpsResponse(again, context, status), nullptr);
    std::lock_guard<std::mutex> lock(owner->mutex);
    owner->replies.push_back(reply);
    // Notified while the lock is held: a waiter cannot go on, and perhaps destroy a local Owner,
    // before this call is through.
    owner->done.notify_all();
}

class HttpsRequestTest : public DirectConnectionTest {
protected:
    void SetUp() override {
        DirectConnectionTest::SetUp();
        ASSERT_TRUE(server_.StartHttps());
    }
    void TearDown() override {
        // Cancelling comes first: owner_ is the context of the requests, and after this no
        // callback may reach it. Only then is the server stopped and the count of pending requests
        // checked.
        CancelHttpsRequests(&owner_);
        server_.Stop();
        EXPECT_EQ(PendingHttpsRequests(), 0u);
        DirectConnectionTest::TearDown();
    }
    // Runs one request to its end; the reply the owner got.
    ReplyMap Run(const std::string& method, const std::string& object, const std::string& body = "") {
        // Taken before the start, since the reply may arrive at any moment after it. The new reply
        // then has index `before`, which holds as long as the owner has no other request under
        // way.
        size_t before = owner_.replies.size();
        EXPECT_EQ(StartHttpsRequest(server_.HostPort(), object, OnComplete, &owner_, method, body), 1);
        EXPECT_TRUE(owner_.WaitFor(before + 1));
        // After a time-out there is no element at `before`. The empty map returned then could
        // match an expected one, but the failed wait above has already marked the test as failed.
        return owner_.replies.size() > before ? owner_.replies[before] : ReplyMap{};
    }

    Testkit::HttpsTestServer server_;
    Owner owner_;
};

TEST_F(HttpsRequestTest, PostCarriesFormBodyAndHeaders) {
    server_.Route("POST", "/Lib_PHP/login.php", HttpReply::Json(200, R"({"URL":"https:\/\/h\/home"})"));
    EXPECT_EQ(Run("POST", "/Lib_PHP/login.php", "app=1&TolvaneID=a%26b"),
              (ReplyMap{{"URL", "https://h/home"}}));
    Testkit::HttpRequest request = server_.Requests().at(0);
    EXPECT_EQ(request.method, "POST");
    // The body arrives byte for byte: the %26 is not encoded a second time.
    EXPECT_EQ(request.body, "app=1&TolvaneID=a%26b");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.Header("User-Agent"), "Tolvane App/1.0");
    EXPECT_FALSE(request.HasHeader("Accept"));
    EXPECT_FALSE(request.HasHeader("Expect"));
}

TEST_F(HttpsRequestTest, GetCarriesTheContentTypeAndNoBody) {
    // Routes are matched on the path alone, so this one also answers the target with "?q=1" below.
    server_.Route("GET", "/Lib_PHP/VarnockAutoSignIn.php",
                  HttpReply::Json(200, R"([{"SID":"s","SSLOCATION":"x"}])"));
    // Whatever the method text, anything but "POST" is a GET without the body.
    EXPECT_EQ(Run("post", "/Lib_PHP/VarnockAutoSignIn.php?q=1", "ignored"),
              (ReplyMap{{"SID", "s"}, {"SSLOCATION", "x"}}));
    Testkit::HttpRequest request = server_.Requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/Lib_PHP/VarnockAutoSignIn.php?q=1");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(request.HasHeader("Content-Length"));
    EXPECT_EQ(request.body, "");
}

TEST_F(HttpsRequestTest, RepliesWhateverTheStatus) {
    // The ten bytes that arrive hold no object. What this case adds is that a reply broken off
    // halfway still completes, and does so once.
    HttpReply cut = HttpReply::Text(200, std::string(3000, 'x'));
    cut.fault = HttpReply::Fault::kCut;
    cut.cut_after = 10;
    const struct {
        const char* name;
        HttpReply reply;
        ReplyMap map;
    } cases[] = {
        {"401 with JSON gives its map",
         HttpReply::Json(401, R"({"Message":"Wrong password"})"),
         {{"Message", "Wrong password"}}},
        {"500 with HTML gives an empty map", HttpReply::Text(500, "<html>error</html>", "text/html"), {}},
        {"dropped connection",
         [] {
             HttpReply r;
             r.fault = HttpReply::Fault::kDrop;
             return r;
         }(),
         {}},
        {"cut connection", cut, {}},
    };
    for (const auto& c : cases) {
        // The same path each time: a new route for a method and path replaces the one before.
        server_.Route("GET", "/r", c.reply);
        EXPECT_EQ(Run("GET", "/r"), c.map) << c.name;
    }
    // Exactly one completion for each request, cut and dropped ones included.
    std::this_thread::sleep_for(100ms);
    // The pause gives a late second completion time to arrive; four cases must have left exactly
    // four replies.
    EXPECT_EQ(owner_.replies.size(), std::size(cases));
}

TEST_F(HttpsRequestTest, ReplyLongerThanTheLimitIsCutAt2048Bytes) {
    // The first 2048 bytes end inside the value: it runs to the closing brace
    // that a cut reply does not have, so the parse sees exactly 2048 bytes.
    std::string body = "{\"a\":\"" + std::string(3000, 'y') + "\"}";
    // The body is 6 + 3000 + 2 = 3008 bytes long, so its closing quote and brace both lie beyond
    // the limit and the parse fails.
    server_.Route("GET", "/long", HttpReply::Json(200, body));
    // 6 bytes of opening, 2041 of value and the brace make 2048, so the brace is the last byte
    // kept. The value needs no closing quote, because the parser lets an unclosed one end at the
    // brace. One byte less and the map would be empty.
    HttpReply exact = HttpReply::Json(200, "{\"a\":\"" + std::string(2048 - 7, 'y') + "}");
    // 952 blanks bring the body to 3000 bytes, so this reply is cut as well.
    exact.body += std::string(3000 - exact.body.size(), ' ');
    server_.Route("GET", "/exact", exact);
    EXPECT_EQ(Run("GET", "/long"), ReplyMap{});
    ReplyMap map = Run("GET", "/exact");
    ASSERT_EQ(map.count("a"), 1u);
    EXPECT_EQ(map["a"].size(), 2048u - 7);
}

TEST_F(HttpsRequestTest, UnstartableRequestsReturnZeroAndLeaveNothing) {
    const struct {
        const char* name;
        std::string server;
        std::string object;
    } cases[] = {
        {"host with a blank", "bad host", "/p"},
        {"host with a path", "h/x", "/p"},
        {"port out of range", "localhost:70000", "/p"},
        {"object without slash", "localhost", "p"},
        {"line break in the object", "localhost", "/p\r\nX: y"},
        {"object not UTF-8", "localhost", "/p\xFF"},
    };
    for (const auto& c : cases) {
        // The refusal is told by the return value alone. The owner gets no callback for it, which
        // is why `replies` must still be empty at the end.
        EXPECT_EQ(StartHttpsRequest(c.server, c.object, OnComplete, &owner_, "GET", ""), 0) << c.name;
        EXPECT_EQ(PendingHttpsRequests(), 0u) << c.name;
    }
    // The server and object are good here; the missing callback alone makes the request
    // unstartable.
    EXPECT_EQ(StartHttpsRequest(server_.HostPort(), "/p", nullptr, &owner_, "GET", ""), 0);
    EXPECT_TRUE(owner_.replies.empty());
}

TEST_F(HttpsRequestTest, UntrustedCertificateOrRedirectToHttpGivesAnEmptyMap) {
    const Testkit::CertifiedKey refused[] = {
        Testkit::TestPki::SelfSigned("localhost"),            // nobody vouches for it
        Testkit::TestPki::Get().Issue("signin.example.com"),  // trusted, for another name
    };
    for (const Testkit::CertifiedKey& identity : refused) {
        Testkit::HttpsTestServer untrusted;
        ASSERT_TRUE(untrusted.StartHttps(identity));
        untrusted.Route("GET", "/", HttpReply::Json(200, R"({"a":"1"})"));
        size_t before = owner_.replies.size();
        ASSERT_EQ(StartHttpsRequest(untrusted.HostPort(), "/", OnComplete, &owner_, "GET", ""), 1);
        ASSERT_TRUE(owner_.WaitFor(before + 1));
        // The server has a good JSON reply ready, so an empty map means that the connection was
        // refused.
        EXPECT_EQ(owner_.replies[before], ReplyMap{});
        // No request was recorded: the client gave up during the TLS handshake, before it sent a
        // path or body.
        EXPECT_EQ(untrusted.RequestCount(), 0u);
    }

    Testkit::HttpsTestServer plain;
    ASSERT_TRUE(plain.StartHttp());
    plain.Route("GET", "/", HttpReply::Json(200, R"({"a":"1"})"));
    HttpReply redirect = HttpReply::Text(302, "");
    // The target answers with valid JSON. Had the redirect been followed, the map would hold "a"
    // and the plain server would have counted a request.
    redirect.headers.emplace_back("Location", plain.BaseUrl() + "/");
    server_.Route("GET", "/go", redirect);
    HttpReply secure_redirect = HttpReply::Text(302, "");
    // A relative location keeps the https scheme and the host, so this redirect is followed. It
    // shows that the refusal above is about plain HTTP and not about redirects as such.
    secure_redirect.headers.emplace_back("Location", "/final");
    server_.Route("GET", "/secure", secure_redirect);
    server_.Route("GET", "/final", HttpReply::Json(200, R"({"b":"2"})"));
    EXPECT_EQ(Run("GET", "/go"), ReplyMap{});
    EXPECT_EQ(plain.RequestCount(), 0u);
    EXPECT_EQ(Run("GET", "/secure"), (ReplyMap{{"b", "2"}}));
}

TEST_F(HttpsRequestTest, CancellingAnOwnerEndsItsRequestsWithoutCallback) {
    HttpReply hold;
    // The server takes the request and keeps the connection open without answering, so the
    // transfer cannot end by itself during the test.
    hold.fault = HttpReply::Fault::kHold;
    server_.Route("GET", "/held", hold);
    Owner other;
    server_.Route("GET", "/quick", HttpReply::Json(200, R"({"a":"1"})"));
    ASSERT_EQ(StartHttpsRequest(server_.HostPort(), "/held", OnComplete, &owner_, "GET", ""), 1);
    ASSERT_EQ(StartHttpsRequest(server_.HostPort(), "/held", OnComplete, &owner_, "GET", ""), 1);
    // Both requests must have reached the server before the cancel, so that it meets transfers
    // waiting for a reply and not ones still connecting.
    ASSERT_TRUE(server_.WaitForRequests(2, 20s));
    auto start = std::chrono::steady_clock::now();
    CancelHttpsRequests(&owner_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // ended, not timed out
    EXPECT_EQ(PendingHttpsRequests(), 0u);
    // Read without the lock: no request is pending any more, so no callback can be writing.
    EXPECT_TRUE(owner_.replies.empty());

    // Other owners' requests go on.
    ASSERT_EQ(StartHttpsRequest(server_.HostPort(), "/quick", OnComplete, &other, "GET", ""), 1);
    ASSERT_TRUE(other.WaitFor(1));
    // `other` is a local and the context of its request. Cancelling makes sure that nothing refers
    // to it when it goes out of scope.
    CancelHttpsRequests(&other);
    EXPECT_EQ(other.replies[0], (ReplyMap{{"a", "1"}}));
}

TEST_F(HttpsRequestTest, ContextOfAnotherStatusOrNoneGivesNoOwner) {
    ReplyMap map{{"kept", "1"}};
    EXPECT_EQ(ReadHttpsResponse(map, nullptr, kHttpRequestComplete), nullptr);
    int not_a_context = 0;
    // The pointer leads to a plain int, so the status has to be checked before anything is read
    // through the context.
    EXPECT_EQ(ReadHttpsResponse(map, &not_a_context, 101), nullptr);
    EXPECT_EQ(map, (ReplyMap{{"kept", "1"}}));
}

}  // namespace

// A server that holds its reply or trickles it cannot hold a transfer past
// its limits (here shortened from the defaults).
TEST_F(HttpsRequestTest, TransferEndsAtItsTotalTimeAndItsSlowestPace) {
    HttpReply held;
    held.fault = HttpReply::Fault::kHold;
    HttpReply trickle = HttpReply::Text(200, std::string(4096, 'x'));
    // Sixteen bytes arrive and then nothing for 30 seconds, far longer than the two seconds of low
    // speed allowed below.
    trickle.pause_at = 16;
    trickle.pause = 30s;
    server_.Route("GET", "/held", held);
    server_.Route("GET", "/trickle", trickle);
    // Both limits end a transfer with the same curl code, so each row sets the one under test to 2
    // seconds and the other to 60.
    const struct {
        const char* path;
        long total_seconds;
        long low_speed_seconds;
    } cases[] = {
        {"/held", 2, 60},     // the total time ends it
        {"/trickle", 60, 2},  // the pace ends it
    };
    for (const auto& c : cases) {
        App::TransferRequest request;
        ASSERT_TRUE(MakeHttpsTarget(server_.HostPort(), c.path, request.target));
        request.total_seconds = c.total_seconds;
        request.low_speed_seconds = c.low_speed_seconds;
        App::TransferEvents events;
        App::CancelFlag cancel;
        // RunTransfer works on the calling thread and returns curl's own code, which a request
        // started with StartHttpsRequest does not pass on to its callback.
        EXPECT_EQ(App::RunTransfer(request, events, cancel), CURLE_OPERATION_TIMEDOUT) << c.path;
    }
    // Ends the held and the paused connection now. TearDown calls Stop once more, so a second call
    // has to be harmless.
    server_.Stop();
}
