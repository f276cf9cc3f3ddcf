// The PIN prompt: waits for the right token, lets the worker serve queued
// management and obtain remote approval, and takes the PIN and the security
// answer. Ends with 5100 (rights obtained), 5101 (cancelled), 1000
// (Personalize Now) or 1001 (Soft-Token Sign-In).
#pragma once

#include <wx/timer.h>

#include <array>
#include <cstdint>
#include <memory>

#include "account/token_client.h"
#include "client/prompt/prompt_worker.h"
#include "dialogs/layouts/portal_pin_prompt.h"

namespace Varnock {

class wxUsbPortalPrompt : public PortalPinPrompt {
public:
    static constexpr int kPersonalizeNow = 1000;
    static constexpr int kSoftTokenSignIn = 1001;

    wxUsbPortalPrompt(wxWindow* parent, const VaultLink& link, TokenClient* client, uint8_t rights,
                      int kindFilter, bool anyToken);
    ~wxUsbPortalPrompt() override;

    // An unpersonalized token leads to Personalize Now; the personalization
    // flow clears it before showing the prompt.
    bool offerPersonalization = true;

    void OnInputText(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;
    void OnPersonalizeNow(wxCommandEvent& event) override;
    void OnSoftTokenSignIn(wxCommandEvent& event) override;

    // For tests: the worker's state and the flags it shares.
    const PortalPromptWorker& Worker() const { return worker_; }
    bool ReadyForInput() const { return readyForInput_; }

private:
    class Ticker : public wxTimer {
    public:
        explicit Ticker(wxUsbPortalPrompt& prompt) : prompt_(prompt) {}
        void Notify() override { prompt_.OnTick(); }

    private:
        wxUsbPortalPrompt& prompt_;
    };

    void OnTick();
    void RefreshPrompt();
    void UpdateControlStates(bool present, bool personalized, uint8_t rights);
    void UpdateOkButton();
    void SetStatus(const wxString& caption, const wxString& text);
    void RewrapStatus();
    bool WorkerBusy() const { return worker_.state != PortalPromptWorker::kIdle && worker_.Running(); }
    // Waits in 10 ms steps until the worker is idle, with network waits ended.
    void WaitForIdleWorker();

    TokenClient* tokenClient_;
    PortalPromptWorker worker_;
    CancelPoll* savedCancelPoll_ = nullptr;
    Ticker ticker_{*this};
    int32_t readerChangeCounter_ = 0;
    bool readyForInput_ = false;
    bool noQuestionsFallback_ = false;
    std::array<uint8_t, 3> questionNumbers_{};
    int64_t lastInputTime_ = 0;
    wxString statusPlain_;
};

// The token client's verification rights for a flow: 0 when held (at once,
// or after the prompt), 16 otherwise.
inline constexpr int kTokenStaysLocked = 16;

}  // namespace Varnock
