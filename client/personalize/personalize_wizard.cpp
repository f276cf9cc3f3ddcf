/*
 * Connects the page layouts to the rules: a text handler copies the fields, asks for a verdict and
 * applies it to labels, buttons and edits. Faults that typing passes through on the way, such as a
 * short answer, are left for Next to report. Next, Back and Finish only end the page with a code;
 * the loop that shows the pages decides which comes next. The fields keep their contents after a
 * page closes, which is what lets Back return to them.
 */
#include "client/personalize/personalize_wizard.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>

#include "client/personalize/personalize_rules.h"
#include "client/secret_text.h"
#include "dialogs/message_box/message_box.h"
#include "token/text.h"

namespace Varnock {
namespace {

std::wstring Terms(const wxString& text) {
    return ApplyTokenTermsW(text.ToStdWstring());
}

// What the three constructors share after the layout is built.
void FinishPage(wxDialog& page, wxStaticText* instruction) {
    // The texts are replaced first because the layout and the fitted size depend on their length,
    // and centring needs the final size.
    instruction->SetLabel(Terms(instruction->GetLabel()));
    page.SetTitle(Terms(page.GetTitle()));
    page.Layout();
    page.Fit();
    page.Centre(wxBOTH);
}

}  // namespace

wxPersonalizePin::wxPersonalizePin(wxWindow* parent)
    : PersonalizePin(parent, "Personalize USB token (Step 1 of 3)") {
    // As in the token's other PIN fields: the status says eight, and a
    // token keeps no more.
    for (wxTextCtrl* edit : {pinEdit, verifyPinEdit}) edit->SetMaxLength(kMaxWizardPinLength);
    pinEdit->SetToolTip(Terms(pinEdit->GetToolTipText()));
    verifyPinEdit->SetToolTip(Terms(verifyPinEdit->GetToolTipText()));
    FinishPage(*this, instructionText);
}

void wxPersonalizePin::OnPinText(wxCommandEvent&) {
    const SecretWideText pin(*pinEdit), verify(*verifyPinEdit);
    const PinFieldsVerdict verdict = WizardPinVerdict(pin.Get(), verify.Get());
    statusText->SetLabel(verdict.status);
    nextButton->Enable(verdict.enable);
}

void wxPersonalizePin::OnNext(wxCommandEvent&) {
    // The verdict leaves Next enabled for a matching PIN that is too long, so this is the check
    // that stops it.
    if (SecretWideText(*pinEdit).Get().length() <= kMaxWizardPinLength) {
        EndModal(kWizardForward);
        return;
    }
    ShowMessageBox("The PIN cannot be longer than eight characters.", "PIN Too Long",
                   wxOK | wxICON_EXCLAMATION, this);
    // With the whole PIN selected, the next key typed replaces it.
    pinEdit->SelectAll();
    pinEdit->SetFocus();
}

wxPersonalizePq::wxPersonalizePq(wxWindow* parent)
    : PersonalizePq(parent, "Personalize USB token (Step 2 of 3)") {
    // GTK reports the caret before a typed character while the change is
    // reported, so the handler could not tell which character was typed: the
    // boxes refuse a 129th character themselves, and the handler cuts what
    // arrives longer.
    for (wxComboBox* box : {question1Combo, question2Combo, question3Combo})
        box->SetMaxLength(kMaxQuestionLength);
    FinishPage(*this, instructionText);
}

void wxPersonalizePq::LimitQuestionLength(wxComboBox* box) {
    std::wstring text = box->GetValue().ToStdWstring();
    long caret = box->GetInsertionPoint();
    if (!LimitQuestionText(text, caret)) return;
    // ChangeValue: SetValue would send a text event and call this handler again.
    box->ChangeValue(text);
    // Replacing the text does not keep the caret, so it is put back afterwards, at the position
    // worked out for the shortened text.
    box->SetInsertionPoint(caret);
}

void wxPersonalizePq::OnQuestionAnswerText(wxCommandEvent&) {
    wxComboBox* const boxes[] = {question1Combo, question2Combo, question3Combo};
    wxTextCtrl* const edits[] = {answer1Edit, answer2Edit, answer3Edit};
    // Has to come before the texts are read, so that the verdict is made on what the boxes really
    // hold.
    for (wxComboBox* box : boxes) LimitQuestionLength(box);

    std::array<std::wstring, 3> questions, answers;
    for (size_t n = 0; n < 3; ++n) {
        questions[n] = boxes[n]->GetValue().ToStdWstring();
        answers[n] = SecretWideText(*edits[n]).Get();
    }
    const QuestionPageVerdict verdict = QuestionPageVerdictFor(questions, answers);
    // The verdict carries flags and a label but no answer text, so the copies can go now, before a
    // message box may hold up the handler.
    for (std::wstring& answer : answers) Platform::WipeSecret(answer);
    for (size_t n = 0; n < 3; ++n) {
        // Applied before the early return below, so the edits match their questions even when an
        // answer is rejected.
        edits[n]->Enable(verdict.answerEnabled[n]);
        if (verdict.answerEmptied[n]) ClearSecretField(*edits[n]);
    }
    if (verdict.nonAsciiAnswer >= 0) {
        // The verdict's label is empty in this case, so the button keeps the one it has.
        nextButton->Enable(false);
        ShowMessageBox("The answer cannot contain Unicode characters. Please try again.", "Invalid Answer",
                       wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    nextButton->SetLabel(verdict.nextLabel);
    nextButton->Enable(verdict.nextEnabled);
}

void wxPersonalizePq::OnBack(wxCommandEvent&) {
    EndModal(kWizardBack);
}

void wxPersonalizePq::OnNext(wxCommandEvent&) {
    wxTextCtrl* const edits[] = {answer1Edit, answer2Edit, answer3Edit};
    std::array<std::wstring, 3> answers;
    for (size_t n = 0; n < 3; ++n) answers[n] = SecretWideText(*edits[n]).Get();
    const int tooShort = FirstShortAnswer(answers);
    // Only the index is needed from here on, so the copies are wiped ahead of both ways out.
    for (std::wstring& answer : answers) Platform::WipeSecret(answer);
    if (tooShort < 0) {
        EndModal(kWizardForward);
        return;
    }
    ShowMessageBox("Personal question answers must be at least four characters long.", "Answer is Too Short",
                   wxOK | wxICON_EXCLAMATION, this);
    // Stays disabled until a field changes, when OnQuestionAnswerText judges the page again.
    nextButton->Enable(false);
    edits[tooShort]->SetFocus();
}

wxPersonalizeDesc::wxPersonalizeDesc(wxWindow* parent)
    : PersonalizeDesc(parent, "Personalize USB token (Step 3 of 3)") {
    FinishPage(*this, instructionText);
}

void wxPersonalizeDesc::OnNameText(wxCommandEvent&) {
    // Only the name is required; the e-mail address and phone number may stay empty.
    finishButton->Enable(!fullNameEdit->IsEmpty());
}

void wxPersonalizeDesc::OnBack(wxCommandEvent&) {
    EndModal(kWizardBack);
}

void wxPersonalizeDesc::OnFinish(wxCommandEvent&) {
    // The same code as Next: the loop knows from its position that this page is the last.
    EndModal(kWizardForward);
}

}  // namespace Varnock
