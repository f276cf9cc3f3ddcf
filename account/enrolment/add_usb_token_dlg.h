// The USB-token account wizard: enables the online identity of the token a
// token client holds, walking the user through what the account web service
// asks (an e-mail address, a new account, a verification). Ends with 1 when
// the service needs nothing more, 2 when cancelled or handed to the web site.
#pragma once

#include <string_view>

#include "account/enrolment/enrolment_wizard.h"
#include "account/enrolment/usb_token_enrolment.h"

namespace Varnock {
class TokenClient;
}

class CAddUSBTokenDlg : public CEnrolmentWizard {
public:
    // Reads the token's identity, description and group texts; keeps only
    // the PIN's hint (nothing for an empty PIN).
    CAddUSBTokenDlg(Varnock::TokenClient& client, std::string_view pin);

    const UsbTokenEnrolment& Work() const { return work_; }

protected:
    void OnInitDialog() override;
    void ShowPage(int page) override;
    void OnOK(int page) override;
    void OnRequestDone() override;
    int PageOf(Step step) const override;

    const FormMap& LastReply() const override { return work_.request; }

private:
    UsbTokenEnrolment work_;
    std::string description_;
    std::string phone_text_;
};
