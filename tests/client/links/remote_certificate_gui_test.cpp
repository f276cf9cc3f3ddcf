// A server's key request written into a token's PIV slot: with the token's
// own rights, through its registered Master unlocked in a second token
// client, a Master that is not the registered one, the questions a CHUID and
// an occupied slot raise, and a key size an older token cannot hold.
#include <gtest/gtest.h>

#include <memory>

#include "account/token_client.h"
#include "client/certificates/certificate_helpers.h"
#include "client/prompt/usb_portal_prompt.h"
#include "tests/client/master_fixture.h"
#include "testkit/vault_server_items.h"
#include "testkit/vault_server_remote.h"
#include "testkit/vault_test_server.h"
#include "token/features/piv_objects.h"
#include "vault/management/key_request_messages.h"
#include "vault/status.h"

namespace MasterTests {
namespace {

using Varnock::kCancelledByUser;
using Varnock::kKeyRequestGenerate;
using Varnock::kKeyRequestImport;

constexpr char kUserPin[] = "1357";  // set when the fixture registers a token

// The tests call `WriteRemoteCertificate` directly on a connected client, without a link or a
// server sign-in. Slots therefore count from 0 throughout, and the request identifiers are plain
// strings chosen by each test.
class RemoteCertificateTest : public MasterDialogTest {
protected:
    // The item and remote handlers are installed before the server starts, and the client connects
    // last because it needs the port of the running server.
    void SetUp() override {
        MasterDialogTest::SetUp();
        items_.Install(server_);
        remote_.Install(server_);
        ASSERT_TRUE(server_.Start());
        client_ = std::make_unique<Varnock::TokenClient>();
        ASSERT_EQ(client_->vaultClient.Connect("localhost", server_.Port(), 5000), 0);
    }
    void TearDown() override {
        // The client goes first, while the server it is connected to is still running.
        client_.reset();
        server_.Stop();
        MasterDialogTest::TearDown();
    }

    // The token as the sign-in leaves it: selected, its PIN verified.
    Testkit::TokenSimulator& SignedIn(const std::string& description, uint32_t serial = 20) {
        Testkit::TokenSimulator& sim = Registered(kOrdinaryKind, serial, description);
        EXPECT_EQ(client_->token.SelectById(sim.AppletId()), 0);
        // The verified PIN is a precondition of the write. Without it the call fails with
        // `kErrorAccessDenied` before it turns to a Master, as `RightsThatNoMasterCanGive` shows.
        EXPECT_EQ(client_->token.VerifyPin(kUserPin), 0);
        return sim;
    }
    // A card-management key the token handle does not know: only the
    // registered Master can write.
    static void CustomManagementKey(Testkit::TokenSimulator& sim) {
        // The key is changed on the simulator alone, behind the client's back, so a write with the
        // token's own rights no longer succeeds and the Master path is taken.
        sim.Features().managementKey.assign(24, 0x5A);
    }
    static bool SlotHolds(const Testkit::TokenSimulator& sim, int slot) {
        std::vector<uint8_t> content;
        return sim.DataObject(Varnock::PivSlotObjectTag(slot, sim.Version() >= 112), content) &&
               !content.empty();
    }
    // A Master's PIN typed into the next PIN prompt.
    static void AnswerPrompt(const std::string& pin) {
        // `pin` is captured by value because the handler runs later, when the prompt opens, and
        // the argument of `AnswerPrompt` may be gone by then.
        Guikit::OnNextModal([pin](wxDialog& dialog) {
            auto* prompt = dynamic_cast<Varnock::wxUsbPortalPrompt*>(&dialog);
            if (prompt == nullptr) return Guikit::Fail("the modal dialog is not the PIN prompt");
            // The PIN field stays disabled until a suitable token has been recognized, so typing
            // at once could be lost.
            if (!WaitFor([&] { return prompt->ReadyForInput() && prompt->pinEdit->IsEnabled(); }, 10000))
                return Guikit::Fail("the prompt never became ready");
            Guikit::Type(prompt->pinEdit, pin);
            Guikit::Click(prompt->okButton);
        });
    }
    // The list covers the whole test so far. Tests that loop over cases cut off the part that was
    // there before the current call.
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const MessageBoxRequest& box : Guikit::ShownMessageBoxes())
            captions.push_back(box.caption.utf8_string());
        return captions;
    }

    Testkit::VaultTestServer server_{{}};
    Testkit::VaultServerItems items_;
    // `remote_` is built from `items_`, so `items_` has to be declared before it. Members are
    // constructed in the order of declaration.
    Testkit::VaultServerRemote remote_{items_};
    std::unique_ptr<Varnock::TokenClient> client_;
};

TEST_F(RemoteCertificateTest, OwnRightsWriteWithoutQuestions) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& token = SignedIn("Ann");
    // A Master is plugged in, but the token's own card-management key is enough, so neither a
    // question nor a prompt appears. With 0-based slots, 2 is the third slot.
    EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestGenerate, 2, "GENERATE0001"), 0);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_TRUE(Guikit::OpenModals().empty());
    EXPECT_TRUE(SlotHolds(token, 2));
    EXPECT_EQ(remote_.ProvenRequests(), std::vector<std::string>{"GENERATE0001"});
    // No token, or no such slot.
    EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestGenerate, 24, "GENERATE0002"),
              Varnock::kErrorGenFailure);
    // The call above failed on slot 24, one past the last 0-based slot, 23. From here the slot is
    // valid and the token is what is missing; both give the same error.
    Unplug(token);
    EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestGenerate, 1, "GENERATE0003"),
              Varnock::kErrorGenFailure);
}

TEST_F(RemoteCertificateTest, ChuidAndOccupiedSlotAreAskedFirst) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& token = SignedIn("Ann");
    // The content does not matter for the question; these three bytes are enough to count as an
    // existing CHUID.
    token.SetDataObject(Varnock::kTagChuid, {0x3E, 0x01, 0xAA});
    // 32 bytes or less count as an empty slot.
    token.SetDataObject(Varnock::PivSlotObjectTag(0, true), std::vector<uint8_t>(32, 0x01));
    // The 40 certificate bytes alone exceed the 32 that still count as empty, so this slot is
    // occupied, while slot 0 sits exactly on the limit.
    token.SetDataObject(Varnock::PivSlotObjectTag(1, true),
                        Varnock::EncodeCertificateObject(std::vector<uint8_t>(40, 1), 0));
    // The order matters because the cases share one token. The first two are declined and change
    // nothing: one at the CHUID question, the other after a Yes to it. The third writes slot 0 and
    // removes the CHUID, which is why the fourth is asked about the certificate alone.
    struct Case {
        int slot;
        std::vector<int> answers;
        std::vector<std::string> captions;
        int result;
    } cases[] = {
        {0, {wxNO}, {"CHUID Already Exists"}, kCancelledByUser},
        {1, {wxYES, wxNO}, {"CHUID Already Exists", "Certificate Already Exists"}, kCancelledByUser},
        {0, {wxYES}, {"CHUID Already Exists"}, 0},
        // The write cleared the CHUID.
        {1, {wxYES}, {"Certificate Already Exists"}, 0},
    };
    for (const Case& c : cases) {
        const size_t before = Guikit::ShownMessageBoxes().size();
        Guikit::ScriptMessageBoxes(c.answers);
        EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestImport, c.slot,
                                                  "IMPORTED000" + std::to_string(c.slot)),
                  c.result);
        const std::vector<std::string> all = Captions();
        // Comparing just the captions added by this call proves both that the expected questions
        // came in order and that no further one did.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.captions);
    }
    const MessageBoxRequest& occupied = Guikit::ShownMessageBoxes().back();
    // No is the default button, so pressing Enter by accident does not replace an existing
    // certificate.
    EXPECT_EQ(occupied.style, wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
    // Four calls were made and two are listed. The declined ones used the same identifiers but
    // ended before the server was asked, so a No leaves the request available.
    EXPECT_EQ(remote_.ProvenRequests(), (std::vector<std::string>{"IMPORTED0000", "IMPORTED0001"}));
}

TEST_F(RemoteCertificateTest, RegisteredMasterWritesWhenTheKeyIsNotKnown) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& token = SignedIn("Ann");
    CustomManagementKey(token);
    MasterToken().ForgetCredentials();  // the second token client unlocks it itself
    // The flow first explains in a box that a Master is required, and after OK it opens the PIN
    // prompt. The two answers are queued in separate scripts, one for boxes and one for modal
    // dialogs.
    Guikit::ScriptMessageBoxes({wxOK});
    AnswerPrompt(kMasterPin);
    EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestGenerate, 3, "GENERATE0004"), 0);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Registered Master Required"});
    // Cancel is offered on this box, which the second half of the test uses.
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].style, wxOK | wxCANCEL | wxICON_INFORMATION);
    EXPECT_TRUE(SlotHolds(token, 3));
    EXPECT_EQ(remote_.ProvenRequests(), std::vector<std::string>{"GENERATE0004"});

    // Declined: nothing is asked of a Master.
    Guikit::ScriptMessageBoxes({wxCANCEL});
    // No prompt answer is queued for this call, because the cancel has to end it at the box.
    EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestGenerate, 4, "GENERATE0005"), kCancelledByUser);
    EXPECT_FALSE(SlotHolds(token, 4));
}

TEST_F(RemoteCertificateTest, AnotherMasterIsRefusedUntilTheRegisteredOneComes) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& token = SignedIn("Ann");
    CustomManagementKey(token);
    // References to both simulators are kept so that they can be swapped in the middle of the
    // flow.
    Testkit::TokenSimulator& registered = MasterSim();
    Testkit::TokenSimulator& other = Blank(0x81, 11);
    other.SetDataObject(Varnock::kTagDescription, Bytes("Other teacher"));
    // The other Master gets its own PIN and is unlocked correctly, so the refusal is due to which
    // Master it is and not to a wrong PIN.
    Testkit::SetSimTokenPin(other, "9753");
    UnplugMaster();
    Plug(other);

    // The full sequence is the information box with OK, the prompt with the other Master's PIN,
    // the refusal box during which the tokens are swapped, and the prompt again with the
    // registered Master's PIN.
    Guikit::ScriptMessageBoxes({wxOK});
    AnswerPrompt("9753");
    // The other Master is refused; the registered one is brought while the box is up.
    Guikit::ScriptMessageBoxAction(
        wxOK,
        [&] {
            // The swap happens while the refusal box is still open, as a user would do it. OK then
            // makes the flow ask for a Master again, and it finds the right one.
            Unplug(other);
            Plug(registered);
        },
        0);
    AnswerPrompt(kMasterPin);
    EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestGenerate, 5, "GENERATE0006"), 0);
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"Registered Master Required", "Registered Master Required"}));
    // Both boxes have the same caption, so the text has to show that the second one is the
    // refusal.
    EXPECT_NE(Guikit::ShownMessageBoxes()[1].message.Find("cannot be found"), wxNOT_FOUND);
    EXPECT_TRUE(SlotHolds(token, 5));

    // Refused and then cancelled.
    Unplug(registered);
    Plug(other);
    // The OK starts the attempt and the Cancel answers the refusal, so one prompt is opened and
    // nothing is written.
    Guikit::ScriptMessageBoxes({wxOK, wxCANCEL});
    AnswerPrompt("9753");
    EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestGenerate, 6, "GENERATE0007"), kCancelledByUser);
    EXPECT_FALSE(SlotHolds(token, 6));
}

TEST_F(RemoteCertificateTest, AMasterTokenNeedsItsGrandMaster) {
    // Kind 0x82 is plugged in as the Master here because the token to be written is itself a
    // Master of kind 0x81, registered by it.
    PlugMaster(0x82, 10);
    Testkit::TokenSimulator& grandMaster = MasterSim();
    Testkit::TokenSimulator& token = Registered(0x81, 40, "Teacher 2");
    CustomManagementKey(token);
    // `SignedIn` registers tokens of the ordinary kind, so selection and PIN are done by hand for
    // this one.
    ASSERT_EQ(client_->token.SelectById(token.AppletId()), 0);
    ASSERT_EQ(client_->token.VerifyPin(kUserPin), 0);
    // With the GrandMaster removed and an ordinary Master plugged in below, the prompt opens with
    // a token present that is of the wrong kind.
    UnplugMaster();
    Testkit::TokenSimulator& master = Blank(0x81, 50);
    master.SetDataObject(Varnock::kTagDescription, Bytes("Teacher 3"));
    Testkit::SetSimTokenPin(master, "9753");
    Plug(master);

    Guikit::ScriptMessageBoxes({wxOK});
    Guikit::OnNextModal([&](wxDialog& dialog) {
        auto* prompt = dynamic_cast<Varnock::wxUsbPortalPrompt*>(&dialog);
        if (prompt == nullptr) return Guikit::Fail("the modal dialog is not the PIN prompt");
        // A Master is plugged in, but only a GrandMaster will do.
        auto status = [prompt] {
            wxString text = prompt->statusText->GetLabel();
            // The label may be broken over several lines to fit the window, so the breaks are
            // turned into spaces before the text is compared.
            text.Replace("\n", " ");
            return text.utf8_string();
        };
        EXPECT_TRUE(WaitFor([&] { return status() == "Please connect a GrandMaster to continue."; }))
            << status();
        // The disabled field proves that the plugged Master is not accepted for a PIN, whatever is
        // typed.
        EXPECT_FALSE(prompt->pinEdit->IsEnabled());
        // The right token arrives while the prompt is open. The prompt has to notice it without
        // being reopened and then enable the PIN field.
        Plug(grandMaster);
        if (!WaitFor([&] { return prompt->ReadyForInput() && prompt->pinEdit->IsEnabled(); }, 10000))
            return Guikit::Fail("the prompt never became ready");
        Guikit::Type(prompt->pinEdit, kMasterPin);
        Guikit::Click(prompt->okButton);
    });
    EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestGenerate, 0, "GENERATE0009"), 0);
    EXPECT_TRUE(SlotHolds(token, 0));
}

TEST_F(RemoteCertificateTest, RightsThatNoMasterCanGive) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& token = SignedIn("Ann");
    // This clears the client's credentials and leaves the simulator as it was, so the token is
    // still selected but its PIN is no longer known.
    client_->token.ForgetCredentials();  // no PIN: not even the Master path
    EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestGenerate, 1, "GENERATE0008"),
              Varnock::kErrorAccessDenied);
    // The refusal is silent: not even the box that asks for the registered Master is shown.
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_FALSE(SlotHolds(token, 1));
}

TEST_F(RemoteCertificateTest, KeySizeAnOlderTokenCannotHold) {
    PlugMaster(0x81, 10);
    remote_.SetImportedKeyBits(1536);
    // The same 1536-bit key is refused in two ways. Version 111 gets a box and `kCancelledByUser`,
    // while 114 returns `kErrorNotSupported` without a box.
    struct Case {
        int version;
        int result;
        std::vector<std::string> captions;
    } cases[] = {
        {111, kCancelledByUser, {"Public Key Type Not Supported"}},
        {114, Varnock::kErrorNotSupported, {}},
    };
    uint32_t serial = 20;
    for (const Case& c : cases) {
        // The serial is raised before use, so the two tokens get 21 and 22 and do not share an
        // identity.
        Testkit::TokenSimulator& token = Registered(kOrdinaryKind, ++serial, "Ann");
        // The version is set before the token is selected, so the client cannot have read another
        // one from it.
        token.SetVersion(c.version);
        ASSERT_EQ(client_->token.SelectById(token.AppletId()), 0);
        ASSERT_EQ(client_->token.VerifyPin(kUserPin), 0);
        const size_t before = Guikit::ShownMessageBoxes().size();
        if (!c.captions.empty()) Guikit::ScriptMessageBoxes({wxOK});
        EXPECT_EQ(client_->WriteRemoteCertificate(kKeyRequestImport, 0, "IMPORTED0009"), c.result)
            << c.version;
        const std::vector<std::string> all = Captions();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.captions);
        // Removed so that the next case does not find two ordinary tokens connected.
        Unplug(token);
    }
}

}  // namespace
}  // namespace MasterTests
