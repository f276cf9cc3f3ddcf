/*
 * Drives one libcurl easy handle through a multi handle, so that the calling thread can be woken
 * by a cancel and can report idle seconds while it waits. RunTransfer sets the options, then
 * alternates between letting libcurl work and polling. During the work, libcurl calls back into
 * OnHeader and OnData on the same thread, and OnData stamps the arrival time from which the loop
 * measures silence. The request, the events and both header lists must stay alive until the easy
 * handle is cleaned up, since libcurl keeps pointers to them.
 */
#include "app/curl_transfer.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "vault/net/proxy_discovery.h"
#include "vault/net/tls_trust.h"

namespace App {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 10;

// Shared by OnData, which writes last_data, and the wait loop, which reads it; both run on the
// transfer's thread, so no lock is needed.
struct Delivery {
    const TransferEvents* events = nullptr;
    Clock::time_point last_data;
};

// The user pointer is the TransferEvents itself, not a Delivery. Returning less than the full size
// would make libcurl abort the transfer.
size_t OnHeader(char* line, size_t size, size_t count, void* user) {
    static_cast<const TransferEvents*>(user)->header(line, size * count);
    return size * count;
}

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* delivery = static_cast<Delivery*>(user);
    delivery->last_data = Clock::now();
    size_t total = size * count;
    // Returning 0 for a block that has bytes makes libcurl end with CURLE_WRITE_ERROR. Without a
    // data handler the body is discarded and counts as accepted.
    if (delivery->events->data && !delivery->events->data(data, total)) return 0;
    return total;
}

// Called by libcurl once the TLS context exists and before the handshake; a failure to set up the
// roots ends the transfer instead of going on with other trust.
CURLcode OnSslContext(CURL*, void* ssl_context, void*) {
    return Varnock::ConfigureTrust(static_cast<SSL_CTX*>(ssl_context)) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// Transfers may start on several threads at once, so the global set-up is guarded to run a single
// time.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Proxy from the system's settings for this server; "" means direct, so
// that libcurl's own reading of the proxy variables never decides.
void SetProxy(CURL* curl, const HttpsTarget& target, curl_slist*& proxy_headers) {
    Varnock::ProxyInfo proxy = Varnock::FindProxyForHost(target.host, target.port);
    if (proxy.host.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    std::string url = "http://" + proxy.host + ":" + std::to_string(proxy.port);
    curl_easy_setopt(curl, CURLOPT_PROXY, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (!proxy.authorization.empty()) {
        // The list is handed back by reference because libcurl does not copy it; RunTransfer frees
        // it after the handle.
        proxy_headers =
            curl_slist_append(proxy_headers, ("Proxy-Authorization: " + proxy.authorization).c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYHEADER, proxy_headers);
        // Separate lists keep the proxy's credentials in the CONNECT request and out of the
        // requests sent to the server through the tunnel.
        curl_easy_setopt(curl, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    }
}

}  // namespace

CURLcode RunTransfer(const TransferRequest& request, const TransferEvents& events, CancelFlag& cancel) {
    InitCurlOnce();
    if (cancel.IsSet()) return CURLE_ABORTED_BY_CALLBACK;
    CURL* curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (curl == nullptr || multi == nullptr) {
        curl_easy_cleanup(curl);
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    Delivery delivery{&events, Clock::now()};
    curl_slist* headers = nullptr;
    curl_slist* proxy_headers = nullptr;
    for (const std::string& header : request.headers) headers = curl_slist_append(headers, header.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, request.target.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Keeps libcurl from using signals for timeouts, which would be unsafe with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The connect limit never exceeds the whole budget: a total of 60 gives 30 seconds to connect,
    // a total of 10 gives 10.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::min(kConnectTimeoutSeconds, request.total_seconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.total_seconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, request.low_speed_bytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.low_speed_seconds);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(request.block_size));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &delivery);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    if (events.header) {
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &events);
    }
    if (request.post) {
        // The explicit size lets the body hold zero bytes. POSTFIELDS keeps only the pointer, so
        // request.body must not change during the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    SetProxy(curl, request.target, proxy_headers);

    curl_multi_add_handle(multi, curl);
    // curl_multi_wakeup may be called from another thread. A cancel that comes before the poll is
    // not lost, because the wake-up stays pending for the next poll.
    cancel.SetWaker([multi] { curl_multi_wakeup(multi); });
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    Clock::time_point last_tick = delivery.last_data;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // Checked before the cancel flag, so a transfer that has already ended reports its own
        // result even when a cancel arrives in the same turn.
        if (running == 0) {
            int left = 0;
            CURLMsg* message = curl_multi_info_read(multi, &left);
            result =
                message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
            break;
        }
        // Leaves with the initial CURLE_ABORTED_BY_CALLBACK.
        if (cancel.IsSet()) break;
        // Wake at the latest when the current second without data is over.
        if (last_tick < delivery.last_data) last_tick = delivery.last_data;
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_tick);
        // With 300 ms of the current second gone this waits at most 700 ms. The lower bound of 1
        // keeps an overdue second from giving a zero or negative timeout.
        curl_multi_poll(multi, nullptr, 0,
                        static_cast<int>(std::clamp<long long>(1000 - waited.count(), 1, 1000)), nullptr);
        Clock::time_point now = Clock::now();
        if (last_tick < delivery.last_data) last_tick = delivery.last_data;
        if (now - last_tick >= std::chrono::seconds(1)) {
            // Restarting the second here gives one idle call per second of silence: about 3.2
            // seconds without data give three calls.
            last_tick = now;
            if (events.idle) events.idle();
        }
    }
    // The waker holds the multi handle, so it is withdrawn before that handle is destroyed. The
    // easy handle then leaves the multi handle before either is cleaned up, and the lists it
    // points to go last.
    cancel.SetWaker(nullptr);
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    curl_slist_free_all(proxy_headers);
    return result;
}

}  // namespace App
