// What the remote manager tells and asks its owner about a token that
// connected with queued management changes or a policy request, and when it
// asks at all.
#pragma once

#include <string>

#include "token/token_id.h"
#include "vault/management/management_policy.h"

namespace Varnock {

// Items of the approval choice.
inline constexpr int kApproveEverything = 0;
inline constexpr int kApprovePolicies = 1;
inline constexpr int kApproveNothing = 2;

// Queued management changes travel as a request of the modify type; anything
// else is a policy.
bool IsQueuedChange(const ManagementPolicy& request);
// Whether the owner is asked before the request is applied.
bool AsksBeforeApplying(int approvalItem, const ManagementPolicy& request);

// "GrandMaster", "Master" or the token term, by the identifier's kind.
std::wstring RemoteTokenWord(const TokenId& id);
// The question, captioned "Pending Management Operation".
std::wstring PendingOperationQuestion(const ManagementPolicy& request);
// The status while the worker applies the request.
std::wstring ApplyingStatus(const ManagementPolicy& request);
// The status while no request is pending.
std::wstring WaitingForTokensStatus();
// Why an approved request did not reach the token, captioned "Management
// Operation Failed".
std::wstring ApplyFailedText(const TokenId& requester);

}  // namespace Varnock
