// Layout of step 2 of the personalization wizard: up to three security
// questions (picked from a list or typed) with their answers.
#pragma once

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

class PersonalizePq : public wxDialog {
public:
    PersonalizePq(wxWindow* parent, const wxString& title, const wxSize& size = wxDefaultSize);
    ~PersonalizePq() override;

    // Child windows that the dialog owns and destroys. Each numbered question box goes with the
    // label and answer field of the same number.
    wxStaticText* instructionText;
    wxStaticText* question1Label;
    wxStaticText* answer1Label;
    wxStaticText* question2Label;
    wxStaticText* answer2Label;
    wxStaticText* question3Label;
    wxStaticText* answer3Label;
    wxButton* backButton;
    wxButton* nextButton;
    wxComboBox* question1Combo;
    wxTextCtrl* answer1Edit;
    wxComboBox* question2Combo;
    wxTextCtrl* answer2Edit;
    wxComboBox* question3Combo;
    wxTextCtrl* answer3Edit;

    // Shared by the three question boxes and the three answer fields, so an override has to look
    // at the event object or check all six.
    virtual void OnQuestionAnswerText(wxCommandEvent& event) { event.Skip(); }
    // Neither navigation button has a standard id, so wxDialog does nothing with their clicks and
    // changing pages is left to overrides.
    virtual void OnBack(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNext(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
