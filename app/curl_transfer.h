// One HTTPS transfer through libcurl on the calling thread: https only (also
// for redirects), the system's proxy for the server, the program's trusted
// roots, bounded waits, and an end as soon as the worker is cancelled.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/https_target.h"
#include "app/worker_threads.h"

namespace App {

struct TransferRequest {
    HttpsTarget target;
    std::string user_agent;
    bool post = false;
    std::string body;                  // for a post
    std::vector<std::string> headers;  // "Name: value"; "Name:" removes one of libcurl's
    size_t block_size = 2048;          // at most this much per delivery
    // Every transfer ends: after this many seconds in all, or when it moves
    // fewer than low_speed_bytes a second over low_speed_seconds (a server
    // that trickles bytes cannot hold it). The defaults suit the small
    // replies of the sign-in server and the version check.
    long total_seconds = 60;
    long low_speed_bytes = 64;
    long low_speed_seconds = 20;
};

struct TransferEvents {
    // Receives the body whatever the HTTP status; returns false to stop
    // (the transfer then ends with CURLE_WRITE_ERROR).
    std::function<bool(const char* data, size_t size)> data;
    // Called for every full second in which no data arrived.
    std::function<void()> idle;
    // Receives each header line of the replies as sent (with its line end).
    std::function<void(const char* line, size_t size)> header;
};

// Runs the transfer to its end: CURLE_OK, a failure, or
// CURLE_ABORTED_BY_CALLBACK when `cancel` was set.
CURLcode RunTransfer(const TransferRequest& request, const TransferEvents& events, CancelFlag& cancel);

}  // namespace App
