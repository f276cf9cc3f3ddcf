// What the secure sign-in's engine asks of its window: the view it drives.
// The window implements it; tests drive the engine with a view of their own
// and no display.
#pragma once

#include <cstdint>
#include <string>

#include "account/service/account_form.h"
#include "platform/secure_memory.h"
#include "vault/soft_token/soft_token_store.h"

// What a page shows besides its fixed texts.
struct WebAuthPageLayout {
    int page = 0;                // 0 busy, 1 software needed, 2 no token, 3 soft token, 4 USB token
    std::wstring headline;       // pages 3 and 4
    std::wstring forgotPinLink;  // pages 3 and 4: the markup of link 209; empty: hidden
    bool softTokenLink = false;  // page 2: link 211; page 4: the footer link 3154
    bool usbRow = false;         // page 2: the USB token's picture and link 210
};

// How a follow-up wizard ended: 1 done, 2 cancelled, 3 back (soft-token
// wizard only), -1 not created; and the PIN it set.
struct WizardEnd {
    int code = -1;
    Platform::SecureString pin;
};

// How the soft-token chooser ended, its chosen entry and a new token's PIN.
struct ChooserEnd {
    int code = -1;
    Varnock::SoftTokenListEntry current;
    Platform::SecureString newPin;
};

// What the engine asks of its window.
class WebAuthView {
public:
    virtual ~WebAuthView() = default;

    virtual void LayOutPage(const WebAuthPageLayout& layout) = 0;
    virtual void StepProgress() = 0;
    virtual void StartTimer() = 0;  // 100 ms
    virtual void StopTimer() = 0;
    virtual bool TimerRunning() const = 0;
    virtual void EndDialog(int code) = 0;
    virtual void HideDialog() = 0;
    virtual void ShowDialog() = 0;
    // The PIN edit's text as UTF-8 (the edit holds at most 63 characters).
    virtual Platform::SecureString ReadPin() = 0;
    virtual void FocusPin() = 0;
    // Cancel while a worker runs: Cancel, OK and "Change User" disabled, the
    // footer link hidden.
    virtual void DisableFooter() = 0;

    // Warning box, caption 3100.
    virtual void Warn(const std::wstring& text) = 0;
    // Question box 3195 (Yes, No); true for Yes.
    virtual bool AskYesNo(const std::wstring& text) = 0;
    virtual void ShowServerMessage(const std::string& text, uint32_t status) = 0;
    virtual void OpenAddress(const std::wstring& address) = 0;

    // The personalization dialog over the sign-in; the new PIN goes into
    // `pin`. 0 done, 2 no token, 0x8010006E cancelled.
    virtual int RunPersonalization(Platform::SecureString& pin, bool expired) = 0;
    // The soft-token wizard: for a new soft token (`existing` null), or for a
    // stored one (its PIN change or reset, starting from a status reply).
    virtual WizardEnd RunAddSoftToken(const Varnock::SoftTokenListEntry* existing, bool resetPin,
                                      const FormMap* status) = 0;
    // The USB token account wizard; its end code.
    virtual int RunAddUsbToken(const Platform::SecureString& pin) = 0;
    virtual ChooserEnd RunChooser(const Varnock::SoftTokenListEntry& current) = 0;
};
