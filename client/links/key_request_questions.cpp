/*
 * Picks a fixed caption and text by operation number and passes both through the term replacement
 * at a single exit, so the literals can keep the generic words.
 */
#include "client/links/key_request_questions.h"

#include "client/links/session_value.h"
#include "token/text.h"

namespace Varnock {

KeyRequestQuestion KeyRequestQuestionFor(int operation) {
    const wchar_t* caption = nullptr;
    const wchar_t* text = nullptr;
    switch (operation) {
        case kKeyGenerate:
            caption = L"Generating PKI Certificate on USB token";
            text = L"A remote server is attempting to generate a new RSA certificate and key pair on your USB "
                   L"security token. Would you like to continue?";
            break;
        case kKeyImport:
            caption = L"Importing PKI Key on USB token";
            text = L"A remote server is attempting to import an existing RSA key pair onto your USB security "
                   L"token. Would you like to continue?";
            break;
        case kKeyRenew:
            caption = L"Renewing PKI Certificate on USB token";
            text = L"A remote server is attempting to update an existing RSA certificate on your USB security "
                   L"token. Would you like to continue?";
            break;
        // Returns before the term replacement, because both pointers are still null here and a
        // wide string must not be built from null. SignInForLink sorts out kNoKeyRequest before a
        // question is asked.
        default:
            return {};
    }
    return {ApplyTokenTermsW(caption), ApplyTokenTermsW(text)};
}

}  // namespace Varnock
