// The PIN change of a personalized token without security questions: the
// current PIN and the new one twice, checked as the user types, while a
// 500 ms poll watches that the token is still there. Ends with 5100 when the
// PIN was changed, 5101 when cancelled or closed.
#pragma once

#include <wx/timer.h>

#include <cstdint>
#include <string>

#include "dialogs/layouts/change_pin.h"
#include "token/handle/token_handle.h"

namespace Varnock {

// True when the wanted token is there: by kind, the first token the filter
// lets through (which is then selected); otherwise the token `token` has
// selected. Else `message` says what to connect.
bool CheckTokenPresent(bool selectByKind, std::wstring& message, Token& token, int kindFilter);

class wxChangePin : public ChangePin {
public:
    // `token` (not owned) has the token to change selected and outlives the dialog.
    wxChangePin(wxWindow* parent, Token* token);
    ~wxChangePin() override;

    void OnPinText(wxCommandEvent& event) override;
    void OnPinMaxLen(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

    // Re-reads the token: its description, or what to connect, and the OK button.
    void RefreshTokenState();

    Token* token;
    int kindFilter = 0;
    int32_t readerChangeCounter = 0;
    bool selectByKind = false;

private:
    class Poll : public wxTimer {
    public:
        explicit Poll(wxChangePin& owner) : owner_(owner) {}
        void Notify() override { owner_.Notify(); }

    private:
        wxChangePin& owner_;
    };

    void Notify();

    Poll pollTimer_{*this};
};

}  // namespace Varnock
