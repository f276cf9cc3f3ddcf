/*
 * Sends one form to the account web service through libcurl and turns the answer back into the
 * form map. PostAccountForm gathers address, request key, proxy and body, sets up an easy handle
 * and lets Perform drive it, while ReadBody and WriteReply move the bytes through a Transfer on
 * its stack. It then parses the reply or maps curl's result to a failure code, in some cases after
 * one more attempt without the proxy. The time-outs, guarded by a mutex, are shared by all
 * exchanges.
 */
#include "account/service/form_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "account/service/form_settings.h"
#include "platform/settings.h"
#include "vault/net/proxy_discovery.h"
#include "vault/net/tls_trust.h"

namespace {

const char kUserAgent[] = "Varnock Client/1.0";

std::mutex g_timeoutsMutex;
AccountFormTimeouts g_timeouts;

AccountFormTimeouts CurrentTimeouts() {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    return g_timeouts;
}

// curl's global set-up has to be finished before the first easy handle is made; call_once makes
// concurrent first callers wait for it.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A setting that cannot be read fails silently, a malformed one with a line on stderr;
// PostAccountForm answers kFormErrorNotConfigured to both.
bool ReadServiceAddress(ServiceAddress& address) {
    std::string text;
    if (Platform::DeploymentSettings::Get().GetString("account", "service_host", text) !=
        Platform::kSettingOk)
        return false;
    if (!ParseServiceAddress(text, address)) {
        std::fprintf(stderr,
                     "tolvane: deployment setting [account] service_host is not scheme://host[:port]\n");
        return false;
    }
    return true;
}

// One exchange's state, shared with curl's callbacks.
struct Transfer {
    // Borrowed: the body must outlive the transfer.
    const Platform::SecureString* body = nullptr;
    size_t body_sent = 0;
    bool request_started = false;  // curl began sending the body: the connection stood
    Platform::SecureString reply;
    // Tells WriteReply's own stop from any other write error.
    bool reply_cut = false;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->request_started = true;
    // Limited by curl's buffer and by what is left. Once all is sent this is 0, which tells curl
    // that the body has ended.
    const size_t n = std::min(size * count, t->body->size() - t->body_sent);
    std::memcpy(buffer, t->body->data() + t->body_sent, n);
    t->body_sent += n;
    return n;
}

size_t WriteReply(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The chunk goes in before the limit is tested, so the reply may pass it by part of a chunk:
    // 1040000 bytes held and 16384 more make 1056384, all kept, and the transfer ends.
    t->reply.append(data, n);
    if (t->reply.size() >= kMaxFormReply) {
        t->reply_cut = true;
        return 0;  // curl ends the transfer with a write error, which counts as success
    }
    return n;
}

// curl calls this with the new TLS context before the handshake. A failure aborts the exchange,
// and FormErrorFromCurl turns its code into kFormErrorSecureFailure.
CURLcode ConfigureContext(CURL*, void* ssl_context, void*) {
    return Varnock::ConfigureTrust(static_cast<SSL_CTX*>(ssl_context)) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// How often a running exchange asks its cancel poll.
constexpr int kCancelCheckMs = 50;

// Runs the transfer to its end, or until `cancel` says stop (`cancelled`
// set). curl's own time-outs hold as with a blocking perform.
CURLcode Perform(CURL* curl, const Varnock::CancelPoll* cancel, bool& cancelled) {
    cancelled = false;
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_FAILED_INIT;
    // Stands until curl reports the transfer done, so leaving the loop on a failing multi call
    // counts as a failure.
    CURLcode result = CURLE_FAILED_INIT;
    int running = 1;
    while (running > 0) {
        // Asked before the first step as well, so a poll that already says stop lets nothing go
        // out. An idle exchange comes back here about every 50 ms, a busy one sooner.
        if (!Varnock::KeepWaiting(cancel)) {
            cancelled = true;
            break;
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (running > 0 && curl_multi_poll(multi.get(), nullptr, 0, kCancelCheckMs, nullptr) != CURLM_OK) break;
    }
    int left = 0;
    // The result has to be read before the handle is removed, since removal drops its pending
    // message.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
    curl_multi_remove_handle(multi.get(), curl);
    return cancelled ? CURLE_ABORTED_BY_CALLBACK : result;
}
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Acts on attempts set up after it, as each copies the time-outs once. The returned values let a
// caller restore them.
AccountFormTimeouts SetAccountFormTimeouts(const AccountFormTimeouts& timeouts) {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    AccountFormTimeouts previous = g_timeouts;
    g_timeouts = timeouts;
    return previous;
}

// Codes not listed, a failed set-up among them, become kFormErrorInternal. The write error of a
// cut reply does not get here, as PostAccountForm takes it for success.
uint32_t FormErrorFromCurl(int curl_code) {
    switch (static_cast<CURLcode>(curl_code)) {
        case CURLE_OK:
            return 0;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return kFormErrorInvalidUrl;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return kFormErrorNameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return kFormErrorCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return kFormErrorTimeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return kFormErrorSecureFailure;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_PROXY:
            return kFormErrorConnectionError;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return kFormErrorInvalidServerResponse;
        default:
            return kFormErrorInternal;
    }
}

uint32_t PostAccountForm(FormMap& form, bool use_proxy, const std::string& script,
                         const Varnock::CancelPoll* cancel) {
    ServiceAddress address;
    const std::string marker = GetFormHashMarker();
    if (!ReadServiceAddress(address) || marker.empty()) {
        if (marker.empty())
            std::fprintf(stderr,
                         "tolvane: the account service's request key ([account] hash_marker) is missing\n");
        form.clear();
        return kFormErrorNotConfigured;
    }
    form["hashmarker"] = marker;

    Varnock::ProxyInfo proxy;
    if (use_proxy) proxy = Varnock::FindProxyForHost(address.host, address.port);

    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        form.clear();
        return kFormErrorInternal;
    }
    const std::string url = address.scheme + "://" + address.host + ":" + std::to_string(address.port) +
                            GetFormPathPrefix() + script;
    // curl's own proxy variables never decide: the proxy is the one found
    // above, or none ("" turns them off).
    const std::string proxy_url =
        proxy.host.empty() ? "" : "http://" + proxy.host + ":" + std::to_string(proxy.port);
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // "Expect:" without a value stops curl from waiting for a "100 Continue" before a larger body;
    // "Accept:" drops curl's default header of that name.
    for (const char* line : {"Content-Type: application/x-www-form-urlencoded", "Expect:", "Accept:"}) {
        curl_slist* grown = curl_slist_append(headers.get(), line);
        if (grown == nullptr) {
            form.clear();
            return kFormErrorInternal;
        }
        // Append normally returns the head it was given, so reset() alone would free the list just
        // extended; release() lets go of it first. On a null return the old list is still owned
        // and gets freed.
        headers.release();
        headers.reset(grown);
    }

    const Platform::SecureString body = BuildFormBody(form);
    Transfer transfer;
    transfer.body = &body;
    transfer.reply.reserve(16384);
    const AccountFormTimeouts timeouts = CurrentTimeouts();

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, address.scheme.c_str());
    curl_easy_setopt(c, CURLOPT_PROXY, proxy_url.c_str());
    // An empty list keeps a no_proxy variable from bypassing the proxy found above.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    // With redirects off the form goes to the configured host alone; the body of a redirect answer
    // is read as the reply.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // Gives curl the length up front; without it a body from a read callback would go out chunked.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, ConfigureContext);
    // Keeps curl from using signals for time-outs, which do not suit a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connect_ms);
    // Less than 1 byte per second for stall_seconds (30 by default) ends the exchange as a
    // time-out, long before the total limit of 180 s.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeouts.stall_seconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeouts.total_ms);

    bool cancelled = false;
    const CURLcode rc = Perform(c, cancel, cancelled);
    if (cancelled) {
        form.clear();
        return kFormErrorCancelled;
    }
    const bool received = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && transfer.reply_cut);
    if (!received) {
        // Repeats only while curl has not asked for the body, so the service cannot have acted on
        // the form and does not get it twice. The second call has no proxy and thus cannot come
        // back here: two attempts at most. `form` still has its fields, because the body was a
        // separate copy.
        if (!proxy.host.empty() && !transfer.request_started) {
            curl.reset();
            return PostAccountForm(form, false, script, cancel);
        }
        form.clear();
        return FormErrorFromCurl(rc);
    }
    ParseFormReply(transfer.reply, form);
    return 0;
}
