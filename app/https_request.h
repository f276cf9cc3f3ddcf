// Small HTTPS requests to the sign-in server that never block the window: a
// form post or a GET, run on a worker thread of their own; the reply (at most
// 2048 bytes, whatever the HTTP status) is read as one flat JSON object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/flat_json.h"

// The completion's form: handle (always null here), context, status, status
// information and its length (null and 0 here).
using HttpStatusCallback = void (*)(void* handle, void* context, uint32_t status, void* status_information,
                                    uint32_t information_length);

// The one status a completion acts on: the request has ended, with its
// reply or a failure.
constexpr uint32_t kHttpRequestComplete = 100;

constexpr size_t kHttpReplyLimit = 2048;

// One request; its reply is read by ReadHttpsResponse.
struct HttpRequestContext;

// Starts a request to `server` ("host" or "host:port", 443 by default) for
// `object` (path and query, beginning with "/"): a form post when `method` is
// exactly "POST", else a GET (without a body). `completion` is called once,
// on the request's worker thread, with kHttpRequestComplete when the reply or
// a failure is complete. Returns 1 when started, 0 when it could not be
// (then nothing else happens).
int StartHttpsRequest(const std::string& server, const std::string& object, HttpStatusCallback completion,
                      void* owner, const std::string& method, const std::string& body);

// For the completion, with its arguments. Returns the request's owner when
// the reply is complete, `reply` holding the reply's object (empty after a
// failure or a reply that is no flat object); null for any other status or
// context. The context is gone once the completion returns.
void* ReadHttpsResponse(ReplyMap& reply, void* context, uint32_t status);

// The cookies a reply set (its Set-Cookie values) and the address of the
// server that set them, for the browser. For the completion, like
// ReadHttpsResponse; empty for any other status or context.
struct HttpsReplyCookies {
    std::string origin;  // "https://host:port/"
    std::vector<std::string> set_cookies;
};
HttpsReplyCookies ReadHttpsCookies(void* context, uint32_t status);

// Ends the requests of `owner` and waits for their workers: no completion
// for them runs after this returns. An owner calls it before it goes.
void CancelHttpsRequests(const void* owner);

// Requests started and not yet ended.
size_t PendingHttpsRequests();

// The program's exit: every pending request and the updater's transfers are
// abandoned and their workers joined (an executable swap under way ends first).
void AbandonHttpsWork();
