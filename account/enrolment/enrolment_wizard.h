// What the two enrolment wizards share on screen: the controls of their
// pages, the page layout, the busy page with its worker and timer, the
// question and country lists, the links, and the handling of a request's
// result. Each wizard gives its own pages, checks and status routing.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dlgkit/dialog.h"
#include "account/enrolment/enrolment_outcome.h"
#include "account/panels.h"
#include "vault/callbacks.h"

namespace Varnock {
class VaultClient;
}

class CEnrolmentWizard : public Dlgkit::Dialog {
public:
    ~CEnrolmentWizard() override;

    // The last page the user saw, and whether a request runs.
    int CurrentPage() const { return page_; }
    bool IsBusy() { return Busy(); }

protected:
    // The steps that both wizards show, each on its own page number.
    enum class Step { kCreateAccount, kPhone, kPhoneCode, kQuestion, kEmail, kEmailCode, kRecovery };

    // Puts the wizard's message sink into `vault` (restored by the destructor).
    CEnrolmentWizard(Varnock::VaultClient& vault, int picture_bitmap, bool pin_boxes);

    // One control of a page, top to bottom; 214 shares the row of 216.
    struct PageItem {
        PageItem(int id) : control(id) {}
        PageItem(int id, std::wstring shown) : control(id), set_text(true), text(std::move(shown)) {}
        static PageItem Cleared(int id) {
            PageItem item(id);
            item.clear = true;
            return item;
        }
        int control;
        bool set_text = false;
        std::wstring text;
        bool clear = false;
    };
    struct PageLayout {
        std::vector<PageItem> items;
        int subtitle = 0;  // string id
        int ok_text = 0;   // string id; 0 keeps the caption
        int focus = 0;     // control to focus; 0 leaves the focus
    };

    // Creates the controls, the header and footer, and checks radio 219.
    void CreateWizardControls();
    // Lays a page out: the busy page (page 0) or `layout`, and remembers `page`.
    void LayOutPage(int page, const PageLayout& layout);
    void ShowBusyPage();
    // The layout of a shared step; the kept verification choices pick its links.
    PageLayout SharedStepLayout(Step step, const FormMap& kept);

    // Reads the controls a page requires, in order, into `input`; false (a
    // message naming what is missing, that control focused) at the first
    // empty one, or at a typed e-mail address that is not of the form
    // name@domain.
    bool ReadRequired(const std::vector<int>& controls, PageInput& input);
    // Says why field `id` stops the page, and puts the focus into it.
    void RefuseField(int id, const std::wstring& text);
    // The same after taking the page's choices (question, voice call);
    // `required` gives the fields for whether a question is chosen.
    bool ReadPage(std::vector<int> (*required)(int page, bool question_chosen), int page, PageInput& input);
    // The question list's selection is not its first item (a typed question counts).
    bool QuestionChosen() const;
    // Fills the country list, and the question list from a reply's "QuestionList".
    void PrepareAccountPage(const FormMap& reply);
    // Widens the fields to the window's right margin, and the dialling code
    // to show its text whole.
    void FitFieldsToMargin();

    // Starts `body` on the worker thread behind the busy page.
    void StartRequest(std::function<void()> body);
    // The poll a request's body hands to the account service's client:
    // Cancel while the request runs ends it at once.
    const Varnock::CancelPoll* RequestCancelPoll() const { return &request_cancel_poll_; }
    // The steps after a request that do not depend on the wizard; false
    // when the wizard must act on the outcome itself (route, page, query).
    bool HandleFailure(const EnrolmentOutcome& out);
    // Acts on a request's outcome: a failure shown and the page again, or
    // the route of a status, the next page, or the status query.
    void ActOn(const EnrolmentOutcome& out);
    // Ends the run, or fills the account page's lists and shows the page.
    virtual void ApplyRoute(const StatusRoute& route);
    // The last reply, for the account page's question list.
    virtual const FormMap& LastReply() const = 0;
    void WarningBox(const std::wstring& text);
    // Opens the recovery page with the token's identifier.
    void OpenRecoveryPage(const std::string& token_hex);
    void SetCaptionWithAccount();

    // Hooks of the wizards.
    virtual void ShowPage(int page) = 0;
    virtual void OnOK(int page) = 0;
    virtual void OnRequestDone() = 0;
    // Pages of the shared steps, and of the step link 221 goes back to.
    virtual int PageOf(Step step) const = 0;
    // The user cancelled while a request runs.
    virtual void OnCancelWhileBusy() {}

    void OnCommand(int id) override;
    void OnTimer(int id) override;
    void OnLinkClick(const Dlgkit::LinkEvent& link) override;

    wxWindow* Ctl(int id) const { return GetControl(id); }
    bool Busy() { return GetWorker().IsActive() || GetWorker().HasThread(); }

    int page_ = 0;         // the last page the user saw (never 0)
    std::string account_;  // shown in captions and texts
    Platform::SecureString pending_message_;
    CQuillonIdentityHeader header_;
    CGenericFooter footer_;

private:
    void OnQuestionChanged();
    void OnCountryChosen();

    Varnock::VaultClient& vault_;
    std::atomic<bool> cancel_requested_{false};
    Varnock::CancelPoll request_cancel_poll_;
    Varnock::MessageSink sink_;
    Varnock::MessageSink* previous_sink_;
    int picture_bitmap_;
    bool pin_boxes_;
    bool laying_out_ = false;
};

// The wizards' message sink: keeps the server's text in the pending message.
void StoreServerMessage(void* pending_message, const char* text, uint32_t status);
