/*
 * Runs a request on a worker and hands its outcome to a plain function pointer. StartHttpsRequest
 * and the worker's closure share one HttpRequestContext: the transfer's callbacks fill it, then
 * the completion, on that same thread, reads it through ReadHttpsResponse and ReadHttpsCookies.
 * The owner pointer doubles as the key by which CancelHttpsRequests names the workers to end, and
 * g_pending counts a request from just before its start until its completion has returned.
 */
#include "app/https_request.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <memory>
#include <string_view>

#include "app/curl_transfer.h"
#include "token/text.h"

struct HttpRequestContext {
    void* owner = nullptr;
    // No terminator is added, so only the first `received` bytes are the reply.
    std::array<char, kHttpReplyLimit> buffer{};
    size_t received = 0;
    bool read = false;  // ReadHttpsResponse has taken the reply
    HttpsReplyCookies cookies;
};

namespace {

constexpr char kUserAgent[] = "Tolvane App/1.0";
constexpr char kContentType[] = "Content-Type: application/x-www-form-urlencoded";

// Only requests count here; the updater's workers are tagged otherwise.
std::atomic<size_t> g_pending{0};

}  // namespace

int StartHttpsRequest(const std::string& server, const std::string& object, HttpStatusCallback completion,
                      void* owner, const std::string& method, const std::string& body) {
    App::TransferRequest request;
    // Text that is no valid UTF-8 reads as "~", which no check lets through.
    if (completion == nullptr ||
        !MakeHttpsTarget(Varnock::WideToUtf8(Varnock::Utf8ToWide(server)),
                         Varnock::WideToUtf8(Varnock::Utf8ToWide(object)), request.target))
        return 0;
    request.user_agent = kUserAgent;
    request.post = method == "POST";
    if (request.post) request.body = body;
    // The form type also on a GET; no accept types; no 100-continue round.
    request.headers = {kContentType, "Accept:", "Expect:"};

    auto context = std::make_shared<HttpRequestContext>();
    context->owner = owner;
    // Built here because the request, target included, is moved into the worker below.
    context->cookies.origin =
        "https://" + request.target.host + ":" + std::to_string(request.target.port) + "/";
    // Counted before the start: a quick worker could otherwise decrement first and wrap the
    // unsigned count.
    ++g_pending;
    bool started =
        App::StartWorker(owner, [request = std::move(request), context, completion](App::CancelFlag& cancel) {
            App::TransferEvents events;
            bool full = false;
            // With 2000 bytes held and 100 arriving, room is 48: those are copied, full becomes
            // true, and the false returned asks the transfer to stop. A reply of exactly 2048
            // bytes does the same.
            events.data = [&](const char* data, size_t size) {
                size_t room = context->buffer.size() - context->received;
                size_t take = size < room ? size : room;
                std::copy(data, data + take, context->buffer.data() + context->received);
                context->received += take;
                full = context->received == context->buffer.size();
                return !full;
            };
            events.header = [&](const char* line, size_t size) {
                std::string_view text(line, size);
                constexpr std::string_view kName = "set-cookie:";
                if (text.size() <= kName.size()) return;
                for (size_t i = 0; i < kName.size(); ++i) {
                    // The cast matters, since tolower is undefined for a negative char. Only the
                    // incoming byte is lowered, so kName must stay in lower case.
                    if (std::tolower(static_cast<unsigned char>(text[i])) != kName[i]) return;
                }
                text.remove_prefix(kName.size());
                while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
                while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
                if (!text.empty()) context->cookies.set_cookies.emplace_back(text);
            };
            CURLcode result = App::RunTransfer(request, events, cancel);
            // Cookies count only with a reply.
            if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && full))
                context->cookies.set_cookies.clear();
            // A reply cut at the limit is complete; any other failure leaves no reply.
            if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && full)) context->received = 0;
            // A cancelled request skips the completion, so its owner is not called back. The raw
            // context pointer holds because this closure keeps a shared reference while the
            // completion runs.
            if (!cancel.IsSet()) completion(nullptr, context.get(), kHttpRequestComplete, nullptr, 0);
            --g_pending;
        });
    if (!started) {
        --g_pending;
        return 0;
    }
    return 1;
}

void* ReadHttpsResponse(ReplyMap& reply, void* context, uint32_t status) {
    auto* request = static_cast<HttpRequestContext*>(context);
    // A second read gets null and leaves `reply` as it was.
    if (status != kHttpRequestComplete || request == nullptr || request->read) return nullptr;
    request->read = true;
    // After a failure `received` is 0, so the map is emptied while the owner is still returned:
    // the empty map is what tells the caller.
    ParseReplyBody(reply, std::string_view(request->buffer.data(), request->received));
    return request->owner;
}

HttpsReplyCookies ReadHttpsCookies(void* context, uint32_t status) {
    auto* request = static_cast<HttpRequestContext*>(context);
    if (status != kHttpRequestComplete || request == nullptr) return {};
    return request->cookies;
}

void CancelHttpsRequests(const void* owner) {
    App::CancelWorkers(owner);
}

size_t PendingHttpsRequests() {
    return g_pending.load();
}

void AbandonHttpsWork() {
    App::CancelAllWorkers();
}
