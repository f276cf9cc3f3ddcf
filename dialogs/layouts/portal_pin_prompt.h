// Layout of the PIN prompt: PIN, security question and answer, or waiting for
// remote approval, with the soft-token sign-in offered beside it.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class LayoutEvents;

class PortalPinPrompt : public wxDialog {
public:
    // The identifiers of the two buttons that end the prompt with their own
    // codes: personalize the token now, or sign in with a soft token.
    static constexpr int kPersonalizeNowId = 1000;
    static constexpr int kSoftTokenSignInId = 1001;

    PortalPinPrompt(wxWindow* parent, const wxString& title);
    ~PortalPinPrompt() override;

    wxStaticBitmap* bannerBitmap;
    wxStaticText* descriptionLabel;
    wxStaticText* statusText;
    wxStaticText* pinLabel;
    wxTextCtrl* pinEdit;
    wxStaticText* questionLabel;
    wxChoice* questionChoice;
    wxStaticText* answerLabel;
    wxTextCtrl* answerEdit;
    wxButton* personalizeNowButton;
    wxStaticBitmap* softTokenBitmap;
    wxButton* softTokenSignInButton;
    wxButton* okButton;
    wxButton* cancelButton;

    virtual void OnInputText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPersonalizeNow(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSoftTokenSignIn(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }

private:
    void LinkEvents(LayoutEvents&& events);
};
