/*
 * Decides whether a fetched policy may go on to the requesting token, and words the outcome for
 * its holder. The checks run in a fixed order of expiry, token kind and pass phrase; the first
 * that fails makes the result. Nothing is sent from here: the caller passes on the text and the
 * status byte.
 */
#include "vault/management/policy_checks.h"

#include "token/text.h"
#include "vault/management/remote_messages.h"
#include "vault/status.h"

namespace Varnock {
namespace {

std::string Quoted(const std::string& name) {
    return "The '" + name + "' management policy ";
}

PolicyCheck Refusal(int result, std::string text, uint8_t status) {
    PolicyCheck check;
    check.result = result;
    check.report = true;
    check.text = std::move(text);
    check.status_byte = status;
    return check;
}

}  // namespace

PolicyCheck CheckFetchedPolicy(const ManagementPolicy& p, const TokenId& target,
                               const std::vector<uint8_t>& digest, const TokenId& master_stored_id,
                               uint64_t now) {
    // A limit of 0 means no expiry, and a policy is still usable in the very second of its limit.
    if (p.usable_until != 0 && p.usable_until < now) {
        return Refusal(kErrorFileNotFound, "This management policy has expired and is no longer available.",
                       kRemoteFailed);
    }
    const int type = p.request.type;
    // An ordinary token is expected unless the operation says otherwise: a duplicate needs the
    // kind of its source, a modification the kind of its stated target, and the other operations a
    // Master when a GrandMaster carries them out.
    int expected = kTokenKindOrdinary;
    if (type == kOperationDuplicate) {
        expected = ClassifyTokenId(p.request.sourceId);
    } else if (type == kOperationModify) {
        expected = ClassifyTokenId(p.target);
    } else if (ClassifyTokenId(master_stored_id) == kTokenKindGrandMaster) {
        expected = kTokenKindMaster;
    }
    if (ClassifyTokenId(target) != expected && type != kOperationDistributeGroups) {
        const std::string t = expected == kTokenKindMaster ? "Master" : ApplyTokenTerms("USB token");
        const std::string text =
            type == kOperationModify
                ? Quoted(p.name) + "can only be used for " + t + "s."
                : Quoted(p.name) + "requires a " + t + " that has not yet been personalized.";
        return Refusal(kErrorGenFailure, text, kRemoteFailed);
    }
    if (!p.pass_phrase.empty()) {
        const PassPhraseDigestBytes wanted = PassPhraseDigest(target, p.pass_phrase);
        // The sizes are compared first because the requester may have sent no digest, and
        // std::equal reads as many bytes from it as the wanted digest has.
        if (digest.size() != wanted.size() || !std::equal(wanted.begin(), wanted.end(), digest.begin())) {
            PolicyCheck check =
                Refusal(kErrorAccessDenied,
                        Quoted(p.name) + "requires that you enter a pass phrase in order to continue.",
                        kRemotePassPhraseNeeded);
            // If this report cannot be delivered, the caller returns the delivery error in place
            // of kErrorAccessDenied.
            check.report_decides = true;
            return check;
        }
    }
    return PolicyCheck{};
}

std::string ApplyFailureText(const std::string& name, const TokenId& target, int h) {
    const int kind = ClassifyTokenId(target);
    const std::string t = kind == kTokenKindGrandMaster ? "GrandMaster"
                          : kind == kTokenKindMaster    ? "Master"
                                                        : ApplyTokenTerms("USB token");
    if (h == 4) return Quoted(name) + "requires a " + t + " that has not yet been personalized.";
    if (h == 3) return Quoted(name) + "will only work with " + t + "s that have already been personalized.";
    return "There was an error while applying the '" + name + "' management policy to this " + t +
           ". Please try again later.";
}

std::string AppliedText(const std::string& name) {
    return Quoted(name) + "has been successfully applied to this token.";
}

}  // namespace Varnock
