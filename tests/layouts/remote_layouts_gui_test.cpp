/*
 * Checks two dialogs, PolicyRequestClient and RemoteMgr, side by side: their button events, what
 * ends them and how they start. For the events, recording subclasses stand in for the plain
 * layouts, while the tests of endings and starting state use the layouts themselves. Both dialogs
 * have one button that ends them and one that the base handler leaves without such an effect.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/policy_request_client.h"
#include "dialogs/layouts/remote_mgr.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecPolicyRequestClient : PolicyRequestClient, Recorder {
    using PolicyRequestClient::PolicyRequestClient;
    RECORD(OnContinue, wxCommandEvent)
    RECORD(OnCancel, wxCommandEvent)
};

struct RecRemoteMgr : RemoteMgr, Recorder {
    using RemoteMgr::RemoteMgr;
    // OnClose takes a wxCommandEvent because it answers the Close button; it is not a handler for
    // wxCloseEvent.
    RECORD(OnNewPolicy, wxCommandEvent)
    RECORD(OnClose, wxCommandEvent)
};

TEST(RemoteLayouts, EachEventReachesItsHandler) {
    RecPolicyRequestClient request(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecPolicyRequestClient>(request,
                                                             {
                                                                 ON(continueButton, wxEVT_BUTTON, OnContinue),
                                                                 ON(cancelButton, wxEVT_BUTTON, OnCancel),
                                                             });
    RecRemoteMgr manager(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecRemoteMgr>(manager,
                                                   {
                                                       ON(newPolicyButton, wxEVT_BUTTON, OnNewPolicy),
                                                       ON(closeButton, wxEVT_BUTTON, OnClose),
                                                   });
}

// No close box: only their own buttons end them (Escape clicks Cancel/Close).
TEST(RemoteLayouts, BaseHandlersEndTheDialogs) {
    // Each row has its own Make, so a dialog ended by one row is not used by the next. Continue
    // and New Policy are expected to stay open, so closing after them is left to code that
    // overrides the handlers.
    ExpectEndings({
        {"request Cancel", Make<PolicyRequestClient>(), CLICK(PolicyRequestClient, cancelButton),
         wxID_CANCEL},
        {"request Escape", Make<PolicyRequestClient>(), PressEscape, wxID_CANCEL},
        {"request Continue", Make<PolicyRequestClient>(), CLICK(PolicyRequestClient, continueButton),
         kStillOpen},
        {"manager Close", Make<RemoteMgr>(), CLICK(RemoteMgr, closeButton), wxID_CANCEL},
        {"manager Escape", Make<RemoteMgr>(), PressEscape, wxID_CANCEL},
        {"manager New Policy", Make<RemoteMgr>(), CLICK(RemoteMgr, newPolicyButton), kStillOpen},
    });
}

TEST(RemoteLayouts, InitialStates) {
    PolicyRequestClient request(nullptr, "test");
    RemoteMgr manager(nullptr, "test");
    // The casts give the braced list one element type; with pointers to two different classes the
    // loop would not compile.
    for (wxDialog* dialog : {static_cast<wxDialog*>(&request), static_cast<wxDialog*>(&manager)}) {
        // wxDEFAULT_DIALOG_STYLE holds both of these flags, so a layout that fell back to the
        // default style would fail here.
        EXPECT_FALSE(dialog->HasFlag(wxCLOSE_BOX)) << dialog->GetTitle();
        EXPECT_FALSE(dialog->HasFlag(wxSYSTEM_MENU)) << dialog->GetTitle();
    }
    EXPECT_EQ(request.GetDefaultItem(), request.continueButton);
    // The leading space is part of the label and is compared too. With no entry selected the
    // string would be empty, so this also shows that a choice is preset.
    EXPECT_EQ(manager.approvalChoice->GetStringSelection(), " Manually approve use of management policies");
}

}  // namespace
