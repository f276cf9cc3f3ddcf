// Status codes of the vault client: the system's Windows-style error values.
// Operations return 0 or one of these; errno values never leave the client.
#pragma once

namespace Varnock {

constexpr int kVaultOk = 0;
constexpr int kErrorFileNotFound = 2;  // not found, no cached credentials
constexpr int kErrorAccessDenied = 5;  // refused
constexpr int kErrorNoMoreFiles = 18;  // nothing pending yet, ask again
constexpr int kErrorGenFailure = 31;   // self-test, cipher or malformed reply
constexpr int kErrorNotSupported = 50;
constexpr int kErrorInvalidParameter = 87;  // bad data, missing element, over 1 MiB
constexpr int kErrorAlreadyExists = 183;
// ERROR_IO_PENDING: the server may or may not have taken a soft token's
// reset or PIN change (its reply was lost); both states are kept, and the
// next login settles which one holds.
constexpr int kErrorOutcomeUnknown = 997;
constexpr int kErrorNoMoreItems = 259;
constexpr int kErrorBadConfiguration = 1610;  // a deployment setting is missing or malformed
constexpr int kErrorTimeout = 1460;       // time-out or connection failure
constexpr int kErrorNotConnected = 2250;  // not connected, peer closed, send failed
constexpr int kErrorInvalidOperation = 4317;
// SCARD_W_CANCELLED_BY_USER: the user cancelled, or the failure was already
// shown through the message sink; callers then show nothing more.
constexpr int kCancelledByUser = static_cast<int>(0x8010006EU);

// A request that got no readable answer: it went out, so the server may have
// done what it asked.
constexpr bool IsAnswerLost(int rc) {
    return rc == kErrorTimeout || rc == kErrorNotConnected || rc == kErrorGenFailure;
}

}  // namespace Varnock
