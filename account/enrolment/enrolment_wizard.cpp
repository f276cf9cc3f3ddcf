/*
 * Creates the controls of an enrolment wizard once and shows its pages by hiding them all and
 * stacking the ones a page lists. A request runs on the worker thread behind the busy page, while
 * a timer on the dialog's side watches for its end, joins the worker and calls OnRequestDone.
 * ActOn turns an outcome into a message, a page, a status query or the end of the dialog. The
 * remembered page does not change while the busy page is up, so a failure can return to it.
 * CreateWizardControls must run before a page is laid out, and controls must not be touched from a
 * request's body.
 */
#include "account/enrolment/enrolment_wizard.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "account/enrolment/country_codes.h"
#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/link_control.h"
#include "account/pin_limits.h"
#include "account/server_message.h"
#include "account/strings.h"
#include "dialogs/message_box/message_box.h"
#include "dialogs/message_box/open_address.h"
#include "dialogs/secret_edit/secret_edit.h"
#include "token/text.h"
#include "vault/vault_client.h"

namespace {

constexpr int kTimerId = 100;
// The column of the page's texts and fields. The fields reach to the
// window's right margin: the longest texts of the lists (the first entry of
// the question list, the country list's prompt) need all of it in GTK's font.
constexpr int kColumnX = 90;
constexpr int kRightMargin = 8;
constexpr int kFirstRowY = 103;
constexpr int kBusyRowY = 111;
// Added to the bottom of a page's last control to get the window height, which leaves room for the
// footer: a page that ends at 300 units makes a window of 408.
constexpr int kHeightBelowLastControl = 108;

// The page controls: id, kind, size, font factor, cue banner (string id, or
// 0), text limit (0: none).
struct ControlSpec {
    int id;
    int kind;
    // In dialog units, scaled when the control is made. A field with width 275 is later stretched
    // to the right margin by FitFieldsToMargin, so that number also marks the full-width fields.
    int width, height;
    double font;
    // A negative value stands for the fixed text "Code", which is not in the string table.
    int cue;
    unsigned long limit;
    long style;
};

constexpr int kRadio = -1;  // made directly, not by CreateDialogControl

// The order here is the order of creation, which wxWidgets also uses for Tab by default; where a
// control stands on a page comes from the page's item list. kCtlVoice must stay directly before
// kCtlSms, because the radio group starts with it. The picture is not listed, so LayOutPage's
// hiding loop leaves it visible.
const ControlSpec kControls[] = {
    {kCtlBusyText, Dlgkit::kControlStatic, 304, 21, 1.3, 0, 0, 0},
    {kCtlExplain, Dlgkit::kControlStatic, 275, 36, 1.2, 0, 0, 0},
    {kCtlSecondText, Dlgkit::kControlStatic, 275, 36, 1.2, 0, 0, 0},
    {kCtlCreateText, Dlgkit::kControlStatic, 275, 54, 1.2, 0, 0, 0},
    {kCtlName, Dlgkit::kControlEdit, 275, 21, 0, 3129, 64, 0},
    {kCtlEmail, Dlgkit::kControlEdit, 275, 21, 0, 3161, 128, 0},
    {kCtlCountry, Dlgkit::kControlDropDownList, 275, 21, 0, 0, 0, 0},
    {kCtlDialCode, Dlgkit::kControlEdit, 40, 21, 0, -1, 0, 0},
    {kCtlPhone, Dlgkit::kControlEdit, 229, 21, 0, 3198, 64, 0},
    {kCtlQuestion, Dlgkit::kControlComboBox, 275, 21, 0, 0, 0, 0},
    {kCtlAnswer, Dlgkit::kControlEdit, 275, 21, 0, 3220, 256, Dlgkit::kStyleHiddenInput},
    {kCtlOldPin, Dlgkit::kControlEdit, 275, 21, 0, 3130, kMaxPinTextLength, Dlgkit::kStyleHiddenInput},
    {kCtlNewPin, Dlgkit::kControlEdit, 275, 21, 0, 3240, kMaxPinTextLength, Dlgkit::kStyleHiddenInput},
    {kCtlConfirmPin, Dlgkit::kControlEdit, 275, 21, 0, 3128, kMaxPinTextLength, Dlgkit::kStyleHiddenInput},
    {kCtlProgress, Dlgkit::kControlProgress, 304, 10, 0, 0, 0, 0},
    {kCtlCode, Dlgkit::kControlEdit, 275, 21, 0, 3201, 0, 0},
    {kCtlVoice, kRadio, 275, 21, 0, 0, 0, 0},
    {kCtlSms, kRadio, 275, 21, 0, 0, 0, 0},
    {kCtlLinkResend, Dlgkit::kControlLink, 275, 14, 0, 0, 0, 0},
    {kCtlLinkPhone, Dlgkit::kControlLink, 275, 14, 0, 0, 0, 0},
    {kCtlLinkQuestion, Dlgkit::kControlLink, 275, 14, 0, 0, 0, 0},
    {kCtlLinkEmail, Dlgkit::kControlLink, 275, 14, 0, 0, 0, 0},
    {kCtlLinkTerms, Dlgkit::kControlLink, 275, 14, 0, 0, 0, 0},
};

// Null for an identifier outside the table, such as kCtlPicture; LayOutPage skips such an item.
const ControlSpec* SpecOf(int id) {
    for (const ControlSpec& spec : kControls)
        if (spec.id == id) return &spec;
    return nullptr;
}

// The height (units) a static or a link needs for its text at its width, at
// least the height it was made with; the control takes it. Texts differ in
// length with the deployment and the fonts with the desktop.
int FitTextHeight(wxWindow* control, int units) {
    int needed = 0;
    if (auto* link = dynamic_cast<Dlgkit::LinkControl*>(control)) {
        needed = link->TextHeightFor(control->GetSize().GetWidth());
    } else if (auto* label = dynamic_cast<wxStaticText*>(control)) {
        // Drops the cached size, so that the measure belongs to the present text and font.
        label->InvalidateBestSize();
        needed = label->GetBestSize().GetHeight();
    } else {
        // Fields, radio buttons and the progress bar keep the height of the table.
        return units;
    }
    // The height can grow but not shrink below the table's: for a static of 36 units, a text that
    // measures 40 gives 41, and one that measures 20 leaves 36.
    const int height = std::max(units, Dlgkit::UnscaleY(needed) + 1);
    control->SetSize(control->GetSize().GetWidth(), Dlgkit::ScaleY(height));
    return height;
}

bool IsPinBox(int id) {
    return id == kCtlOldPin || id == kCtlNewPin || id == kCtlConfirmPin;
}

// An absent key reads like an empty value. The view points into `kept`, so it must not be held
// past a change of that entry.
std::string_view Kept(const FormMap& kept, const char* key) {
    auto it = kept.find(key);
    return it == kept.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace

// Called through the vault's sink, possibly on the worker thread. The text is copied, and a null
// text empties the pending message. The string has no lock, so the dialog's thread must not read
// it while a request runs.
void StoreServerMessage(void* pending_message, const char* text, uint32_t status) {
    (void)status;
    if (pending_message == nullptr) return;
    *static_cast<Platform::SecureString*>(pending_message) = text != nullptr ? text : "";
}

// Both the poll and the sink hold raw pointers into this object, so it must outlive any request
// that uses them.
CEnrolmentWizard::CEnrolmentWizard(Varnock::VaultClient& vault, int picture_bitmap, bool pin_boxes)
    : Dlgkit::Dialog(3123), vault_(vault), picture_bitmap_(picture_bitmap), pin_boxes_(pin_boxes) {
    request_cancel_poll_.user_data = &cancel_requested_;
    request_cancel_poll_.poll = [](void* flag) {
        // True means go on: the poll turns false once Cancel or the destructor has set the flag.
        return !static_cast<std::atomic<bool>*>(flag)->load(std::memory_order_acquire);
    };
    sink_.user_data = &pending_message_;
    sink_.callback = StoreServerMessage;
    // Kept for the destructor to put back. Wizards on the same vault therefore have to be
    // destroyed in the reverse order of their creation.
    previous_sink_ = vault_.message_sink;
    vault_.message_sink = &sink_;
}

// A derived wizard's own members are already destroyed when this runs, so a request body that uses
// them must have ended before.
CEnrolmentWizard::~CEnrolmentWizard() {
    // The worker may still use the sink: it ends (its request cut short)
    // before the sink goes.
    cancel_requested_.store(true, std::memory_order_release);
    GetWorker().Join();
    // The PIN boxes may not exist; the cast of a null control gives null and the box is passed
    // over.
    for (int id : {kCtlAnswer, kCtlOldPin, kCtlNewPin, kCtlConfirmPin})
        if (auto* edit = dynamic_cast<wxTextCtrl*>(GetControl(id))) ClearSecretField(*edit);
    vault_.message_sink = previous_sink_;
}

// Needs the window to have its width, since the fields are fitted to the client area. The header
// and footer made at the end are used by LayOutPage without a check of the header.
void CEnrolmentWizard::CreateWizardControls() {
    SetBoxCaption(*this, LoadStringEntry(3100));  // also a box about a cut paste
    wxWindow* picture = Dlgkit::CreateDialogControl(this, kCtlPicture, Dlgkit::kControlBitmap, "", 0, 48, 48);
    Dlgkit::SetControlBitmap(picture, picture_bitmap_);
    for (const ControlSpec& spec : kControls) {
        // A wizard without PIN boxes gets null from Ctl for these three identifiers, so code that
        // goes through the whole table has to allow for null.
        if (!pin_boxes_ && IsPinBox(spec.id)) continue;
        wxWindow* control = nullptr;
        if (spec.kind == kRadio) {
            // wxRB_GROUP on the voice button opens a group that the SMS button, made next, joins;
            // choosing one then clears the other.
            control = new wxRadioButton(this, spec.id, "", wxDefaultPosition,
                                        wxSize(Dlgkit::ScaleX(spec.width), Dlgkit::ScaleY(spec.height)),
                                        spec.id == kCtlVoice ? wxRB_GROUP : 0);
            control->SetFont(Dlgkit::DialogFont());
            // Stays hidden until a page lists it.
            control->Hide();
        } else {
            control = Dlgkit::CreateDialogControl(this, spec.id, spec.kind, "", spec.style, spec.width,
                                                  spec.height);
        }
        if (spec.font != 0) Dlgkit::ScaleWindowFont(control, spec.font);
        if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
            if (spec.cue > 0) Dlgkit::SetCueBanner(edit, LoadStringEntry(spec.cue));
            if (spec.cue < 0) Dlgkit::SetCueBanner(edit, L"Code");
            if (spec.limit != 0) edit->SetMaxLength(spec.limit);
        }
    }
    // Must follow the loop, because it sizes the phone field from the finished dialling-code
    // field.
    FitFieldsToMargin();
    // A voice call is the choice that ReadPage reports until the user picks SMS.
    static_cast<wxRadioButton*>(Ctl(kCtlVoice))->SetValue(true);
    auto* question = static_cast<wxComboBox*>(Ctl(kCtlQuestion));
    // Both events are needed: picking an entry and typing a question can each change whether the
    // answer field belongs on the page.
    question->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnQuestionChanged(); });
    question->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnQuestionChanged(); });
    Ctl(kCtlCountry)->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnCountryChosen(); });

    header_.CreatePanel(this);
    header_.Show();
    footer_.CreatePanel(this);
    footer_.Show();
}

// The usable width is the client width less 98 units, the column's 90 and the margin's 8.
void CEnrolmentWizard::FitFieldsToMargin() {
    const int width = GetClientSize().x - Dlgkit::ScaleX(kColumnX + kRightMargin);
    for (const ControlSpec& spec : kControls) {
        wxWindow* control = GetControl(spec.id);
        const bool field = spec.kind == Dlgkit::kControlEdit || spec.kind == Dlgkit::kControlComboBox ||
                           spec.kind == Dlgkit::kControlDropDownList;
        // The dialling code (40) and the phone field (229) fail the width test and are treated
        // below. A height of -1 keeps the present one.
        if (control != nullptr && field && spec.width == 275) control->SetSize(width, -1);
    }
    auto* dial = static_cast<wxTextCtrl*>(Ctl(kCtlDialCode));
    // The two fields share one row with a gap of 6 units, as in the table, where 40 + 6 + 229 =
    // 275. LayOutPage places the phone field with the same gap, so the two numbers must change
    // together.
    Ctl(kCtlPhone)->SetSize(width - dial->GetSize().x - Dlgkit::ScaleX(6), -1);
    Dlgkit::FitDialCode(dial, Ctl(kCtlPhone));
}

void CEnrolmentWizard::SetCaptionWithAccount() {
    SetTitle(LoadFormattedString(3213, Varnock::Utf8ToWide(account_)));
}

// Page 0 is not remembered in page_, so the page that started the request can be shown again.
void CEnrolmentWizard::ShowBusyPage() {
    PageLayout busy;
    busy.items = {{kCtlBusyText, LoadStringEntry(3152)}, {kCtlProgress}};
    LayOutPage(0, busy);
}

// Positions run downwards in units. On a normal page the first control starts at 103; if it is an
// explanation that fits its 36 units, it ends at 139 and the next control starts at 149.
void CEnrolmentWizard::LayOutPage(int page, const PageLayout& layout) {
    // Changing texts can raise events of the question list; while this is set, OnQuestionChanged
    // ignores them and does not lay the page out again from within.
    laying_out_ = true;
    wxWindow* subtitle = header_.GetControl(3239);
    subtitle->Hide();
    for (const ControlSpec& spec : kControls)
        if (wxWindow* c = Ctl(spec.id)) c->Hide();
    Dlgkit::PlaceControl(Ctl(kCtlPicture), 35, kFirstRowY);
    SetCaptionWithAccount();
    // On the busy page these two footer buttons are disabled, but Cancel (2) is left alone so that
    // a running request can be stopped.
    for (int id : {1, 3212})
        if (wxWindow* b = footer_.GetControl(id)) b->Enable(page != 0);

    int bottom = page == 0 ? kBusyRowY : kFirstRowY;
    int gap = 0;  // before the next control: none before the first
    int row_top = bottom;
    for (const PageItem& item : layout.items) {
        wxWindow* control = Ctl(item.control);
        const ControlSpec* spec = SpecOf(item.control);
        if (control == nullptr || spec == nullptr) continue;
        if (item.set_text) Dlgkit::SetControlText(control, item.text);
        if (item.clear) Dlgkit::SetControlText(control, wxString());
        if (item.control == kCtlPhone) {
            // On the row of the dialling code, 6 units after it.
            Dlgkit::PlaceAfter(control, Ctl(kCtlDialCode), 6);
            // Skips the update of `bottom` and `gap`, so the shared row counts once. The phone
            // item must come after the dialling code's, whose place it takes its own from.
            continue;
        }
        row_top = bottom + gap;
        Dlgkit::PlaceControl(control, kColumnX, row_top);
        bottom = row_top + FitTextHeight(control, spec->height);
        // The radio buttons stand 8 units apart, other controls 10. On the busy page the progress
        // bar touches the text: a text of 21 units from 111 puts the bar at 132.
        gap = item.control == kCtlVoice ? 8 : (item.control == kCtlBusyText && page == 0) ? 0 : 10;
    }
    if (layout.subtitle != 0) Dlgkit::SetControlText(subtitle, LoadStringEntry(layout.subtitle));
    if (layout.ok_text != 0) Dlgkit::SetControlText(footer_.GetControl(1), LoadStringEntry(layout.ok_text));
    if (layout.focus != 0)
        if (wxWindow* focus = Ctl(layout.focus)) focus->SetFocus();
    // The busy page keeps the window's present height, so the window does not jump for the length
    // of a request. The footer moves after the resize because it follows the new bottom edge.
    if (page != 0) {
        SetWindowHeight(bottom + kHeightBelowLastControl);
        footer_.MoveToOwnerBottom();
    }
    subtitle->Show();
    // Busy() and page_ are separate facts: during a request page_ still names the page beneath.
    if (page != 0) page_ = page;
    laying_out_ = false;
    Refresh();
}

// Builds the page without touching a control; LayOutPage applies it. The links to other ways of
// verification appear just when `kept` has "PhoneTest" or "EmailTest" as "1" or a non-empty
// "QuestionText".
CEnrolmentWizard::PageLayout CEnrolmentWizard::SharedStepLayout(Step step, const FormMap& kept) {
    const bool phone_test = Kept(kept, "PhoneTest") == "1";
    const bool question_text = !Kept(kept, "QuestionText").empty();
    const bool email_test = Kept(kept, "EmailTest") == "1";
    PageLayout p;
    switch (step) {
        case Step::kCreateAccount:
            p.subtitle = 3224;
            p.items = {{kCtlCreateText, LoadStringEntry(3225)},
                       {kCtlName},
                       {kCtlEmail},
                       {kCtlCountry},
                       {kCtlDialCode},
                       {kCtlPhone},
                       {kCtlQuestion}};
            // The answer field joins the page once a question is chosen; OnQuestionChanged asks
            // for a new layout when that changes. Being a cleared item, it is emptied at each
            // layout.
            if (QuestionChosen()) p.items.push_back(PageItem::Cleared(kCtlAnswer));
            p.items.push_back({kCtlLinkTerms, LoadStringEntry(3230)});
            p.ok_text = 3229;
            break;
        case Step::kPhone:
            p.subtitle = 3217;
            p.items = {{kCtlExplain, LoadStringEntry(3197)},
                       {kCtlDialCode},
                       {kCtlPhone},
                       {kCtlVoice, LoadStringEntry(3187)},
                       {kCtlSms, LoadStringEntry(3188)}};
            if (question_text) p.items.push_back({kCtlLinkQuestion, LoadStringEntry(3233)});
            if (email_test) p.items.push_back({kCtlLinkEmail, LoadStringEntry(3190)});
            p.ok_text = 3204;
            p.focus = kCtlPhone;
            break;
        case Step::kPhoneCode:
        case Step::kEmailCode:
            p.subtitle = step == Step::kPhoneCode ? 3217 : 3226;
            p.items = {{kCtlExplain, LoadStringEntry(step == Step::kPhoneCode ? 3216 : 3189)},
                       PageItem::Cleared(kCtlCode),
                       {kCtlLinkResend, LoadStringEntry(3202)}};
            p.ok_text = 3205;
            p.focus = kCtlCode;
            break;
        case Step::kQuestion:
            p.subtitle = 3218;
            p.items = {{kCtlExplain, LoadStringEntry(3219)},
                       {kCtlBusyText, Varnock::Utf8ToWide(Kept(kept, "QuestionText"))},
                       PageItem::Cleared(kCtlAnswer)};
            if (phone_test) p.items.push_back({kCtlLinkPhone, LoadStringEntry(3234)});
            if (email_test) p.items.push_back({kCtlLinkEmail, LoadStringEntry(3190)});
            p.ok_text = 3229;
            p.focus = kCtlAnswer;
            break;
        case Step::kEmail:
            p.subtitle = 3226;
            p.items = {{kCtlExplain, LoadStringEntry(3219)},
                       {kCtlSecondText, LoadFormattedString(3227, Varnock::Utf8ToWide(account_))}};
            if (phone_test) p.items.push_back({kCtlLinkPhone, LoadStringEntry(3234)});
            if (question_text) p.items.push_back({kCtlLinkQuestion, LoadStringEntry(3233)});
            p.ok_text = 3204;
            break;
        case Step::kRecovery:
            p.subtitle = 3212;
            p.items = {{kCtlBusyText, Varnock::Utf8ToWide(account_)},
                       {kCtlSecondText, LoadStringEntry(3199)}};
            p.ok_text = 3203;
            break;
    }
    return p;
}

// Stops at the first field it refuses, so the user sees one message at a time. `input` may already
// hold the fields before it, and a caller must not use it after false.
bool CEnrolmentWizard::ReadRequired(const std::vector<int>& controls, PageInput& input) {
    for (int id : controls) {
        Platform::SecureString text = GetControlTextUtf8(this, id);
        if (text.empty()) {
            RefuseField(id, EmptyFieldMessage(id));
            return false;
        }
        // A typed address or number is checked before the service hears of
        // it: nothing is made for text that cannot be one.
        auto* edit = dynamic_cast<wxTextCtrl*>(Ctl(id));
        // The form is checked just for text the user can mend: a read-only field is taken as it
        // is, and a combo box is not a wxTextCtrl. An editable e-mail field with "ann@" is refused
        // here, for want of a domain.
        const bool typed = edit != nullptr && edit->IsEditable();
        const std::wstring problem = !typed            ? std::wstring()
                                     : id == kCtlEmail ? EmailAddressProblem(text)
                                     : id == kCtlPhone ? PhoneNumberProblem(text)
                                                       : std::wstring();
        if (!problem.empty()) {
            RefuseField(id, problem);
            return false;
        }
        input.texts[id] = std::move(text);
    }
    return true;
}

void CEnrolmentWizard::RefuseField(int id, const std::wstring& text) {
    WarningBox(text);
    if (wxWindow* field = Ctl(id)) field->SetFocus();
}

// The choices are read first because the list of required fields depends on whether a question is
// chosen. `required` has the shape of SoftTokenRequiredFields and UsbTokenRequiredFields.
bool CEnrolmentWizard::ReadPage(std::vector<int> (*required)(int page, bool question_chosen), int page,
                                PageInput& input) {
    input.question_chosen = QuestionChosen();
    input.voice_call = static_cast<wxRadioButton*>(Ctl(kCtlVoice))->GetValue();
    return ReadRequired(required(page, input.question_chosen), input);
}

bool CEnrolmentWizard::QuestionChosen() const {
    auto* question = static_cast<wxComboBox*>(GetControl(kCtlQuestion));
    // Item 0 is the prompt. Typed text that matches no entry gives wxNOT_FOUND, which is -1 and so
    // counts as chosen; a list without items does the same.
    return question != nullptr && question->GetSelection() != 0;
}

void CEnrolmentWizard::PrepareAccountPage(const FormMap& reply) {
    FillCountryCombo(static_cast<wxComboBox*>(Ctl(kCtlCountry)));
    auto list = reply.find("QuestionList");
    // Without a "QuestionList" the questions already in the list stay, while the country list has
    // been filled in any case.
    if (list == reply.end()) return;
    // Clearing and filling pass through states that QuestionChosen would take for a choice, so the
    // list's events are ignored until the prompt is selected.
    laying_out_ = true;
    auto* question = static_cast<wxComboBox*>(Ctl(kCtlQuestion));
    question->Clear();
    // The prompt must be the first entry, since QuestionChosen tests for index 0. Two questions in
    // the reply thus become entries 1 and 2.
    question->Append(LoadStringEntry(3228));
    for (const std::string& q : ParseQuestionList(list->second)) question->Append(Varnock::Utf8ToWide(q));
    question->SetSelection(0);
    laying_out_ = false;
}

void CEnrolmentWizard::OnQuestionChanged() {
    // Busy() is tested as well because page_ still names the account page while the busy page
    // covers it.
    if (laying_out_ || page_ != PageOf(Step::kCreateAccount) || Busy()) return;
    wxWindow* answer = Ctl(kCtlAnswer);
    // A new layout is made just when the answer field has to appear or go. Without this test each
    // letter typed into the question would rebuild the page and empty the answer.
    if (QuestionChosen() != answer->IsShown()) ShowPage(page_);
}

void CEnrolmentWizard::OnCountryChosen() {
    auto* country = static_cast<wxComboBox*>(Ctl(kCtlCountry));
    const int selection = country->GetSelection();
    const std::wstring item =
        selection == wxNOT_FOUND ? std::wstring() : country->GetString(selection).ToStdWstring();
    // ChangeValue sets the text without raising a text event. With no country selected, the code
    // is looked up for an empty item.
    static_cast<wxTextCtrl*>(Ctl(kCtlDialCode))->ChangeValue(CountryCodeFromItem(item));
}

// `body` runs on the worker thread, so what it needs from the page has to be read beforehand. To
// let Cancel cut it short, it must pass RequestCancelPoll to the client it calls.
void CEnrolmentWizard::StartRequest(std::function<void()> body) {
    ShowBusyPage();
    GetWorker().Start([body = std::move(body)] {
        body();
        return 0;
    });
    // Set after the worker has started, because OnTimer stops the timer when it finds no thread.
    SetTimer(kTimerId, 100);
}

// Runs on the dialog's side at each tick: it moves the progress bar and returns while the worker
// is active, then finishes the request exactly once.
void CEnrolmentWizard::OnTimer(int id) {
    if (id != kTimerId) return;
    if (auto* gauge = dynamic_cast<wxGauge*>(Ctl(kCtlProgress))) Dlgkit::StepProgress(gauge);
    Dlgkit::Worker& worker = GetWorker();
    if (!worker.HasThread()) {
        KillTimer(kTimerId);
        return;
    }
    if (worker.IsActive()) return;
    // Joined before OnRequestDone, so that the body's results are complete and Busy() is false.
    // The timer is stopped first too: OnRequestDone may start another request, whose timer has the
    // same identifier and would otherwise be killed here.
    worker.Join();
    KillTimer(kTimerId);
    wxWindow* cancel = footer_.GetControl(2);
    // A disabled Cancel button means that the user cancelled. The dialog then ends with 2 and the
    // result is dropped, even if the request had succeeded.
    if (cancel != nullptr && cancel->IsEnabled()) {
        footer_.GetControl(1)->Enable();
        OnRequestDone();
    } else {
        EndDialog(2);
    }
}

void CEnrolmentWizard::OnCommand(int id) {
    switch (id) {
        case 1:
            // A finished worker that OnTimer has not yet joined still counts as busy, so OK cannot
            // start a second request in between.
            if (!Busy()) OnOK(page_);
            break;
        case 2:
            if (Busy()) {
                // Remembered by the disabled button; the run ends with the
                // worker, whose request to the account service ends at once.
                footer_.GetControl(2)->Disable();
                // Nothing resets this flag; it needs no reset because OnTimer ends the dialog
                // after a cancelled request.
                cancel_requested_.store(true, std::memory_order_release);
                OnCancelWhileBusy();
            } else {
                EndDialog(2);
            }
            break;
        default:
            break;
    }
}

void CEnrolmentWizard::OnLinkClick(const Dlgkit::LinkEvent& link) {
    if (Busy()) return;
    switch (link.GetId()) {
        case kCtlLinkResend:
            // The link sends nothing itself but goes back to the page before the code. ShowPage
            // changes page_, so the second test sees the new page; the steps need distinct page
            // numbers for just one of the two to act.
            if (page_ == PageOf(Step::kPhoneCode)) ShowPage(PageOf(Step::kPhone));
            if (page_ == PageOf(Step::kEmailCode)) ShowPage(PageOf(Step::kEmail));
            break;
        case kCtlLinkPhone:
            ShowPage(PageOf(Step::kPhone));
            break;
        case kCtlLinkQuestion:
            ShowPage(PageOf(Step::kQuestion));
            break;
        case kCtlLinkEmail:
            ShowPage(PageOf(Step::kEmail));
            break;
        case kCtlLinkTerms:
            OpenClickedLink(this, link);
            break;
        default:
            break;
    }
}

// True means that the message has been shown and the page is back, and the caller has nothing left
// to do. False leaves the outcome to the caller.
bool CEnrolmentWizard::HandleFailure(const EnrolmentOutcome& out) {
    switch (out.action) {
        case EnrolmentOutcome::kShowError:
            WarningBox(Varnock::Utf8ToWide(out.text));
            break;
        case EnrolmentOutcome::kShowServerMessage:
            ShowServerMessage(this, out.text.c_str(), out.code != 0 ? 1 : 0);
            break;
        case EnrolmentOutcome::kShowNetworkError: {
            // The soft token's own troubles are told as what they are.
            const std::wstring own = SoftTokenFailureText(static_cast<int>(out.code), account_);
            // An empty text means that the code is not one of the soft token's own, and the
            // general message is shown instead.
            WarningBox(own.empty() ? LoadStringEntry(3214) : own);
            break;
        }
        default:
            return false;
    }
    // page_ is still the page the request was started from, as the busy page did not replace it.
    ShowPage(page_);
    return true;
}

void CEnrolmentWizard::ActOn(const EnrolmentOutcome& out) {
    if (HandleFailure(out)) return;
    switch (out.action) {
        case EnrolmentOutcome::kRouteStatus:
            ApplyRoute(out.route);
            break;
        case EnrolmentOutcome::kShowPage:
            ShowPage(out.page);
            break;
        case EnrolmentOutcome::kQueryStatus:
            // Asks for the status as if OK had been pressed on page 1. This bypasses OnCommand's
            // test of Busy(), so the worker must have been joined already, as OnTimer does before
            // OnRequestDone.
            OnOK(1);
            break;
        default:
            break;
    }
}

// A non-zero end code wins over the page, which is then ignored.
void CEnrolmentWizard::ApplyRoute(const StatusRoute& route) {
    if (route.end_code != 0) {
        EndDialog(route.end_code);
        return;
    }
    // The lists come before the page, because filling the questions selects the prompt again and
    // the layout then leaves out the answer field.
    if (route.account_creation) PrepareAccountPage(LastReply());
    ShowPage(route.page);
}

void CEnrolmentWizard::WarningBox(const std::wstring& text) {
    ShowMessageBox(text, LoadStringEntry(3100), wxOK | wxICON_WARNING, this);
}

void CEnrolmentWizard::OpenRecoveryPage(const std::string& token_hex) {
    // The identifier is appended as the whole query, without a key or escaping; hexadecimal digits
    // need none.
    OpenAddressOrTell(Varnock::WideToUtf8(LoadStringEntry(3148)) + "?" + token_hex, this);
}
