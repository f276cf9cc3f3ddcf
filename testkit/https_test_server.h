// An HTTP/1.1 server on loopback for tests and the local demo, over TLS with
// a certificate of the test authority (or any other) or plain TCP. Replies
// come from routes, per method and path: a scripted reply, or a handler that
// computes one from the request. Every request is recorded. Faults are part of
// a reply: a delay, a pause inside the body, a connection dropped without a
// reply, a reply cut short, or a reply held back until released or stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testkit/command_faults.h"
#include "testkit/loopback_listener.h"
#include "testkit/server_stream.h"
#include "testkit/test_pki.h"

namespace Testkit {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;   // as sent: path and query
    std::string path;     // the target up to "?"
    std::string query;    // after "?", without it
    HttpHeaders headers;  // in the order sent, names as sent
    std::string body;

    // The first header of that name (any letter case); "" when there is none.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct HttpReply {
    enum class Fault {
        kNone,
        kDrop,  // close the connection without a byte of reply
        kCut,   // send the head and `cut_after` bytes of the body, then close
        kHold,  // send nothing until ReleaseHeld or Stop, then close
    };

    int status = 200;
    std::string reason;   // empty: the usual phrase of the status
    HttpHeaders headers;  // repeatable (Set-Cookie); Content-Length is added unless given
    std::string body;
    std::chrono::milliseconds delay{0};  // before anything is sent
    // After `pause_at` bytes of the body, wait `pause` before the rest.
    size_t pause_at = 0;
    std::chrono::milliseconds pause{0};
    Fault fault = Fault::kNone;
    size_t cut_after = 0;

    static HttpReply Text(int status, std::string body, std::string content_type = "text/plain");
    static HttpReply Json(int status, std::string body) {
        return Text(status, std::move(body), "application/json");
    }
};

class HttpsTestServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    struct Limits {
        size_t max_head = 16 * 1024;    // request line and headers
        size_t max_body = 1024 * 1024;  // Content-Length above this: 413
    };

    HttpsTestServer() = default;
    ~HttpsTestServer() { Stop(); }
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // HTTPS with a certificate for "localhost" from the test authority.
    bool StartHttps();
    // HTTPS with a given certificate (an untrusted one, another name ...).
    bool StartHttps(const CertifiedKey& identity);
    bool StartHttp();
    // Ends every connection (held and delayed replies too) and joins them.
    void Stop();

    int Port() const { return listener_.Port(); }
    // "localhost:<port>", the form of the deployment's host settings.
    std::string HostPort() const;
    // "https://localhost:<port>" or "http://...".
    std::string BaseUrl() const;

    // Routes: `method` "*" matches any method; `path` matches the request's
    // path exactly, or as a prefix when it ends in "*". A later route for the
    // same method and path replaces the earlier one; an exact path wins over
    // a prefix, a longer prefix over a shorter. Unrouted requests get 404.
    void Route(const std::string& method, const std::string& path, HttpReply reply);
    void Handle(const std::string& method, const std::string& path, Handler handler);
    void ClearRoutes();
    // The next `count` requests of `path` (exact) get `reply` instead of
    // their route's; DropNext closes the connection without a reply.
    void RefuseNext(const std::string& path, HttpReply reply, int count = 1);
    void DropNext(const std::string& path, int count = 1);

    void SetLimits(Limits limits);

    // Requests in the order they were read (before their reply was sent).
    std::vector<HttpRequest> Requests() const;
    size_t RequestCount() const;
    void ClearRequests();
    // True when at least `count` requests have arrived within `timeout`.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

    // Lets the replies held so far end (their connections are closed).
    void ReleaseHeld();

private:
    struct RouteEntry {
        std::string method;
        std::string path;
        Handler handler;
    };

    bool Start(bool tls, const CertifiedKey* identity);
    void Serve(int fd);
    // False when the connection is to end.
    bool ServeOne(ServerStream& stream);
    HttpReply Dispatch(const HttpRequest& request) const;
    // `generation`: the release count when the request arrived.
    bool SendReply(ServerStream& stream, const HttpRequest& request, const HttpReply& reply,
                   unsigned generation);
    // Sleeps up to `time`; false when the server stops meanwhile.
    bool Wait(std::chrono::milliseconds time);

    bool tls_ = false;
    TlsServer tls_server_;
    LoopbackListener listener_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RouteEntry> routes_;
    mutable CommandFaults<std::string, HttpReply> faults_;
    std::vector<HttpRequest> requests_;
    Limits limits_;
    bool stopping_ = false;
    unsigned release_generation_ = 0;
};

}  // namespace Testkit
