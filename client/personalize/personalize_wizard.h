// The three pages of the personalization wizard: the new PIN, up to three
// security questions with their answers, and the owner's name, e-mail address
// and phone number. Each page checks its fields as the user types and ends
// with 5106 (forward: Next, Skip or Finish), 5107 (Back) or 5101 (Cancel or
// the close box). The pages keep no data of their own: the personalization
// flow fills them and reads their fields.
#pragma once

#include "dialogs/layouts/personalize_desc.h"
#include "dialogs/layouts/personalize_pin.h"
#include "dialogs/layouts/personalize_pq.h"

namespace Varnock {

inline constexpr int kWizardForward = 5106;
inline constexpr int kWizardBack = 5107;

class wxPersonalizePin : public PersonalizePin {
public:
    explicit wxPersonalizePin(wxWindow* parent);

    void OnPinText(wxCommandEvent& event) override;
    // The edit's own limit of 64 says nothing more: the status line already
    // tells that the PIN is too long.
    void OnPinMaxLen(wxCommandEvent&) override {}
    void OnNext(wxCommandEvent& event) override;
};

class wxPersonalizePq : public PersonalizePq {
public:
    explicit wxPersonalizePq(wxWindow* parent);

    void OnQuestionAnswerText(wxCommandEvent& event) override;
    void OnBack(wxCommandEvent& event) override;
    void OnNext(wxCommandEvent& event) override;

private:
    void LimitQuestionLength(wxComboBox* box);
};

class wxPersonalizeDesc : public PersonalizeDesc {
public:
    explicit wxPersonalizeDesc(wxWindow* parent);

    void OnNameText(wxCommandEvent& event) override;
    void OnBack(wxCommandEvent& event) override;
    void OnFinish(wxCommandEvent& event) override;
};

}  // namespace Varnock
