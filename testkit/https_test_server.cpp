/*
 * Runs Serve for each accepted connection, which wraps the socket in a TLS or plain stream and
 * calls ServeOne until the connection has to end. ServeOne reads and checks one request, records
 * it, gets a reply from Dispatch and writes it with SendReply. Routes, recorded requests, limits
 * and the stop flag are shared with the test's threads under mutex_. The condition variable
 * changed_ serves three kinds of waiter (request counts, delays and held replies), so each wait
 * rechecks its own condition.
 */
#include "testkit/https_test_server.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace Testkit {
namespace {

bool SameName(const std::string& a, const std::string& b) {
    // The sizes must match first, as strncasecmp over a.size() characters alone would accept a
    // mere prefix of b.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

bool WriteText(ServerStream& stream, const std::string& text) {
    return stream.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Reads the request line and headers up to the blank line. 0 ok, 1 the peer
// closed or failed, 2 the head is larger than `limit`.
int ReadHead(ServerStream& stream, size_t limit, std::string& head) {
    head.clear();
    uint8_t c = 0;
    // Reading byte by byte stops exactly after the blank line, so the body's bytes stay in the
    // stream for ServeOne. A head of exactly `limit` bytes still passes, because its end is tested
    // before the limit.
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        if (head.size() >= limit) return 2;
        if (!stream.Read(&c, 1)) return 1;
        head.push_back(static_cast<char>(c));
    }
    return 0;
}

// Splits the head into the request's method, target and headers.
bool ParseHead(const std::string& head, HttpRequest& request, std::string& version) {
    size_t line_end = head.find("\r\n");
    std::string line = head.substr(0, line_end);
    // The first and last spaces split the line: "GET /a?x=1 HTTP/1.1" gives the method GET, the
    // target "/a?x=1" and the version HTTP/1.1. A line with a single space has sp1 equal to sp2
    // and is rejected.
    size_t sp1 = line.find(' ');
    size_t sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    version = line.substr(sp2 + 1);
    if (request.method.empty() || request.target.empty() || version.rfind("HTTP/1.", 0) != 0) return false;
    size_t q = request.target.find('?');
    request.path = request.target.substr(0, q);
    request.query = q == std::string::npos ? "" : request.target.substr(q + 1);
    size_t pos = line_end + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        // An empty line, found where a field would start, ends the headers.
        if (end == pos) break;
        std::string field = head.substr(pos, end - pos);
        size_t colon = field.find(':');
        if (colon == std::string::npos || colon == 0) return false;
        request.headers.emplace_back(field.substr(0, colon), Trim(field.substr(colon + 1)));
        pos = end + 2;
    }
    return true;
}

bool ParseLength(const std::string& text, size_t& out) {
    // Only plain digits pass, so signs and spaces are refused. Fifteen digits at most keep the
    // value far below the 64-bit limit of strtoull, which therefore can't overflow.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 15)
        return false;
    out = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// Finds `token` anywhere in the value, not just as a whole list item. Only the value is lowered,
// so callers must pass the token in lower case.
bool HasToken(const std::string& value, const char* token) {
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find(token) != std::string::npos;
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (SameName(key, name)) return value;
    return "";
}

bool HttpRequest::HasHeader(const std::string& name) const {
    for (const auto& header : headers)
        if (SameName(header.first, name)) return true;
    return false;
}

HttpReply HttpReply::Text(int status, std::string body, std::string content_type) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", std::move(content_type));
    reply.body = std::move(body);
    return reply;
}

bool HttpsTestServer::StartHttps() {
    return Start(true, nullptr);
}

bool HttpsTestServer::StartHttps(const CertifiedKey& identity) {
    return Start(true, &identity);
}

bool HttpsTestServer::StartHttp() {
    return Start(false, nullptr);
}

bool HttpsTestServer::Start(bool tls, const CertifiedKey* identity) {
    tls_ = tls;
    if (tls) {
        // Declared outside the inner block because identity may point to it until Init returns.
        CertifiedKey issued;
        if (identity == nullptr) {
            issued = TestPki::Get().Issue("localhost");
            identity = &issued;
        }
        if (!tls_server_.Init(*identity)) return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared before the listener starts; ServeOne would otherwise end each new connection at
        // once after an earlier Stop.
        stopping_ = false;
    }
    return listener_.Start([this](int fd) { Serve(fd); });
}

void HttpsTestServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is set and the waiters are woken before the listener stops, so that connections
        // sleeping in a delay or a hold can return instead of keeping their threads busy.
        stopping_ = true;
    }
    changed_.notify_all();
    listener_.Stop();
}

std::string HttpsTestServer::HostPort() const {
    return "localhost:" + std::to_string(Port());
}

std::string HttpsTestServer::BaseUrl() const {
    return std::string(tls_ ? "https://" : "http://") + HostPort();
}

void HttpsTestServer::Route(const std::string& method, const std::string& path, HttpReply reply) {
    // A fixed reply becomes a handler that returns a fresh copy for each request.
    Handle(method, path, [reply = std::move(reply)](const HttpRequest&) { return reply; });
}

void HttpsTestServer::Handle(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (RouteEntry& entry : routes_) {
        if (entry.method == method && entry.path == path) {
            entry.handler = std::move(handler);
            return;
        }
    }
    routes_.push_back({method, path, std::move(handler)});
}

void HttpsTestServer::ClearRoutes() {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_.clear();
}

void HttpsTestServer::SetLimits(Limits limits) {
    std::lock_guard<std::mutex> lock(mutex_);
    limits_ = limits;
}

std::vector<HttpRequest> HttpsTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t HttpsTestServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

void HttpsTestServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

bool HttpsTestServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts what is in requests_ now, so requests removed by ClearRequests no longer count.
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void HttpsTestServer::ReleaseHeld() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A counter rather than a flag, so one release ends the holds of requests already recorded
        // while a request that comes later is held anew.
        ++release_generation_;
    }
    changed_.notify_all();
}

bool HttpsTestServer::Wait(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns the predicate's value, so this is true when the time ran out and false on a
    // stop. Wake-ups for new requests or releases don't shorten the sleep.
    return !changed_.wait_for(lock, time, [this] { return stopping_; });
}

void HttpsTestServer::Serve(int fd) {
    std::unique_ptr<ServerStream> stream;
    if (tls_) {
        stream = tls_server_.Accept(fd);
    } else {
        stream = std::make_unique<PlainStream>(fd);
    }
    if (!stream) return;
    while (ServeOne(*stream)) {
    }
}

bool HttpsTestServer::ServeOne(ServerStream& stream) {
    Limits limits;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        // Copied before the blocking read, so on an idle kept-alive connection a SetLimits call
        // takes effect only after the next request.
        limits = limits_;
    }
    std::string head;
    int read = ReadHead(stream, limits.max_head, head);
    if (read == 1) return false;
    if (read == 2) {
        WriteText(
            stream,
            "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    HttpRequest request;
    std::string version;
    if (!ParseHead(head, request, version)) {
        WriteText(stream, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    // Bodies are read by Content-Length alone, so a chunked one would be left in the stream and
    // parsed as the next request. The refusals here close the connection for the same reason: the
    // body may still be unread.
    if (request.HasHeader("Transfer-Encoding")) {
        WriteText(stream, "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    size_t length = 0;
    if (request.HasHeader("Content-Length") && !ParseLength(request.Header("Content-Length"), length)) {
        WriteText(stream, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    // Checked before the body is resized, so an oversized length allocates nothing.
    if (length > limits.max_body) {
        WriteText(stream, "HTTP/1.1 413 Content Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    // A client that sent this Expect header may hold its body back until it sees the interim
    // reply, so that reply has to go out before the body is read.
    if (length > 0 && HasToken(request.Header("Expect"), "100-continue") &&
        !WriteText(stream, "HTTP/1.1 100 Continue\r\n\r\n"))
        return false;
    request.body.resize(length);
    if (length > 0 && !stream.Read(reinterpret_cast<uint8_t*>(request.body.data()), length)) return false;

    unsigned generation = 0;  // a release from now on lets this request's hold end
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The request is recorded and the generation read under one lock. If a test sees the
        // request and calls ReleaseHeld before SendReply starts to wait, the count goes from, say,
        // 0 to 1, differs from the saved 0, and the hold ends at once.
        requests_.push_back(request);
        generation = release_generation_;
    }
    changed_.notify_all();

    HttpReply reply = Dispatch(request);
    // HTTP/1.1 connections persist unless the client says close; other versions close unless it
    // asks for keep-alive.
    bool keep_alive = version == "HTTP/1.1" ? !HasToken(request.Header("Connection"), "close")
                                            : HasToken(request.Header("Connection"), "keep-alive");
    return SendReply(stream, request, reply, generation) && keep_alive &&
           reply.fault == HttpReply::Fault::kNone;
}

void HttpsTestServer::RefuseNext(const std::string& path, HttpReply reply, int count) {
    faults_.Arm(path, std::move(reply), count);
}

void HttpsTestServer::DropNext(const std::string& path, int count) {
    HttpReply drop;
    drop.fault = HttpReply::Fault::kDrop;
    faults_.Arm(path, std::move(drop), count);
}

HttpReply HttpsTestServer::Dispatch(const HttpRequest& request) const {
    // Armed faults come before the routes and are matched by path alone, so a request of whatever
    // method uses one up.
    if (auto fault = faults_.Take(request.path)) return *fault;
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const RouteEntry* best = nullptr;
        size_t best_rank = 0;
        for (const RouteEntry& entry : routes_) {
            if (entry.method != "*" && entry.method != request.method) continue;
            size_t rank = 0;
            if (entry.path == request.path) {
                rank = std::string::npos;  // exact beats every prefix
            } else if (!entry.path.empty() && entry.path.back() == '*' &&
                       request.path.compare(0, entry.path.size() - 1, entry.path, 0, entry.path.size() - 1) ==
                           0) {
                rank = entry.path.size();
            } else {
                continue;
            }
            // Among equals, a route for this very method beats "*".
            if (best == nullptr || rank > best_rank || (rank == best_rank && best->method == "*")) {
                best = &entry;
                best_rank = rank;
            }
        }
        // The handler is copied out and called without the lock, so it can itself call Requests or
        // Handle without deadlock, and a slow one doesn't block other connections.
        if (best != nullptr) handler = best->handler;
    }
    if (!handler) return HttpReply::Text(404, "no route for " + request.method + " " + request.path + "\n");
    return handler(request);
}

bool HttpsTestServer::SendReply(ServerStream& stream, const HttpRequest& request, const HttpReply& reply,
                                unsigned generation) {
    // The delay comes first, so it also applies to replies that are then dropped or held.
    if (reply.delay.count() > 0 && !Wait(reply.delay)) return false;
    if (reply.fault == HttpReply::Fault::kDrop) return false;
    if (reply.fault == HttpReply::Fault::kHold) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || release_generation_ != generation; });
        return false;
    }

    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       (reply.reason.empty() ? ReasonPhrase(reply.status) : reply.reason) + "\r\n";
    bool has_length = false;
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        has_length = has_length || SameName(name, "Content-Length");
    }
    // Uses the full body size even for HEAD, which sends no body, and for a cut reply, where the
    // client can tell that bytes are missing. A length given in the reply's headers is sent as it
    // is, even if it differs from the body.
    if (!has_length) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "\r\n";
    if (!WriteText(stream, head)) return false;

    std::string body = request.method == "HEAD" ? "" : reply.body;
    // The cut is applied before the pause. With a body of 10 bytes, cut_after 6 and pause_at 4, it
    // sends 4 bytes, waits, sends 2 more and closes. A pause_at of 6 or more would send all 6
    // without waiting.
    if (reply.fault == HttpReply::Fault::kCut) body.resize(std::min(body.size(), reply.cut_after));
    size_t first = body.size();
    if (reply.pause.count() > 0) first = std::min(first, reply.pause_at);
    if (!WriteText(stream, body.substr(0, first))) return false;
    if (first < body.size()) {
        if (!Wait(reply.pause)) return false;
        if (!WriteText(stream, body.substr(first))) return false;
    }
    // A cut reply returns false even when its writes succeed, which makes Serve end the
    // connection.
    return reply.fault == HttpReply::Fault::kNone;
}

}  // namespace Testkit
