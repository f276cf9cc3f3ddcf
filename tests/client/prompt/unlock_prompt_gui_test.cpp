// The PIN prompt on simulated tokens: waiting for the right token, the PIN
// and the security answer, remote approval by the test server, queued
// management, and Cancel.
#include <wx/msgdlg.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "client/token_ui.h"
#include "testkit/sim_token_setup.h"
#include "tests/client/client_fixture.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/memory_scan.h"
#include "token/card/card_connection.h"
#include "token/text.h"
#include "token/handle/token_handle.h"
#include "vault/status.h"

namespace Varnock {
namespace {

// Drives the real prompt through its controls while simulated tokens and test servers answer
// behind it. Unlock goes through the client's UnlockToken and yields its status, while RunPrompt
// opens a prompt directly and yields the dialog's result. Both block until the prompt closes, so
// the callback that types, clicks and checks has to be handed over beforehand. Message boxes get
// their answers from a script set up before the prompt opens, and their texts are read back
// afterwards. The approval tests reuse all this with a token whose security level calls for its
// management server.
class UnlockPrompt : public TokenClientTest {
protected:
    // Waits for the prompt to be ready for the PIN, types it and presses OK.
    static void EnterPin(wxUsbPortalPrompt& prompt, const wxString& pin) {
        // Both conditions count: typing before the prompt is ready or while the field is disabled
        // would test nothing. The failure carries the status text, which tells where the prompt
        // got stuck.
        if (!PumpUntil([&] { return prompt.ReadyForInput() && prompt.pinEdit->IsEnabled(); }))
            Guikit::Fail("the prompt never became ready: " + StatusOf(prompt));
        Guikit::Type(prompt.pinEdit, pin);
        Guikit::Click(prompt.okButton);
    }
    // Runs UnlockToken; `whileShown` drives the prompt.
    int Unlock(uint8_t rights, int filter, bool anyToken,
               std::function<void(wxUsbPortalPrompt&)> whileShown) {
        // Registered before UnlockToken, because that call returns only when the dialog has
        // closed. The callback is captured by value and gets the dialog as the prompt it is.
        Guikit::OnNextModal([whileShown](wxDialog& dialog) { whileShown(CurrentPrompt(dialog)); });
        return client_->UnlockToken(rights, filter, anyToken);
    }
    // A prompt of our own, for what UnlockToken does not set.
    int RunPrompt(const VaultLink& link, uint8_t rights, std::function<void(wxUsbPortalPrompt&)> whileShown,
                  bool offerPersonalization = true) {
        // The link and offerPersonalization are what UnlockToken gives no way to choose. The flag
        // is set after construction but before the modal run, so it is in place when the prompt
        // starts to work.
        wxUsbPortalPrompt prompt(nullptr, link, client_.get(), rights, 0, true);
        prompt.offerPersonalization = offerPersonalization;
        return Guikit::RunModal(prompt, [&] { whileShown(prompt); });
    }
    // Collects the texts in the order the boxes were shown; tests that care about caption or style
    // read ShownMessageBoxes themselves.
    std::vector<wxString> Messages() {
        std::vector<wxString> out;
        for (const auto& box : Guikit::ShownMessageBoxes()) out.push_back(box.message);
        return out;
    }
};

// The PIN is verified on the token directly, without the prompt. UnlockToken must then find the
// right already held and return 0 without opening a dialog.
TEST_F(UnlockPrompt, RightsAlreadyHeldShowNoDialog) {
    SetUpUserToken();
    PlugUserToken();
    ASSERT_EQ(client_->token.SelectFirstOfKind(0), 0);
    ASSERT_EQ(client_->token.VerifyPin("1234"), 0);
    EXPECT_EQ(client_->UnlockToken(kRightPin, 0, false), 0);
    EXPECT_TRUE(Guikit::OpenModals().empty());
}

TEST_F(UnlockPrompt, PinUnlocksAndTheTitleCarriesTheTerms) {
    SetUpUserToken();
    PlugUserToken();
    // The terms are globals, so they are set before the prompt builds its title and labels: with
    // "Key" the title reads "Enter Key PIN".
    UsbTokenTerm = "Key";
    UsbSecurityTokenTerm = "Security Key";
    const int result = Unlock(kRightPin, 0, true, [](wxUsbPortalPrompt& prompt) {
        EXPECT_EQ(prompt.GetTitle(), "Enter Key PIN");
        ExpectStatus(prompt, "Ann");
        EXPECT_EQ(prompt.descriptionLabel->GetLabel(), " Description:");
        EXPECT_FALSE(prompt.descriptionLabel->IsShown());
        EXPECT_FALSE(prompt.answerEdit->IsShown());
        EXPECT_FALSE(prompt.personalizeNowButton->IsShown());
        EXPECT_FALSE(prompt.softTokenSignInButton->IsShown()) << "a hardware-token link";
        EXPECT_FALSE(prompt.okButton->IsEnabled()) << "no PIN yet";
        ASSERT_TRUE(PumpUntil([&] { return prompt.ReadyForInput() && prompt.pinEdit->IsEnabled(); }));
        // Twelve characters are typed and the first eight stay, so the limit applies while typing
        // and not only when OK is pressed.
        Guikit::Type(prompt.pinEdit, "1234567890ab");
        EXPECT_EQ(prompt.pinEdit->GetValue(), "12345678") << "no more than the token's longest PIN";
        // The field must be emptied first, since EnterPin types into whatever is there and does
        // not clear it.
        prompt.pinEdit->ChangeValue(wxString());
        EnterPin(prompt, "1234");
    });
    // Cleared before the result is checked, so the changed terms do not carry over into the tests
    // that run after this one in the same process.
    UsbTokenTerm.clear();
    UsbSecurityTokenTerm.clear();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(client_->UnlockToken(kRightPin, 0, true), 0) << "the PIN is cached: no second prompt";
}

// The filter value 1 asks for a Master or GrandMaster. The plugged ordinary token does not satisfy
// it, so the prompt keeps waiting with the PIN field and OK disabled, and Cancel is the way out.
TEST_F(UnlockPrompt, MasterFilterWaitsOverAnOrdinaryToken) {
    SetUpUserToken();
    PlugUserToken();
    EXPECT_EQ(Unlock(kRightPin, 1, true,
                     [](wxUsbPortalPrompt& prompt) {
                         ExpectStatus(prompt, "Connect a Master or GrandMaster to continue.");
                         EXPECT_FALSE(prompt.okButton->IsEnabled());
                         EXPECT_FALSE(prompt.pinEdit->IsEnabled());
                         Guikit::Click(prompt.cancelButton);
                     }),
              kTokenStaysLocked);
}

TEST_F(UnlockPrompt, UnplugAndReplug) {
    SetUpUserToken();
    PlugUserToken();
    // Selecting the token first, together with anyToken being false, ties the prompt to this very
    // token. That is why the status after unplugging asks to reconnect the expected token and not
    // just to connect one.
    ASSERT_EQ(client_->token.SelectFirstOfKind(0), 0);
    EXPECT_EQ(Unlock(kRightPin, 0, false,
                     [this](wxUsbPortalPrompt& prompt) {
                         ExpectStatus(prompt, "Ann");
                         // Two characters are enough to enable OK, so the check after unplugging
                         // shows that OK is disabled by the token's absence and not by an empty
                         // field.
                         Guikit::Type(prompt.pinEdit, "12");
                         EXPECT_TRUE(prompt.okButton->IsEnabled());
                         UnplugUserToken();
                         ExpectStatus(prompt, "Reconnect the expected USB token in order to continue.");
                         EXPECT_FALSE(prompt.okButton->IsEnabled());
                         EXPECT_FALSE(prompt.ReadyForInput());
                         PlugUserToken();
                         ExpectStatus(prompt, "Ann");
                         // Anything left of the earlier "12" would otherwise stand in front of the
                         // PIN, giving "121234" instead of "1234".
                         prompt.pinEdit->ChangeValue("");
                         EnterPin(prompt, "1234");
                     }),
              0);
}

TEST_F(UnlockPrompt, WrongPinsAreReportedAndThePromptStaysOpen) {
    SetUpUserToken();
    PlugUserToken();
    // One answer for each of the four attempts. The simulated token allows three tries: the first
    // wrong PIN leaves 2, the second 1, the third blocks the PIN, and the fourth is turned down
    // because it is already blocked.
    Guikit::ScriptMessageBoxes({wxOK, wxOK, wxOK, wxOK});
    EXPECT_EQ(Unlock(kRightPin, 0, true,
                     [](wxUsbPortalPrompt& prompt) {
                         for (int i = 0; i < 4; ++i) {
                             EnterPin(prompt, "9999");
                             // Checked after every attempt, the blocked ones included. EnterPin
                             // depends on it as well, since it would add the next PIN to any text
                             // left behind.
                             EXPECT_TRUE(prompt.pinEdit->IsEmpty()) << "the field is cleared";
                         }
                         Guikit::Click(prompt.cancelButton);
                     }),
              kTokenStaysLocked);
    EXPECT_EQ(Messages(),
              (std::vector<wxString>{
                  "The password you specified was incorrect. There are 2 tries remaining.",
                  "The password you specified was incorrect. There is 1 try remaining.",
                  "The password you specified was incorrect. The password is now blocked because it "
                  "was entered wrong too many times.",
                  "The password could not be verified because it is blocked.",
              }));
    // All four boxes share caption and error icon, whether the PIN was wrong or already blocked.
    for (const auto& box : Guikit::ShownMessageBoxes()) {
        EXPECT_EQ(box.caption, "Verification Failed");
        EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
    }
}

// A wrong PIN is cleared from the field for the next try, and the field's
// text is never copied on the way: no wide copy of it is left in memory.
TEST_F(UnlockPrompt, AClearedPinLeavesNoCopyInMemory) {
    SetUpUserToken();
    PlugUserToken();
    Guikit::ScriptMessageBoxes({wxOK});
    const std::string pin = "97531864";  // as long as the field takes: every digit reaches it
    // For "97531864" the tail is "1864". Searching for the second half also finds a copy that
    // holds only the end of the PIN, and the test's own narrow strings do not match a search for
    // wide text.
    const std::string tail = pin.substr(4);
    EXPECT_EQ(
        Unlock(kRightPin, 0, true,
               [&](wxUsbPortalPrompt& prompt) {
                   if (!PumpUntil([&] { return prompt.ReadyForInput() && prompt.pinEdit->IsEnabled(); }))
                       return Guikit::Fail("the prompt never became ready");
                   // Key by key: the test itself holds no wide copy.
                   for (char c : pin) Guikit::Type(prompt.pinEdit, wxString(c));
                   // The length is taken from the last position, because reading the value would
                   // create the very wide copy the test looks for.
                   EXPECT_EQ(prompt.pinEdit->GetLastPosition(), static_cast<long>(pin.size()))
                       << "the whole PIN is in the field";
                   Guikit::Click(prompt.okButton);
                   EXPECT_TRUE(prompt.pinEdit->IsEmpty()) << "the field is cleared";
                   // Searched while the prompt is still open, so a copy held by the prompt or its
                   // field would be found; the search after Unlock covers what outlives the
                   // dialog.
                   EXPECT_FALSE(Guikit::MemoryHoldsWide(tail)) << "after the wrong PIN";
                   Guikit::Click(prompt.cancelButton);
               }),
        kTokenStaysLocked);
    EXPECT_FALSE(Guikit::MemoryHoldsWide(tail)) << "after the prompt";
}

TEST_F(UnlockPrompt, ReplugWhileAWrongPinIsReported) {
    SetUpUserToken();
    PlugUserToken();
    // The message box action is scripted before the prompt exists, so it reaches the prompt
    // through this pointer, which the callback fills in before it enters the wrong PIN.
    wxUsbPortalPrompt* shown = nullptr;
    Guikit::ScriptMessageBoxAction(
        wxOK,
        [&] {
            // The timer runs behind the box, as on screen.
            UnplugUserToken();
            // With anyToken true the prompt asks for any security token here, where
            // UnplugAndReplug, with a token already chosen, is told to reconnect the expected one.
            ExpectStatus(*shown, "Please connect a USB security token to continue.");
            PlugUserToken();
        },
        1000);
    EXPECT_EQ(Unlock(kRightPin, 0, true,
                     [&](wxUsbPortalPrompt& prompt) {
                         shown = &prompt;
                         EnterPin(prompt, "9999");
                         // The token was replugged behind the box, so the prompt has to recognize
                         // it again before the second PIN is typed.
                         ExpectStatus(prompt, "Ann");
                         EnterPin(prompt, "1234");
                     }),
              0);
    // Only the wrong PIN is reported; unplugging and replugging behind the box adds no message of
    // its own.
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(UnlockPrompt, QuestionAndAnswer) {
    // The second of the three question slots is empty and is left out of the list. "Home town?"
    // therefore moves from the third slot to index 1, and its answer must still be matched to the
    // third slot's "Oslo".
    SetUpUserToken(ManagementInfo{}, {"First pet?", "", "Home town?"}, {"Rex", "", "Oslo"});
    PlugUserToken();
    EXPECT_EQ(Unlock(kRightPin | kRightAnswer, 0, true,
                     [](wxUsbPortalPrompt& prompt) {
                         ExpectStatus(prompt, "Ann");
                         ASSERT_TRUE(prompt.answerEdit->IsShown());
                         ASSERT_EQ(prompt.questionChoice->GetCount(), 2u);
                         EXPECT_EQ(prompt.questionChoice->GetString(1), "Home town?");
                         prompt.questionChoice->SetSelection(1);
                         Guikit::Type(prompt.pinEdit, "1234");
                         // The PIN alone must not enable OK when the answer is asked for too; it
                         // takes both fields.
                         EXPECT_FALSE(prompt.okButton->IsEnabled()) << "no answer yet";
                         Guikit::Type(prompt.answerEdit, "Oslo");
                         Guikit::Click(prompt.okButton);
                     }),
              0);
    // Asks for the same two rights again with no callback registered to drive a prompt.
    EXPECT_EQ(client_->UnlockToken(kRightPin | kRightAnswer, 0, true), 0) << "PIN and answer are cached";
}

TEST_F(UnlockPrompt, TokenLockedWithoutQuestions) {
    SetUpUserToken();
    PlugUserToken();
    // This token is personalized but holds no questions, so the answer right cannot be gained. The
    // field stays visible but disabled next to the explanation, and even a typed PIN leaves OK
    // disabled.
    EXPECT_EQ(Unlock(kRightPin | kRightAnswer, 0, true,
                     [](wxUsbPortalPrompt& prompt) {
                         ExpectStatus(prompt, "Ann");
                         ASSERT_EQ(prompt.questionChoice->GetCount(), 1u);
                         EXPECT_EQ(prompt.questionChoice->GetString(0),
                                   "Personalization is locked by the registered Master.");
                         EXPECT_TRUE(prompt.answerEdit->IsShown());
                         EXPECT_FALSE(prompt.answerEdit->IsEnabled());
                         Guikit::Type(prompt.pinEdit, "1234");
                         EXPECT_FALSE(prompt.okButton->IsEnabled()) << "no answer can be given";
                         Guikit::Click(prompt.cancelButton);
                     }),
              kTokenStaysLocked);
}

TEST_F(UnlockPrompt, NoQuestionsChecksThePinOnly) {
    // A token that is not personalized, in the personalization flow's prompt.
    SetUpUserToken();
    // The empty description is what makes the token count as not personalized. Together with
    // offerPersonalization set to false, the prompt then asks for the PIN instead of showing the
    // personalization button.
    user_.SetDataObject(kTagDescription, {});
    PlugUserToken();
    VaultLink link;
    link.hardware_session = 1;
    EXPECT_EQ(RunPrompt(
                  link, kRightPin | kRightAnswer,
                  [](wxUsbPortalPrompt& prompt) {
                      PumpUntil([&] { return prompt.ReadyForInput(); });
                      ASSERT_EQ(prompt.questionChoice->GetCount(), 1u);
                      EXPECT_EQ(prompt.questionChoice->GetString(0), "No security questions are available.");
                      // Unlike on the locked token, the question and answer controls are hidden
                      // here, and the PIN alone closes the prompt with OK although the answer
                      // right was asked for.
                      EXPECT_FALSE(prompt.questionChoice->IsShown());
                      EXPECT_FALSE(prompt.answerEdit->IsShown());
                      EnterPin(prompt, "1234");
                  },
                  false),
              wxID_OK);
}

TEST_F(UnlockPrompt, UnpersonalizedTokenOffersPersonalization) {
    SetUpUserToken();
    user_.SetDataObject(kTagDescription, {});
    PlugUserToken();
    EXPECT_EQ(Unlock(kRightPin, 0, true,
                     [](wxUsbPortalPrompt& prompt) {
                         // The same kind of token as in the test before, but with the offer left
                         // on: the button takes the place of the PIN field.
                         ExpectStatus(prompt, "This USB token must be personalized in order to continue.");
                         EXPECT_TRUE(prompt.personalizeNowButton->IsShown());
                         EXPECT_FALSE(prompt.pinEdit->IsShown());
                         // The personalization flow: its registration question, left for later.
                         Guikit::OnNextModal([](wxDialog& question) {
                             EXPECT_EQ(question.GetTitle(), "USB token Registration Needed");
                             question.EndModal(wxID_CANCEL);
                         });
                         // The click opens the registration question, so its handler is registered
                         // just before; the one for the prompt has been used up by then.
                         Guikit::Click(prompt.personalizeNowButton);
                     }),
              kTokenStaysLocked)
        << "personalization runs on its own; the token stays locked";
}

// Remote approval: the token asks its management server (the test server).
class ApprovalPrompt : public UnlockPrompt {
protected:
    // `known`: the server knows the token (a first login, before the level
    // asked for approval, registered it).
    void SetUpApprovingToken(const std::string& server, bool known = false) {
        SetUpUserToken();
        PlugUserToken();
        // The association comes before the approval level is written, since that first login has
        // to go through without an approval.
        if (known) AssociateUserToken();
        ManagementInfo management;
        management.securityLevel = kRightPin | kRightOnlineApproval;
        management.managementServer = server;
        // Written to the token after it was plugged in; a prompt opened later reads the new level
        // and the server address from there.
        user_.SetDataObject(0x5FC506, EncodeManagementInfo(management));
    }
};

TEST_F(ApprovalPrompt, ApprovedByTheServer) {
    SetUpApprovingToken(ServerText(), true);
    // The count is taken after the set-up, which already talked to the server when it registered
    // the token. Only requests made by the prompt can raise it.
    const size_t before = server_.Requests().size();
    EXPECT_EQ(Unlock(kRightPin, 0, true, [](wxUsbPortalPrompt& prompt) { EnterPin(prompt, "1234"); }), 0);
    // 0x5A is the approval request, so it must be the last command the prompt's run sent to the
    // server.
    EXPECT_EQ(Commands().back(), 0x5A);
    EXPECT_GT(server_.Requests().size(), before);
}

TEST_F(ApprovalPrompt, RefusedTokenIsBlocked) {
    SetUpApprovingToken(ServerText());  // the server does not know the token: 5
    EXPECT_EQ(Unlock(kRightPin, 0, true,
                     [](wxUsbPortalPrompt& prompt) {
                         // The refusal shows before any PIN is typed: the prompt asks the server
                         // on its own and then keeps the PIN field disabled.
                         ExpectStatus(prompt, "This USB token has been blocked and cannot be used.");
                         EXPECT_FALSE(prompt.pinEdit->IsEnabled());
                         Guikit::Click(prompt.cancelButton);
                     }),
              kTokenStaysLocked);
}

TEST_F(ApprovalPrompt, UnreachableServerIsReportedOnOk) {
    // Port 1 on the local machine stands for a server that does not answer. The prompt still takes
    // the PIN and reports the failed approval once OK is pressed.
    SetUpApprovingToken("localhost:1");
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(Unlock(kRightPin, 0, true,
                     [](wxUsbPortalPrompt& prompt) {
                         EnterPin(prompt, "1234");
                         EXPECT_TRUE(prompt.IsModal()) << "the prompt stays open";
                         Guikit::Click(prompt.cancelButton);
                     }),
              kTokenStaysLocked);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(
        Messages()[0],
        "There was an error while requesting remote approval from the server. Please check your Internet "
        "connectivity and try again.");
    // An exclamation icon, where a wrong PIN brings an error icon: the failure lies with the
    // connection and can be tried again.
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].style, wxOK | wxICON_EXCLAMATION);
}

TEST_F(ApprovalPrompt, CancelWhileTheServerIsSilentEndsTheWait) {
    // A server that holds the approval until the test ends.
    Testkit::VaultTestServer silent{{}};
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Atomic because the handler sets it on the server's side while the test's own loop polls it.
    std::atomic<bool> asked{false};
    silent.SetHandler(0x5A, [&](const Testkit::VaultTestServer::Request&) {
        asked = true;
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate guards against spurious wake-ups and against a release that came before
        // the wait; the 60 seconds keep the handler from waiting forever if the test never
        // releases it.
        released.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        Testkit::VaultTestServer::Reply reply;
        reply.close = true;
        return reply;
    });
    ASSERT_TRUE(silent.Start());
    SetUpApprovingToken("localhost:" + std::to_string(silent.Port()));
    std::chrono::steady_clock::time_point cancelled;
    EXPECT_EQ(Unlock(kRightPin, 0, true,
                     [&](wxUsbPortalPrompt& prompt) {
                         // Cancel is pressed only once the server has the request, so the wait
                         // being ended is the one for the approval and not an earlier step.
                         ASSERT_TRUE(PumpUntil([&] { return asked.load(); }));
                         EXPECT_EQ(prompt.Worker().state, PortalPromptWorker::kApproving);
                         // Taken before the click, so the measured time covers the whole way from
                         // Cancel to the return of Unlock.
                         cancelled = std::chrono::steady_clock::now();
                         Guikit::Click(prompt.cancelButton);
                         EXPECT_EQ(StatusOf(prompt), "Closing, please wait ...");
                         EXPECT_FALSE(prompt.cancelButton->IsEnabled());
                         EXPECT_FALSE(prompt.okButton->IsEnabled());
                     }),
              kTokenStaysLocked);
    // The network layer asks the poll once the reply time-out has passed; a
    // poll that keeps waiting would hold on to the 60-s bound (the server
    // holds longer). Cancel ends the wait at the reply time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled,
              std::chrono::milliseconds(kReplyTimeoutMs + 20000));
    {
        // The flag changes under the mutex the handler waits with, so the handler cannot miss it
        // between its check and its sleep.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
}

TEST_F(UnlockPrompt, LinkServerOutOfReachIsRetriedUntilCancel) {
    SetUpUserToken();
    PlugUserToken();
    // This prompt is given a server to connect to, which UnlockToken has no parameter for, hence
    // RunPrompt. While the server stays out of reach, OK is disabled and Cancel still closes the
    // prompt.
    VaultLink link = ParseVaultLink("vnv://localhost:1/");
    EXPECT_EQ(RunPrompt(link, kRightPin,
                        [](wxUsbPortalPrompt& prompt) {
                            ExpectStatus(prompt, "Connecting to server localhost ...");
                            EXPECT_FALSE(prompt.okButton->IsEnabled());
                            Guikit::Click(prompt.cancelButton);
                        }),
              wxID_CANCEL);
}

TEST_F(UnlockPrompt, QueuedManagementIsServedAndTheTokenReadAgain) {
    // The server is the token's own management server.
    ManagementInfo management;
    management.managementServer = ServerText();
    SetUpUserToken(management);
    PlugUserToken();
    // GET DATA of the stored identifier, twice in the first job, once in the second.
    const std::vector<uint8_t> getStoredId = {0x00, 0xCB, 0x3F, 0xFF, 0x05, 0x5C,
                                              0x03, 0x5F, 0xC5, 0x01, 0x00};
    // Two jobs with three commands in all. The second is handed out only when the token's side
    // opens again after the first, which is what the counts below tell apart.
    remote_.QueueManagement(kUser, {getStoredId, getStoredId});
    remote_.QueueManagement(kUser, {getStoredId});
    // Connected beforehand, so the prompt finds a session with the token's own management server,
    // which is where the queued jobs are.
    ASSERT_EQ(client_->vaultClient.Connect("localhost", server_.Port(), 5000), 0);
    EXPECT_EQ(Unlock(kRightPin, 0, true, [](wxUsbPortalPrompt& prompt) { EnterPin(prompt, "1234"); }), 0);
    EXPECT_EQ(remote_.QueuedJobs(), 0u);
    EXPECT_EQ(remote_.ServedReplies().size(), 3u) << "every queued command reached the token";
    // Three openings of the token's side: two jobs, then nothing queued.
    size_t openings = 0;
    // Of the requests with command 0x57, those whose content starts with 0x08 are counted as
    // openings. The size is checked first, because a request may come with empty content.
    for (const auto& request : server_.Requests()) {
        if (request.command == 0x57 && request.content.size() > 0 && request.content[0] == 0x08) ++openings;
    }
    // The third opening shows that the prompt asks again after each job and stops only when the
    // server has nothing more.
    EXPECT_EQ(openings, 3u);
}

TEST_F(UnlockPrompt, QueuedManagementOfAServerThatAPageNamedNeverReachesTheToken) {
    // The token names the fixture's server as its manager, while the link leads to a second server
    // with a job of its own for the same token.
    ManagementInfo management;
    management.managementServer = ServerText();
    SetUpUserToken(management);
    PlugUserToken();
    const std::vector<uint8_t> getStoredId = {0x00, 0xCB, 0x3F, 0xFF, 0x05, 0x5C,
                                              0x03, 0x5F, 0xC5, 0x01, 0x00};
    Testkit::TokenLoginService namedLogins;
    Testkit::VaultServerItems namedItems;
    // Takes a reference to namedItems and so has to be declared after it.
    Testkit::VaultServerRemote namedRemote{namedItems};
    // Declared last: it stops before what serves its requests goes.
    Testkit::VaultTestServer named{{}};
    namedLogins.Serve(named);
    namedItems.Install(named);
    namedRemote.Install(named);
    ASSERT_TRUE(named.Start());
    // Queued before the prompt opens, so the job is waiting during the whole session with this
    // server.
    namedRemote.QueueManagement(kUser, {getStoredId});

    const VaultLink link = ParseVaultLink("vnv://localhost:" + std::to_string(named.Port()) + "/");
    EXPECT_EQ(RunPrompt(link, kRightPin,
                        [](wxUsbPortalPrompt& prompt) {
                            PumpUntil([&] { return prompt.ReadyForInput(); });
                            EnterPin(prompt, "1234");
                        }),
              wxID_OK);
    // Shows that the prompt did reach the second server; without this, an untouched queue could
    // simply mean that no connection was made.
    EXPECT_EQ(client_->vaultClient.GetSessionInfo().server_port, named.Port())
        << "connected to the link's server";
    EXPECT_EQ(namedRemote.QueuedJobs(), 1u);
    EXPECT_TRUE(namedRemote.ServedReplies().empty());
    // The job is still queued and no reply was served, but this goes further: the client never
    // even asked this server for management with command 0x57.
    for (const auto& request : named.Requests()) EXPECT_NE(request.command, 0x57);
}

}  // namespace
}  // namespace Varnock
