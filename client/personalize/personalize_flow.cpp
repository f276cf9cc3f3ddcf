// Bringing a token into use: the PIN change of a personalized token without
// questions, the registration question of a new one, and the three-page
// personalization wizard, whose fields are written to the token at the end.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <string>

#include "dialogs/dlgkit/library_bracket.h"
#include "client/personalize/ask_for_registration_dialog.h"
#include "client/personalize/change_pin_dialog.h"
#include "client/personalize/personalize_rules.h"
#include "client/personalize/personalize_wizard.h"
#include "client/secret_text.h"
#include "client/token_ui.h"
#include "client/ui_parent.h"
#include "client/prompt/usb_portal_prompt.h"
#include "dialogs/message_box/message_box.h"
#include "platform/registry.h"
#include "platform/secure_memory.h"
#include "platform/settings.h"
#include "platform/shell_open.h"
#include "token/text.h"
#include "token/handle/token_handle.h"

namespace Varnock {
namespace {

// Takes one snapshot of the token and branches on it: a personalized token has to be unlocked
// first, while a new one may pass through the registration question and then needs a verified PIN.
// Both ways meet in the same three modal pages, which are filled from the snapshot and read only
// after the last page went forward, so cancelling writes none of their fields. The credentials
// gained on the way stay with the token until the write and are forgotten when the pages are
// cancelled, when the write fails and before a successful return. Some answers to the registration
// question start the whole flow again by recursion.
constexpr uint32_t kFlowInfo =
    kInfoBasic | kInfoDescription | kInfoQuestions | kInfoManagement | kInfoGroups;  // 0x57
// Returned when the flow stops before the write, whether the user backed out or a step such as
// reselecting the token failed. A failed unlock of a personalized token and a failed write return
// their own codes instead.
constexpr int kNotPersonalized = 16;
constexpr int kNoToken = -2;
constexpr uint8_t kRightsPinAndAnswer = kRightPin | kRightAnswer;
constexpr int kRegisterOperation = 0;
constexpr int kGroupsOperation = 4;

std::wstring Terms(const wchar_t* text) {
    return ApplyTokenTermsW(text);
}

std::string ClientSetting(const char* key) {
    std::string value;
    Platform::DeploymentSettings::Get().GetString("client", key, value);
    return value;
}

// The value tokens accept as their PIN before personalization.
bool VerifyFactoryPin(Token& token) {
    // A setting that cannot be read counts the same as a refused PIN: the caller then asks the
    // user.
    Platform::SecureBytes bytes;
    if (Platform::DeploymentSettings::Get().GetBytes("token", "factory_pin", 8, bytes) !=
        Platform::kSettingOk)
        return false;
    std::string pin(bytes.begin(), bytes.end());
    // The string is a second copy of the PIN beside the byte buffer, so it needs its own wipe. The
    // guard is declared after `pin` and is therefore destroyed first, while the string still
    // exists.
    Platform::WipeSecretOnExit wipe(pin);
    return token.VerifyPin(pin) == 0;
}

// Opens the registration page, or the software's download page when the
// software that handles vnv:// links is missing and the user wants it.
void OpenRegistrationPage(wxWindow* parent, const TokenInfo& info, const std::wstring& model) {
    // Built before the check below and replaced if the user agrees to a download, so that one loop
    // opens whichever page applies.
    std::string address = RegistrationPageAddress(ClientSetting("registration_site"), info.storedId);
    if (!Platform::IsVaultSchemeRegistered()) {
        const int answer = ShowMessageBox(
            Terms(
                (L"The latest USB token software must be installed on this computer before you can register "
                 L"this " +
                 model + L" online. Would you like to download and install the software now?")
                    .c_str()),
            Terms(L"USB token Software Not Installed"), wxYES_NO | wxICON_EXCLAMATION, parent);
        if (answer != wxYES) return;
        address =
            DownloadPageAddress(ClientSetting("maker_download_site"), ClientSetting("support_download_site"));
    }
    // Tries again for as long as the user presses OK. Giving up is not reported to the caller,
    // which ends the flow either way.
    while (Platform::ShellOpen(address) != Platform::kShellOpenOk) {
        const int answer = ShowMessageBox(
            "There was an issue while attempting to open your default web browser. Please make sure you are "
            "connected to the Internet and try again.",
            "Error Opening Website", wxOK | wxCANCEL | wxICON_EXCLAMATION, parent);
        if (answer != wxOK) return;
    }
}

// The wizard's pages, built together so that Back and Next keep their fields.
struct WizardPages {
    explicit WizardPages(wxWindow* parent) : pin(parent), questions(&pin), owner(&questions) {}
    ~WizardPages() {
        // The PIN and the answers leave no text behind in the edits.
        for (wxTextCtrl* edit : {pin.pinEdit, pin.verifyPinEdit, questions.answer1Edit, questions.answer2Edit,
                                 questions.answer3Edit})
            ClearSecretField(*edit);
    }

    // Fills the pages with what the token holds.
    void Fill(const TokenInfo& info) {
        // SetValue sends a text event, unlike ChangeValue below, so a name already on the token
        // lets the last page enable Finish.
        owner.fullNameEdit->SetValue(Utf8ToWide(info.description));
        owner.emailEdit->SetValue(Utf8ToWide(info.EmailText()));
        owner.phoneEdit->SetValue(Utf8ToWide(info.PhoneText()));
        wxComboBox* const boxes[] = {questions.question1Combo, questions.question2Combo,
                                     questions.question3Combo};
        for (size_t n = 0; n < 3; ++n)
            boxes[n]->ChangeValue(info.questions[n].empty() ? std::wstring(kNoQuestionChosen)
                                                            : Utf8ToWide(info.questions[n]));
        // The boxes were filled without events, so the handler is run once by hand when all three
        // are set. With no stored question it offers Skip; with a stored one Next starts disabled,
        // because the answer beside it is still empty.
        wxCommandEvent made(wxEVT_TEXT, 0);
        questions.OnQuestionAnswerText(made);
        questions.question1Combo->SelectAll();
    }

    // Shows the pages in turn; true when the last one went forward.
    bool Run() {
        // Forward, forward, back, forward, forward moves `at` through 0, 1, 2, 1, 2 and then
        // returns true. Every other result, and Back on the first page, ends the run with false.
        wxDialog* const pages[] = {&pin, &questions, &owner};
        size_t at = 0;
        for (;;) {
            const int result = pages[at]->ShowModal();
            if (result == kWizardForward) {
                if (at == 2) return true;
                ++at;
            } else if (result == kWizardBack && at > 0) {
                --at;
            } else {
                return false;
            }
        }
    }

    // What the pages hold, as the token takes it.
    void Read(PersonalizationData& data) const {
        // The verification field is not read: OnPinText enables Next only while both fields match.
        data.newPin = SecretText(*pin.pinEdit).Get();
        data.description = WideToUtf8(owner.fullNameEdit->GetValue().ToStdWstring());
        data.groupText8C = WideToUtf8(owner.emailEdit->GetValue().ToStdWstring());
        data.groupText8D = WideToUtf8(owner.phoneEdit->GetValue().ToStdWstring());
        wxComboBox* const boxes[] = {questions.question1Combo, questions.question2Combo,
                                     questions.question3Combo};
        wxTextCtrl* const answers[] = {questions.answer1Edit, questions.answer2Edit, questions.answer3Edit};
        for (size_t n = 0; n < 3; ++n) {
            // Question and answer keep their position even when an earlier box is unused: with
            // only the second chosen, entries 0 and 2 are stored empty.
            data.questions[n] = QuestionForToken(boxes[n]->GetValue().ToStdWstring());
            data.answers[n] = SecretText(*answers[n]).Get();
        }
    }

    // The order of these members matters, since each page is the window parent of the next.
    // Destruction runs in reverse, so a page is gone before its parent would try to delete it as a
    // child.
    wxPersonalizePin pin;
    wxPersonalizePq questions;
    wxPersonalizeDesc owner;
};

}  // namespace

int TokenClient::PersonalizeToken() {
    Dlgkit::DialogLibraryBracket bracket;
    wxWindow* const parent = DialogParentOf(*this);
    const TokenInfo info = token.GetInfo(kFlowInfo);
    if (!info.valid) {
        ShowMessageBox(Terms(L"No USB token was found to be personalized. Please make sure your USB token is "
                             L"connected to a USB port and try again."),
                       Terms(L"USB token Not Found"), wxOK | wxICON_EXCLAMATION, parent);
        return kNoToken;
    }
    const std::wstring model = Utf8ToWide(info.model);
    // Taken before the write, because the steps after it depend on what the token was when the
    // flow began.
    const bool first = !info.personalized;

    if (!first) {
        // This path returns on its own: neither the wizard nor the ForgetCredentials calls further
        // down are reached.
        if (info.noQuestions) {
            wxChangePin dialog(parent, &token);
            return dialog.ShowModal() == wxID_OK ? 0 : kNotPersonalized;
        }
        // The rights have to be gained before the pages open, as the write at the end does not
        // prompt for them.
        if (int result = UnlockToken(kRightsPinAndAnswer, kTokenKindAny, false); result != 0) return result;
    } else {
        if (!info.registered && info.kind != kTokenKindGrandMaster) {
            int answer;
            {
                // The inner block destroys the dialog before the chosen action opens further
                // windows or restarts the flow.
                wxAskForRegistration question(parent, info.kind, model);
                answer = question.ShowModal();
            }
            switch (answer) {
                case kHaveMaster:
                    // A Master needs a GrandMaster unlocked before it can be registered here;
                    // other kinds go straight to the operation.
                    if (info.kind == kTokenKindMaster &&
                        UnlockToken(kRightPin, kTokenKindGrandMaster, true) != 0)
                        return kNotPersonalized;
                    RunMasterOperations(kRegisterOperation);
                    // The operation may have left another token selected, so the one being
                    // personalized is selected again before its state is read.
                    if (token.SelectById(info.appletId) != 0) return kNotPersonalized;
                    {
                        // `info` predates the registration, so a new snapshot has to show it.
                        // Restarting with a token still unregistered would only ask the same
                        // question again.
                        const TokenInfo again = token.GetInfo(kFlowInfo);
                        if (!again.valid || !again.registered || again.personalized) return kNotPersonalized;
                    }
                    ShowMessageBox(L"The " + model +
                                       L" is now registered and ready to be personalized. Please "
                                       L"personalize the " +
                                       model + L" now.",
                                   model + L" Ready to Personalize", wxOK | wxICON_INFORMATION, parent);
                    return PersonalizeToken();
                case kNoMaster:
                    // No leads back to the registration question by starting over; Yes leaves the
                    // switch and goes on to the PIN check.
                    if (ShowMessageBox(
                            L"You are about to personalize this " + model +
                                L" in stand alone mode. If you continue, data protected by this " + model +
                                L" will become inaccessible if the " + model +
                                L" is ever lost or stolen. Are you sure you would like to continue?",
                            model + L" Not Registered", wxYES_NO | wxICON_EXCLAMATION, parent) != wxYES)
                        return PersonalizeToken();
                    break;
                case kRegisterOnline:
                    OpenRegistrationPage(parent, info, model);
                    return kNotPersonalized;
                default:
                    return kNotPersonalized;
            }
        }
        // A new token is normally opened without asking. If the configured PIN is refused, the
        // prompt has to gain the same rights from the user.
        if (!VerifyFactoryPin(token)) {
            VaultLink link;
            link.hardware_session = 1;
            wxUsbPortalPrompt prompt(parent, link, this, kRightsPinAndAnswer, kTokenKindAny, false);
            // This flow is already running, so the prompt must not offer to start it again.
            prompt.offerPersonalization = false;
            if (prompt.ShowModal() != wxID_OK) return kNotPersonalized;
        }
    }

    WizardPages pages(parent);
    pages.Fill(info);
    if (!pages.Run()) {
        token.ForgetCredentials();
        return kNotPersonalized;
    }
    int result;
    {
        // The block ends the life of `data`, with its copies of the PIN and answers, before any
        // result is shown.
        PersonalizationData data;
        pages.Read(data);
        result = token.Personalize(data);
    }
    // A new token was opened with the PIN that the write has just replaced, so those credentials
    // go at once and the operations offered below start without them.
    if (result != 0 || first) token.ForgetCredentials();
    if (result != 0) {
        ShowMessageBox(L"There was an error while writing to the " + model + L". Please make sure the same " +
                           model + L" is connected and try again.",
                       "Personalization Failed", wxOK | wxICON_ERROR, parent);
        return result;
    }
    if (first && (info.kind == kTokenKindMaster || info.kind == kTokenKindGrandMaster)) {
        if (ShowMessageBox(model +
                               L" personalization completed successfully.\n\nWould you like to create groups "
                               L"on this " +
                               model + L" now?",
                           "Personalization Complete", wxYES_NO | wxICON_INFORMATION, parent) == wxYES)
            RunMasterOperations(kGroupsOperation);
        // What can be registered depends on the kind: USB tokens to a Master, Masters to a
        // GrandMaster. The terms are applied to the fixed words only, which leaves the model name
        // as the token gave it.
        const std::wstring offer =
            info.kind == kTokenKindMaster
                ? Terms(L"Would you like to register a USB token to this ") + model + L" now?"
                : L"Would you like to register a Master to this " + model + L" now?";
        if (ShowMessageBox(offer, model + L" Ready For Use", wxYES_NO | wxICON_QUESTION, parent) == wxYES)
            RunMasterOperations(kRegisterOperation);
    } else {
        ShowMessageBox(model + L" personalization completed successfully.", "Personalization Complete",
                       wxOK | wxICON_INFORMATION, parent);
    }
    // Needed even after the earlier call, which a successful repeat personalization skips and
    // which comes before the operations offered above.
    token.ForgetCredentials();
    return 0;
}

}  // namespace Varnock
