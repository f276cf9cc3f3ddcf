// Links that the dispatcher hands to other flows, end to end against the test
// server: policy links and the hardware's refusal of them, and a server's RSA
// key job on a session link (the question, the sign-in, the write through the
// server's key service, the logout and the outcome).
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <string>
#include <vector>

#include "client/policy/policy_request_dialog.h"
#include "testkit/held_command.h"
#include "tests/client/client_fixture.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/served_while_held.h"
#include "token/features/piv_objects.h"
#include "token/text.h"
#include "vault/management/key_request_messages.h"

namespace Varnock {
namespace {

// The bits go into the `modelCode` mask of the simulated token's management information, where a
// set bit means the feature is off. A mask of 0 leaves both on.
constexpr uint32_t kMasterModifyOff = 0x02;
constexpr uint32_t kCertificatesOff = 0x04;

// `Run` is modal: it returns when the whole flow has ended, so the answers to boxes and dialogs
// have to be queued before it is called. The tests then read what the flow left behind: the boxes
// shown, the recorded sign-ins, the server's commands and the content of the token's slots.
class LinkFlows : public TokenClientTest {
protected:
    // The default token has nothing switched off. A test about a refused feature calls
    // `SetUpWithDisabledFeatures` again with its own mask, after this has run.
    void SetUp() override {
        TokenClientTest::SetUp();
        SetUpWithDisabledFeatures(0);
        PlugUserToken();
    }
    // The host's terms for the generic words (both, or neither applies).
    static void UseTerms() {
        // The two terms are global strings and outlive the test that sets them. Captions use the
        // short one and message texts the long one, so the expected strings here contain both "on
        // Key" and "Security Key".
        UsbTokenTerm = "Key";
        UsbSecurityTokenTerm = "Security Key";
    }
    void TearDown() override {
        // Left set, the terms would change the wording in a later test that expects the generic
        // "This USB token".
        UsbTokenTerm.clear();
        UsbSecurityTokenTerm.clear();
        TokenClientTest::TearDown();
    }
    // The user token, its hardware switching off `features`.
    void SetUpWithDisabledFeatures(uint32_t features) {
        ManagementInfo management;
        management.modelCode = features;
        SetUpUserToken(management);
    }
    int Run(const std::string& rest) { return client_->ProcessVaultLink(Link(rest)); }
    // This is the client's own view of the session, so it can be read while a box is still up.
    bool SignedIn() { return client_->vaultClient.GetSessionInfo().authenticated != 0; }
    // Slots count from 0 here, while a link counts them from 1: `rsa_gen=3` ends up in slot 2. A
    // missing object and an empty one both count as not held.
    bool SlotHolds(int slot) {
        std::vector<uint8_t> content;
        return user_.DataObject(PivSlotObjectTag(slot, user_.Version() >= 112), content) && !content.empty();
    }
    // `key` brings its own leading "&", so "&rsa_gen=3" gives "/?session=<code>&rsa_gen=3".
    static std::string KeyLink(const std::string& key) { return "/?session=" + kSessionCode + key; }
};

TEST_F(LinkFlows, PolicyLinkForATokenThatRefusesAMastersChangesShowsOnlyTheFeatureBox) {
    SetUpWithDisabledFeatures(kMasterModifyOff);
    // The token in use, as an earlier sign-in leaves it.
    ASSERT_EQ(client_->token.SelectFirstOfKind(0), 0);
    Guikit::ScriptMessageBoxes({wxOK});
    // The hardware's refusal returns the same code as a user's cancel, so the box is what tells
    // the two apart.
    EXPECT_EQ(Run("/03-00-00-00-00-01"), kCancelledByUser);
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    const MessageBoxRequest& box = Guikit::ShownMessageBoxes()[0];
    EXPECT_EQ(box.caption, "Feature Not Supported");
    EXPECT_EQ(box.message,
              "This USB token cannot be modified by a non-registered Master because the feature is disabled in "
              "hardware.");
    EXPECT_EQ(box.style, wxOK | wxICON_EXCLAMATION);
    EXPECT_TRUE(Commands().empty()) << "no request reached the server";
}

TEST_F(LinkFlows, PolicyLinkRunsThePolicyRequest) {
    // The handlers are used in the order they are queued. This one checks the class and leaves the
    // dialog open, so that the PIN prompt can come up over it and take the next handler.
    Guikit::OnNextModal([](wxDialog& shown) {
        if (dynamic_cast<wxPolicyRequest*>(&shown) == nullptr)
            Guikit::Fail("the modal dialog is not the policy request");
    });
    // It asks for the token's PIN first; cancelled, the request ends.
    Guikit::OnNextModal([](wxDialog& shown) { Guikit::Click(CurrentPrompt(shown).cancelButton); });
    EXPECT_EQ(Run("/03-00-00-00-00-01"), kCancelledByUser);
    // A cancel by the user is not announced, unlike the hardware's refusal in the test above.
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
}

TEST_F(LinkFlows, EachKeyRequestIsAskedBeforeAnySignIn) {
    UseTerms();
    // `key` is the tail of the link. The slots 3, 1 and 24 include both ends of the range a link
    // may name.
    struct Case {
        const char* key;
        const char* caption;
        const char* text;
    } cases[] = {
        {"&rsa_gen=3", "Generating PKI Certificate on Key",
         "A remote server is attempting to generate a new RSA certificate and key pair on your Security Key. "
         "Would you like to continue?"},
        {"&rsa_import=1", "Importing PKI Key on Key",
         "A remote server is attempting to import an existing RSA key pair onto your Security Key. Would you "
         "like to continue?"},
        {"&rsa_renew=24", "Renewing PKI Certificate on Key",
         "A remote server is attempting to update an existing RSA certificate on your Security Key. Would you "
         "like to continue?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The list of shown boxes grows over the loop, so each case is measured against the count
        // from before it.
        const size_t before = Guikit::ShownMessageBoxes().size();
        Guikit::ScriptMessageBoxes({wxNO});
        EXPECT_EQ(Run(KeyLink(c.key)), kCancelledByUser);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), before + 1);
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.message, c.text);
        EXPECT_EQ(box.style, wxYES_NO | wxICON_INFORMATION);
    }
    // Checked once after the loop, this covers the three declined requests together: a No costs
    // neither a sign-in nor a request to the server's key service.
    EXPECT_TRUE(signIns_.empty());
    EXPECT_TRUE(remote_.ProvenRequests().empty());
}

TEST_F(LinkFlows, BadLinkValuesEndBeforeAnyQuestionOrSignIn) {
    // Slots 0 and 25 lie just outside 1 to 24. `slotTold` marks the cases that explain themselves
    // in a box; a malformed session code ends silently with `kErrorInvalidParameter` instead.
    struct Case {
        const char* name;
        std::string rest;
        int result;
        bool slotTold;
    } cases[] = {
        {"slot 0", KeyLink("&rsa_gen=0"), kCancelledByUser, true},
        {"slot 25", KeyLink("&rsa_import=25"), kCancelledByUser, true},
        {"no slot", KeyLink("&rsa_renew="), kCancelledByUser, true},
        {"code not hexadecimal", "/?session=02zz00000042&rsa_gen=3", kErrorInvalidParameter, false},
        {"code not hexadecimal, no job", "/?session=0200000 0042", kErrorInvalidParameter, false},
    };
    UseTerms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Guikit::ShownMessageBoxes().size();
        if (c.slotTold) Guikit::ScriptMessageBoxes({wxOK});
        EXPECT_EQ(Run(c.rest), c.result);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), before + (c.slotTold ? 1 : 0));
        // The checks below read the last box shown, which for a silent case would be one from an
        // earlier case.
        if (!c.slotTold) continue;
        // Said as it is, not as a failed sign-in.
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Operation Failed");
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().message.ToStdString(),
                  "The server asked for a certificate in a slot that the Security Key does not have: its slots are "
                  "numbered 1 to 24. Nothing was changed on the token.");
    }
    EXPECT_TRUE(signIns_.empty());
    EXPECT_TRUE(Commands().empty()) << "no request reached the server";
}

TEST_F(LinkFlows, AGeneratedKeyIsWrittenToTheSlotBeforeItsNumberThenTheSessionEnds) {
    UseTerms();
    // It starts as true so that the test also fails if the action on the second box never runs.
    bool signedInAtTheEnd = true;
    Guikit::ScriptMessageBoxes({wxYES});
    // The action runs while the outcome box is up, which is the moment at which the session must
    // already be closed. Checking after `Run` alone could not show that order.
    Guikit::ScriptMessageBoxAction(wxOK, [&] { signedInAtTheEnd = SignedIn(); }, 0);
    EXPECT_EQ(Run(KeyLink("&rsa_gen=3")), 0);
    ASSERT_EQ(signIns_.size(), 1u);
    EXPECT_EQ(signIns_[0].sessionCode, kSessionCode);
    // Link slot 3 is slot 2 when counted from 0. Slot 3 is checked as well, to catch a write that
    // forgets to subtract one.
    EXPECT_TRUE(SlotHolds(2));
    EXPECT_FALSE(SlotHolds(3));
    // The link's session code also serves as the identifier of the key request, so the server must
    // have seen that code proven once.
    EXPECT_EQ(remote_.ProvenRequests(), std::vector<std::string>{kSessionCode});
    EXPECT_FALSE(signedInAtTheEnd) << "logged out before the outcome is shown";
    EXPECT_FALSE(SignedIn());
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 2u);
    const MessageBoxRequest& done = Guikit::ShownMessageBoxes()[1];
    EXPECT_EQ(done.caption, "Key Certificate Modified");
    EXPECT_EQ(done.message, "The RSA certificate was written successfully.");
    EXPECT_EQ(done.style, wxOK | wxICON_INFORMATION);
}

// The key job talks to the server from a worker: with its key request held
// by the server, the windows go on serving events.
TEST_F(LinkFlows, TheKeyJobServesEventsWhileTheServerHoldsIt) {
    // The hold has to be in place before `Run` sends the request. `held` is declared before `hold`
    // because the lambdas of `hold` refer to it, so it must be destroyed after it.
    Testkit::HeldCommand held(server_, kCommandKeyData);
    Guikit::ServedWhileHeld hold([&] { return held.Arrived(); }, [&] { held.Release(); });
    Guikit::ScriptMessageBoxes({wxYES, wxOK});
    EXPECT_EQ(Run(KeyLink("&rsa_gen=3")), 0);
    EXPECT_TRUE(hold.Arrived());
    // `Arrived` alone would also be true for a blocking call. `Served` adds that window events
    // were handled during the wait.
    EXPECT_TRUE(hold.Served()) << "the key job ran on the user-interface thread";
    EXPECT_TRUE(SlotHolds(2));
}

TEST_F(LinkFlows, AFailedJobLogsOutBeforeItsErrorBox) {
    UseTerms();
    // The server's key service refuses the request.
    server_.SetHandler(0x55, [](const Testkit::VaultTestServer::Request&) {
        Testkit::VaultTestServer::Reply reply;
        reply.status = 5;
        return reply;
    });
    bool signedInAtTheBox = true;
    Guikit::ScriptMessageBoxes({wxYES});
    Guikit::ScriptMessageBoxAction(wxOK, [&] { signedInAtTheBox = SignedIn(); }, 0);
    // A failed job is reported to the user in its box and returned as `kCancelledByUser`, not as
    // the server's status.
    EXPECT_EQ(Run(KeyLink("&rsa_gen=3")), kCancelledByUser);
    EXPECT_EQ(signIns_.size(), 1u);
    EXPECT_FALSE(signedInAtTheBox);
    EXPECT_FALSE(SlotHolds(2));
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 2u);
    const MessageBoxRequest& failed = Guikit::ShownMessageBoxes()[1];
    EXPECT_EQ(failed.caption, "Operation Failed");
    // A result of 0 means that the message starts with this text. What follows it is not compared.
    EXPECT_EQ(failed.message.Find("Failed to modify certificate data on Security Key. "), 0);
    EXPECT_EQ(failed.style, wxOK | wxICON_ERROR);
}

TEST_F(LinkFlows, CertificatesOffInHardwareRefuseTheJobAfterTheSignIn) {
    SetUpWithDisabledFeatures(kCertificatesOff);
    // The Yes answers the question about the job and the OK closes the refusal, so the user is
    // asked before the hardware's limit is noticed.
    Guikit::ScriptMessageBoxes({wxYES, wxOK});
    EXPECT_EQ(Run(KeyLink("&rsa_gen=3")), kCancelledByUser);
    // A policy link is refused before any request, but here the sign-in has already taken place
    // when the certificate feature is checked. That is why the logout is checked at the end.
    EXPECT_EQ(signIns_.size(), 1u);
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 2u);
    EXPECT_EQ(Guikit::ShownMessageBoxes()[1].caption, "Feature Not Supported");
    EXPECT_EQ(Guikit::ShownMessageBoxes()[1].message,
              "This USB token cannot be used with certificates because the feature is disabled in hardware.");
    EXPECT_FALSE(SlotHolds(2));
    // The refusal comes before the server is asked for the key, so the request is not used up on a
    // token that cannot take it.
    EXPECT_TRUE(remote_.ProvenRequests().empty());
    EXPECT_FALSE(SignedIn()) << "the sign-in was for the job alone";
}

}  // namespace
}  // namespace Varnock
