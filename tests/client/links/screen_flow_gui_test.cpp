// Screen links against the test server: the request line on standard output,
// the session step before every screen, the malformed requests, and each
// screen of the table reaching its first window with the link's arguments.
#include <gtest/gtest.h>
#include <wx/notebook.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "client/master/clear_token_dialog.h"
#include "client/master/duplicate_token_dialog.h"
#include "client/groups/group_list_dialog.h"
#include "client/properties/item_properties_dialog.h"
#include "client/policy/manage_logs_dialog.h"
#include "client/master/master_dialog.h"
#include "client/master/master_menu_dialog.h"
#include "client/certificates/modify_certificates_dialog.h"
#include "client/master/modify_token_dialog.h"
#include "client/policy/policy_editor_dialog.h"
#include "client/policy/policy_rules.h"
#include "client/master/register_token_dialog.h"
#include "client/policy/remote_manager_dialog.h"
#include "client/links/screen_value.h"
#include "client/properties/vault_properties_dialog.h"
#include "testkit/held_command.h"
#include "tests/client/policy_fixture.h"
#include "tests/guikit/served_while_held.h"
#include "token/card/card_support.h"
#include "token/features/personalization_data.h"
#include "vault/items/item_ids.h"
#include "vault/items/item_pager.h"

namespace Varnock {
namespace {

// The same identifiers are used in two forms: as values when the server's listing is filled, and
// as text inside the links. Both have to come from these constants, or a listed item would not be
// found.
const TokenGroup kArt = Group(0x1001, "Art");
const TokenId kPupil = ParseTokenId("12-00-00-00-31");
const std::string kMasterText = FormatTokenId(kMaster);

// What to do with the first window a screen opens: check it, then close it
// as its user would. A dialog of another class fails the test.
using WindowCheck = std::function<void(wxDialog&)>;

// The result is a handler for `Guikit::OnNextModal`. `T` has to be named at the call, while the
// button's type is deduced from a pointer to a member of `T`, such as
// `&wxMasterMenu::closeButton`.
template <typename T, typename Button, typename Check>
WindowCheck Reach(Button button, Check check) {
    return [button, check](wxDialog& shown) {
        T* dialog = Guikit::ShownAs<T>(shown);
        // With another class there is no button to click, so the handler stops here without
        // calling `check`.
        if (dialog == nullptr) return;
        // The check comes before the click, since the click closes the dialog and ends the screen.
        check(*dialog);
        Guikit::Click(dialog->*button);
    };
}

template <typename T, typename Button>
WindowCheck Reach(Button button) {
    return Reach<T>(button, [](T&) {});
}

// `Show` and `ShowCaptured` call `ShowScreenFromUrl` directly, so a session opened beforehand is
// still there when the screen starts. The last test goes through the dispatcher instead, which
// behaves differently on this point.
class ScreenFlowTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        PlugMaster({kArt});
        // No questions: the answer right comes from the no-answer value, so
        // that every Master operation opens on the PIN alone.
        master_.SetDataObject(0x5FC503, MasterTests::Bytes(kNoQuestionsText));
        // The reference number of answer 1 is taken from the simulator, and the same number goes
        // into the form of the no-answer value, so the two have to match.
        const uint8_t answerRef = Testkit::SimTokenAnswerRef(master_, 1);
        master_.SetReference(answerRef, ReferenceCardForm(answerRef, "NOANSWER"));
        Testkit::VaultServerItems::Member pupil;
        // A member's identifier has six bytes: a zero byte and then the five of the token. The
        // pupil's 12-00-00-00-31 becomes 00 12 00 00 00 31, and the group below is built the same
        // way from its own bytes.
        pupil.id = {0x00, 0x12, 0x00, 0x00, 0x00, 0x31};
        pupil.name = "Pupil";
        items_.AddMember(kMaster, pupil);
        Testkit::VaultServerItems::Member art;
        art.id = {0x00};
        art.id.insert(art.id.end(), kArt.id.bytes.begin(), kArt.id.bytes.end());
        art.name = "Art";
        items_.AddMember(kMaster, art);
        items_.AddKnownId(kPupil);
    }

    // Signed in as the Master, as a page's earlier link leaves the session.
    void StartSignedIn() {
        // The logout gives each case a fresh session. The record of sign-ins is emptied last, so
        // that later counts contain just those caused by the screen itself.
        client_->vaultClient.Logout();
        SignInMaster();
        signIns_.clear();
    }

    // `value` starts with the screen's index and may carry parameters, as in "11&tab=2".
    int Show(const std::string& value) { return client_->ShowScreenFromUrl(Link("/?ui=" + value)); }

    // Runs the screen with standard output captured: its result, and the
    // request lines written. Everything else (failures reported meanwhile)
    // goes on to standard output.
    std::pair<int, std::string> ShowCaptured(const std::string& value) {
        // The capture has to be ended by `GetCapturedStdout`, so nothing may return between the
        // two. The screen's result is stored first because the output is complete only after the
        // screen has closed.
        testing::internal::CaptureStdout();
        const int result = Show(value);
        return {result, RequestLines(testing::internal::GetCapturedStdout())};
    }
    // The output is cut into lines that keep their line break, and sorted by their prefix. A last
    // line without a break is kept as well.
    static std::string RequestLines(const std::string& output) {
        std::string lines, rest;
        size_t start = 0;
        while (start < output.size()) {
            size_t end = output.find('\n', start);
            // `end` points one past the line break. For "ab\ncd" the first pass takes 0 to 3, and
            // the second finds no break and takes 3 to 5, the end of the text.
            end = end == std::string::npos ? output.size() : end + 1;
            const std::string line = output.substr(start, end - start);
            (line.rfind("ShowScreenFromUrl: ", 0) == 0 ? lines : rest) += line;
            start = end;
        }
        // Written after the capture has ended, the other lines reach the real output; otherwise
        // the messages of failed checks would be swallowed.
        std::fputs(rest.c_str(), stdout);
        return lines;
    }
};

// `Line(15, "", "Art", 0, 0)` gives "ShowScreenFromUrl: index=15, id='', name='Art', dup=0, tab=0"
// and a line break.
std::string Line(int index, const std::string& id, const std::string& name, int dup, int tab) {
    return "ShowScreenFromUrl: index=" + std::to_string(index) + ", id='" + id + "', name='" + name +
           "', dup=" + std::to_string(dup) + ", tab=" + std::to_string(tab) + "\n";
}

TEST_F(ScreenFlowTest, RequestsThatOpenNoScreen) {
    const std::string unknown = "12-00-00-00-99";
    // `line` shows how the request was read, even when it is refused. Numbers beyond `int` are
    // printed as 0: 4294967297 is 2^32 + 1 and would become the valid screen 1 if it were merely
    // cut to 32 bits. The bare word "duplicate" counts as 1, and "Ann B" keeps its space because a
    // value ends at the next "&".
    struct Case {
        const char* what;
        std::string value;
        bool signedIn;
        int result;
        std::string line;
    } cases[] = {
        {"index past the table", "15", true, kErrorInvalidParameter, Line(15, "", "", 0, 0)},
        {"negative index", "-1", true, kErrorInvalidParameter, Line(-1, "", "", 0, 0)},
        {"index beyond int", "4294967297", true, kErrorInvalidParameter, Line(0, "", "", 0, 0)},
        {"tab beyond int", "11&id=x&tab=99999999999", true, kErrorInvalidParameter, Line(11, "x", "", 0, 0)},
        {"bad index after the sign-in", "15&name=Art", false, kErrorInvalidParameter, Line(15, "", "Art", 0, 0)},
        {"vault without id", "10", true, kErrorInvalidName, Line(10, "", "", 0, 0)},
        {"group without id, after the sign-in", "12&name=x&tab=1", false, kErrorInvalidName,
         Line(12, "", "x", 0, 1)},
        {"token not listed", "11&id=" + unknown + "&client_id=" + kMasterText, true, kErrorFileNotFound,
         Line(11, unknown, "", 0, 0)},
        {"parameters in any order, each cut at the next &",
         "11&tab=2&name=Ann B&duplicate&id=" + unknown + "&client_id=" + kMasterText, true, kErrorFileNotFound,
         Line(11, unknown, "Ann B", 1, 2)},
        {"first occurrence of a key", "11&id=" + unknown + "&id=" + FormatTokenId(kPupil) + "&client_id=" +
                                          kMasterText,
         true, kErrorFileNotFound, Line(11, unknown, "", 0, 0)},
        {"an exact id only", "11&id=12-00-00-00-3&client_id=" + kMasterText, true, kErrorFileNotFound,
         Line(11, "12-00-00-00-3", "", 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.signedIn) {
            StartSignedIn();
        } else {
            // Without a session, the screen has to open one by itself, which adds one entry to the
            // emptied record.
            client_->vaultClient.Logout();
            signIns_.clear();
        }
        const auto [result, output] = ShowCaptured(c.value);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(output, c.line);
        // Even a request that is bound to fail, such as index 15, signs in first when there is no
        // session. With one open, no sign-in is added.
        EXPECT_EQ(signIns_.size(), c.signedIn ? 0u : 1u) << "the session step comes first";
    }
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_TRUE(Guikit::OpenModals().empty());
}

TEST_F(ScreenFlowTest, OnlyScreenLinks) {
    testing::internal::CaptureStdout();
    VaultLink link = Link("/?ui=13");
    // The kind is changed after the link was parsed, so the value 13 remains valid and the kind is
    // the sole reason for the refusal.
    link.kind = kVaultLinkToken;
    EXPECT_EQ(client_->ShowScreenFromUrl(link), kErrorInvalidParameter);
    // A link of the wrong kind is turned away before the request line is written and, as the next
    // check shows, before the session step.
    EXPECT_EQ(RequestLines(testing::internal::GetCapturedStdout()), "");
    EXPECT_TRUE(signIns_.empty());
}

TEST_F(ScreenFlowTest, AFailedSessionStepEndsTheScreenAfterTheLine) {
    // No window handler is queued, since the screen must not open after a failed sign-in.
    // `StartSignedIn` is left out so that the sign-in is really attempted.
    signInSucceeds_ = false;
    const auto [result, output] = ShowCaptured("13");
    EXPECT_EQ(result, kCancelledByUser);
    EXPECT_EQ(output, Line(13, "", "", 0, 0));
    EXPECT_EQ(signIns_.size(), 1u);
}

TEST_F(ScreenFlowTest, EachScreenReachesItsFirstWindow) {
    // The lambda is called on the spot: it signs in, saves a policy and keeps its identifier for
    // the link to screen 9. The session it leaves is replaced when the cases start.
    const std::string policyId = [this] {
        StartSignedIn();
        ManagementPolicy policy;
        policy.name = "Art class";
        policy.request.type = kOperationRegister;
        policy.request.groups = {kArt};
        return SaveAsMaster(policy);
    }();
    ASSERT_FALSE(policyId.empty());
    const std::string vault = FormatVaultId(kVaultB);
    const std::string group = FormatTokenId(kArt.id);
    const std::string pupil = FormatTokenId(kPupil);

    // The screen has to work on the client's own token handle, so the address is compared and not
    // the token's identity.
    auto isMaster = [this](auto& dialog) { EXPECT_EQ(dialog.masterToken, &client_->token); };
    // The returned check is run later, when the editor opens, so it holds copies of the arguments.
    // An empty `duplicateId` means that the field is not checked, as for the group policy.
    auto checkEditor = [this](const std::string& name, int purpose, const std::string& duplicateId) {
        return [this, name, purpose, duplicateId](wxPoProperties& editor) {
            EXPECT_EQ(editor.isNew, 1);
            EXPECT_EQ(editor.serverHost, "localhost");
            EXPECT_EQ(editor.serverPort, server_.Port());
            EXPECT_EQ(editor.policyNameText->GetValue().utf8_string(), name);
            EXPECT_EQ(editor.purposeChoice->GetSelection(), purpose);
            if (!duplicateId.empty()) {
                EXPECT_EQ(editor.duplicateIdText->GetValue().utf8_string(), duplicateId);
            }
        };
    };
    // The selected page is compared by its title, so the check also proves that the tab number of
    // the link leads to the intended page: tab 3 is "Access History", and no tab gives "General".
    auto checkItem = [](int32_t type, const std::string& id, const std::string& name, const std::string& page) {
        return [type, id, name, page](wxItProperties& dialog) {
            EXPECT_EQ(dialog.item.item_type, type);
            EXPECT_EQ(dialog.item.id_text, id);
            EXPECT_EQ(dialog.item.name, name) << "the listed item, copied";
            EXPECT_EQ(dialog.notebook->GetPageText(dialog.notebook->GetSelection()).utf8_string(), page);
        };
    };

    // `result` depends on the screen and not on the name of the button: closing the group list
    // with its cancel button gives 0, while the remote manager gives `kCancelledByUser` even with
    // its close button. `before` is for a case that needs the token in a special state.
    struct Case {
        std::string value;
        WindowCheck window;
        int result;
        std::function<void()> before = nullptr;
    } cases[] = {
        // Personalization works on the first token connected, whichever the
        // handle had selected (here none): it asks for that token's PIN and
        // answer first.
        {"0",
         Reach<wxUsbPortalPrompt>(&wxUsbPortalPrompt::cancelButton,
                                  [](wxUsbPortalPrompt& prompt) { ExpectStatus(prompt, "Teacher"); }),
         kCancelledByUser,
         [this] {
             // Selecting an identifier that is not connected fails and leaves the handle without a
             // valid token. The prompt naming "Teacher" then shows that the screen chose the token
             // itself.
             EXPECT_NE(client_->token.SelectById(ParseTokenId("12-00-00-00-99")), 0);
             EXPECT_FALSE(client_->token.GetInfo(0).valid);
         }},
        {"1", Reach<wxMasterMenu>(&wxMasterMenu::closeButton), 0},
        {"2", Reach<wxRegisterToken>(&wxRegisterToken::closeButton, isMaster), 0},
        {"3", Reach<wxDuplicateToken>(&wxDuplicateToken::closeButton, isMaster), 0},
        {"4", Reach<wxModifyToken>(&wxModifyToken::closeButton, isMaster), 0},
        {"5", Reach<wxClearToken>(&wxClearToken::closeButton, isMaster), 0},
        {"6", Reach<wxCreateGroups>(&wxCreateGroups::cancelButton, isMaster), 0},
        {"7", Reach<wxModifyCertificates>(&wxModifyCertificates::closeButton, isMaster), 0},
        {"8&name=Art for all&id=" + group,
         Reach<wxPoProperties>(&wxPoProperties::cancelButton,
                               checkEditor("Art for all", kPurposeDistributeGroups, "")),
         kCancelledByUser},
        {"8&duplicate&id=" + pupil + "&name=Copy",
         Reach<wxPoProperties>(&wxPoProperties::cancelButton, checkEditor("Copy", kPurposeDuplicate, pupil)),
         kCancelledByUser},
        {"9&id=" + policyId,
         Reach<wxPoProperties>(&wxPoProperties::cancelButton,
                               [&](wxPoProperties& editor) {
                                   // Screen 9 opens a stored policy, so the name comes from the
                                   // server: the link carries nothing but the identifier.
                                   EXPECT_EQ(editor.isNew, 0);
                                   EXPECT_EQ(editor.policyId, policyId);
                                   EXPECT_EQ(editor.policyNameText->GetValue(), "Art class");
                               }),
         kCancelledByUser},
        {"10&id=" + vault + "&tab=2&client_id=" + kMasterText,
         Reach<wxZrProperties>(&wxZrProperties::cancelButton,
                               [&](wxZrProperties& dialog) {
                                   EXPECT_EQ(dialog.nameText->GetValue(), "Letters");
                                   EXPECT_EQ(dialog.notebook->GetSelection(), 2);
                                   // The vault has to be open in the session while its properties
                                   // are shown, which is why this is checked inside the dialog.
                                   EXPECT_EQ(client_->vaultClient.GetSessionInfo().open_vault_id, vault);
                               }),
         kCancelledByUser},
        {"11&client_id=" + kMasterText + "&tab=3&id=" + pupil,
         Reach<wxItProperties>(&wxItProperties::cancelButton, checkItem(kItemToken, pupil, "Pupil", "Access History")),
         kCancelledByUser},
        // The screen decides the type: the listed group shows as a token group.
        {"12&id=" + group + "&client_id=" + kMasterText,
         Reach<wxItProperties>(&wxItProperties::cancelButton, checkItem(kItemTokenGroup, group, "Art", "General")),
         kCancelledByUser},
        {"13", Reach<wxViewManageLogs>(&wxViewManageLogs::okButton), 0},
        {"14",
         Reach<wxRemoteManager>(&wxRemoteManager::closeButton,
                                [&](wxRemoteManager&) {
                                    // It connects by itself, to the link's server.
                                    const size_t before = server_.Requests().size();
                                    // The request is sent some time after the window opens, so the
                                    // check waits for it before the dialog is closed. Skipping the
                                    // first `before` entries keeps earlier requests from counting,
                                    // and relies on `Commands()` having an entry for each request.
                                    Guikit::WaitUntil(
                                        [&] {
                                            const std::vector<uint8_t> sent = Commands();
                                            return std::count(sent.begin() + static_cast<long>(before),
                                                              sent.end(), 0x58) > 0;
                                        },
                                        "the remote manager asking the server");
                                }),
         kCancelledByUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        StartSignedIn();
        // This runs after the sign-in, which would otherwise undo the token state it prepares.
        if (c.before) c.before();
        // One handler is queued for each screen, for its first window.
        Guikit::OnNextModal(c.window);
        const auto [result, output] = ShowCaptured(c.value);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(output.rfind("ShowScreenFromUrl: index=", 0), 0u) << output;
        EXPECT_TRUE(signIns_.empty()) << "the open session serves the screen";
        EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    }
}

// The two listings before an item's properties (the screen's, then the
// properties') run on a worker: with the server holding either, the windows
// go on serving events.
TEST_F(ScreenFlowTest, ListingsServeEventsWhileTheServerHoldsThem) {
    for (int listing : {0, 1}) {
        SCOPED_TRACE(listing == 0 ? "the screen's listing" : "the properties' listing");
        StartSignedIn();
        // The last argument chooses which listing request is held: 0 for the first, 1 for the
        // second. The request that is not held is answered normally.
        Testkit::HeldCommand held(server_, kCommandManagedMembers, listing);
        Guikit::ServedWhileHeld hold([&] { return held.Arrived(); }, [&] { held.Release(); });
        Guikit::OnNextModal(Reach<wxItProperties>(&wxItProperties::cancelButton));
        const auto [result, output] = ShowCaptured("11&client_id=" + kMasterText + "&id=" + FormatTokenId(kPupil));
        // The result is that of the cancelled properties dialog, so it also proves that the flow
        // went on to its window after the hold was released.
        EXPECT_EQ(result, kCancelledByUser) << output;
        EXPECT_TRUE(hold.Arrived());
        EXPECT_TRUE(hold.Served()) << "the listing ran on the user-interface thread";
    }
}

TEST_F(ScreenFlowTest, AScreenLinkSignsInAfreshThroughTheDispatcher) {
    // The session is open on purpose: screens shown directly reuse it, but `ProcessVaultLink` is
    // expected to sign in once more.
    StartSignedIn();
    Guikit::OnNextModal(Reach<wxViewManageLogs>(&wxViewManageLogs::okButton));
    testing::internal::CaptureStdout();
    EXPECT_EQ(client_->ProcessVaultLink(Link("/?ui=13")), 0);
    EXPECT_EQ(RequestLines(testing::internal::GetCapturedStdout()), Line(13, "", "", 0, 0));
    EXPECT_EQ(signIns_.size(), 1u) << "a screen link starts from a closed session";
}

}  // namespace
}  // namespace Varnock
