// The question put before an unregistered token is personalized: register it
// online, to a Master at hand, or use it stand-alone. Ends with 5108
// (Register Online), 5103 (I have a Master), 5104 (No Master) or 5101 (Ask Me
// Later, or the close box).
#pragma once

#include <string>

#include "dialogs/layouts/ask_for_registration.h"

namespace Varnock {

inline constexpr int kRegisterOnline = 5108;
inline constexpr int kHaveMaster = 5103;
inline constexpr int kNoMaster = 5104;

class wxAskForRegistration : public AskForRegistration {
public:
    // `kind`: the token's kind code (3: a Master, which registers to a GrandMaster).
    wxAskForRegistration(wxWindow* parent, int kind, const std::wstring& model);

    void OnRegisterOnline(wxCommandEvent&) override { EndModal(kRegisterOnline); }
    void OnHaveMaster(wxCommandEvent&) override { EndModal(kHaveMaster); }
    void OnNoMaster(wxCommandEvent&) override { EndModal(kNoMaster); }
};

}  // namespace Varnock
