// The teacher page of the demo, link by link, as the program's token client
// meets it after a teacher's sign-in: each vnv:// link reaches the window it
// names (or, for the vault, opens it) against the demo's own servers, with
// the demo's token in a simulated smart-card service; and with the demo's
// Master plugged in by the page's own link, the Master's links.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "account/token_client.h"
#include "client/personalize/change_pin_dialog.h"
#include "client/properties/item_properties_dialog.h"
#include "client/policy/manage_logs_dialog.h"
#include "client/master/clear_token_dialog.h"
#include "client/master/master_menu_dialog.h"
#include "client/master/modify_rules.h"
#include "client/master/modify_token_dialog.h"
#include "client/policy/policy_editor_dialog.h"
#include "client/policy/policy_request_dialog.h"
#include "client/master/register_token_dialog.h"
#include "client/groups/group_list_dialog.h"
#include "token/master/management_info.h"
#include "token/master/master_rules.h"
#include "client/policy/remote_manager_dialog.h"
#include "client/links/sign_in_step.h"
#include "client/prompt/usb_portal_prompt.h"
#include "client/properties/vault_properties_dialog.h"
#include "testkit/demo/demo_servers.h"
#include "testkit/demo/demo_token.h"
#include "testkit/demo/school_master.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/test_deployment.h"
#include "tests/guikit/guikit.h"
#include "token/features/piv_objects.h"
#include "token/handle/token_handle.h"
#include "vault/net/proxy_discovery.h"
#include "vault/status.h"
#include "vault/session/token_handle_login.h"

namespace {

using Varnock::kCancelledByUser;

// The vnv:// links of a page, in order, with "&amp;" read as "&".
std::vector<std::string> VaultLinks(const std::string& page) {
    std::vector<std::string> links;
    const std::string href = "href=\"vnv://";
    for (size_t at = page.find(href); at != std::string::npos; at = page.find(href, at + 1)) {
        const size_t start = at + 6;
        std::string url = page.substr(start, page.find('"', start) - start);
        for (size_t amp = url.find("&amp;"); amp != std::string::npos; amp = url.find("&amp;", amp + 1))
            url.replace(amp, 5, "&");
        links.push_back(url);
    }
    return links;
}

// The links of the page's Master section, and of the page before it.
constexpr char kMasterSection[] = "<h2>With the Master token</h2>";

// The https links of a page to the sign-in server's /demo/ paths, in order, as paths.
std::vector<std::string> DemoPaths(const std::string& page) {
    std::vector<std::string> paths;
    const std::string href = "href=\"https://";
    for (size_t at = page.find(href); at != std::string::npos; at = page.find(href, at + 1)) {
        const size_t start = page.find('/', at + href.size());
        const std::string path = page.substr(start, page.find('"', start) - start);
        if (path.rfind("/demo/", 0) == 0) paths.push_back(path);
    }
    return paths;
}

// The next modal dialog must be a T; it is then closed with `close`.
template <typename T>
void Expect(std::function<void(T&)> close) {
    Guikit::OnNextModal([close](wxDialog& shown) {
        if (T* dialog = Guikit::ShownAs<T>(shown)) close(*dialog);
    });
}

// What a link shows first, and how the teacher ends it.
struct Expected {
    std::function<void()> script;
    int result;
};

// A PIN prompt, cancelled.
void CancelPrompt() {
    Expect<Varnock::wxUsbPortalPrompt>(
        [](Varnock::wxUsbPortalPrompt& prompt) { Guikit::Click(prompt.cancelButton); });
}

class DemoLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        previousLookup_ =
            Varnock::SetProxyLookup([](const std::string&, int) { return Varnock::ProxyInfo{}; });
        char folder[] = "/tmp/tolvane-demo-links-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir_ = folder;
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        ASSERT_EQ(servers_.Start(dir_ + "/ca.pem", std::string(TOLVANE_TESTKIT_DIR) + "/demo/pages", nullptr),
                  "");
        Testkit::IssueSimUserToken(card_, Demo::kDemoTokenDescription, Demo::kDemoTokenPin, Varnock::kLevelPin);
        pcsc_.AddReader("Demo token", &card_);
        // The secure sign-in as the teacher completes it: the token, its PIN.
        previousStep_ = Varnock::SetSignInStep([this](Varnock::TokenClient& client, const Varnock::VaultLink& link,
                                                      const std::string&, const std::string& sessionCode) {
            ++signIns_;
            Varnock::Token& token = client.token;
            if (token.SelectFirstOfKind(0) != 0) return kCancelledByUser;
            // The teacher types the PIN of the token the sign-in shows.
            const Varnock::TokenId shown = token.GetInfo(0).appletId;
            signedInAs_.push_back(Varnock::FormatTokenId(shown));
            const bool master = shown == Varnock::ParseTokenId(Demo::kDemoMasterId);
            if (token.VerifyPin(master ? Demo::kDemoMasterPin : Demo::kDemoTokenPin) != 0 ||
                client.vaultClient.Connect(link.host, link.port, 10000) != 0)
                return kCancelledByUser;
            Varnock::TokenHandleLogin peer(token);
            return client.vaultClient.LoginWithToken(peer, nullptr, sessionCode) == 0 ? 0 : kCancelledByUser;
        });
    }
    void TearDown() override {
        Varnock::SetSignInStep(std::move(previousStep_));
        servers_.Stop();
        Varnock::SetProxyLookup(previousLookup_);
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dir_);
    }
    // A /demo/ link of the page, followed as the browser does.
    void Follow(const std::string& path) {
        Testkit::HttpRequest request;
        request.method = "GET";
        request.path = request.target = path;
        EXPECT_EQ(servers_.Site().Action(request).status, 303) << path;
    }
    bool SlotHolds(int slot) const {
        std::vector<uint8_t> content;
        return card_.DataObject(Varnock::PivSlotObjectTag(slot, card_.Version() >= 112), content) &&
               !content.empty();
    }

    Demo::DemoServers servers_;
    Testkit::SimPcsc pcsc_;
    Testkit::TokenSimulator card_{Varnock::ParseTokenId(Demo::kDemoTokenId)};
    int signIns_ = 0;
    std::vector<std::string> signedInAs_;  // the token each sign-in found
    std::string dir_;

private:
    Varnock::ProxyLookup previousLookup_ = nullptr;
    Varnock::SignInStep previousStep_;
};

TEST_F(DemoLinks, EveryTokenLinkOfTheTeacherPageReachesItsWindow) {
    const std::string whole = servers_.Site().Page("teacher.html").body;
    const size_t masterSection = whole.find(kMasterSection);
    ASSERT_NE(masterSection, std::string::npos);
    const std::string page = whole.substr(0, masterSection);
    // Keyed by the text after the server.
    std::map<std::string, Expected> expected = {
        {"/?ui=0",
         {[] { Expect<Varnock::wxChangePin>([](Varnock::wxChangePin& d) { Guikit::Click(d.cancelButton); }); },
          kCancelledByUser}},
        {"/?ui=10",
         {[] {
              Expect<Varnock::wxZrProperties>([](Varnock::wxZrProperties& d) {
                  EXPECT_EQ(d.nameText->GetValue(), "Class vault");
                  Guikit::Click(d.cancelButton);
              });
          },
          kCancelledByUser}},
        {"/?ui=13",
         {[] { Expect<Varnock::wxViewManageLogs>([](Varnock::wxViewManageLogs& d) { Guikit::Click(d.okButton); }); },
          0}},
        // The remote manager wants a Master: without one the teacher cancels its PIN prompt.
        {"/?ui=14", {[] {
                         Expect<Varnock::wxRemoteManager>([](Varnock::wxRemoteManager&) {});
                         CancelPrompt();
                     },
                     kCancelledByUser}},
        // The policy request asks for the token's PIN first.
        {"/03-00-00-00-00-01", {[] {
                                    Expect<Varnock::wxPolicyRequest>([](Varnock::wxPolicyRequest&) {});
                                    CancelPrompt();
                                },
                                kCancelledByUser}},
        {"rsa", {[] { Guikit::ScriptMessageBoxes({wxYES, wxOK}); }, 0}},
        {"vault", {[] {}, 0}},
    };
    std::vector<std::string> tried;
    // The main window's token client, which every link of the page reaches.
    Varnock::TokenClient client;
    for (const std::string& url : VaultLinks(page)) {
        const Varnock::VaultLink link = Varnock::ParseVaultLink(url);
        if (link.kind == Varnock::kVaultLinkSoftToken) continue;  // soft tokens: their own tests
        std::string key = url.substr(url.find('/', 6));
        key = key.substr(0, key.find('&'));
        if (link.kind == Varnock::kVaultLinkFolder) key = "vault";
        if (url.find("&rsa_") != std::string::npos) key = "rsa";
        SCOPED_TRACE(url);
        const auto found = expected.find(key);
        ASSERT_NE(found, expected.end()) << "a link this test does not know";
        tried.push_back(key);
        // Each link starts from a token whose PIN the program does not hold.
        client.token.ForgetCredentials();
        found->second.script();
        EXPECT_EQ(client.ProcessVaultLink(link), found->second.result);
        EXPECT_TRUE(Guikit::OpenModals().empty());
    }
    EXPECT_EQ(tried.size(), expected.size()) << "a link of the table is missing from the page";
    // The key job went through the demo's key service into slot 2.
    EXPECT_TRUE(SlotHolds(1));
    ASSERT_FALSE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(Guikit::ShownMessageBoxes().back().message, "The RSA certificate was written successfully.");
    // Without the Master plugged in, every sign-in finds the demo token.
    EXPECT_EQ(signedInAs_, std::vector<std::string>(signedInAs_.size(), Demo::kDemoTokenId));
    EXPECT_FALSE(signedInAs_.empty());
}

TEST_F(DemoLinks, TheMasterPluggedInByThePageServesTheMasterLinksUntilTakenOut) {
    Testkit::TokenSimulator master{Varnock::ParseTokenId(Demo::kDemoMasterId)};
    Testkit::IssueSimMasterToken(master, Demo::kDemoMasterDescription, Demo::kDemoMasterPin,
                                 servers_.Hosts().management);
    // The launcher's switch, on this test's smart-card service: the Master's reader comes after the token's.
    bool plugged = false;
    servers_.SetDemoSwitch([&](const std::string& action) {
        const bool plug = action == "plug-master";
        if (plug && !plugged) pcsc_.AddReader("Demo Master", &master);
        if (!plug && plugged) pcsc_.RemoveReader(1);
        plugged = plug;
        return std::string();
    });
    const std::string whole = servers_.Site().Page("teacher.html").body;
    const size_t at = whole.find(kMasterSection);
    ASSERT_NE(at, std::string::npos);
    const std::string section = whole.substr(at, whole.find("</section>", at) - at);
    const std::vector<std::string> paths = DemoPaths(section);
    ASSERT_FALSE(paths.empty());
    ASSERT_EQ(paths.front(), "/demo/plug-master");
    ASSERT_EQ(paths.back(), "/demo/unplug-master");

    const std::string teacher = Demo::kDemoTokenId;
    const std::string masterId = Demo::kDemoMasterId;
    std::map<std::string, Expected> expected = {
        // The menu's first operation opens on the Master the sign-in unlocked.
        {"/?ui=1",
         {[&] {
              Expect<Varnock::wxMasterMenu>(
                  [](Varnock::wxMasterMenu& d) { Guikit::Click(d.registerButton); });
              Expect<Varnock::wxRegisterToken>([&](Varnock::wxRegisterToken& d) {
                  EXPECT_EQ(Varnock::FormatTokenId(d.masterToken->GetInfo(0).appletId), masterId);
                  Guikit::Click(d.closeButton);
              });
          },
          0}},
        {"/?ui=8",
         {[] {
              Expect<Varnock::wxPoProperties>([](Varnock::wxPoProperties& d) {
                  EXPECT_EQ(d.isNew, 1);
                  EXPECT_EQ(d.policyNameText->GetValue().utf8_string(), "New class policy");
                  Guikit::Click(d.cancelButton);
              });
          },
          kCancelledByUser}},
        // The Master's listing names the demo token.
        {"/?ui=11",
         {[&] {
              Expect<Varnock::wxItProperties>([&](Varnock::wxItProperties& d) {
                  EXPECT_EQ(d.item.id_text, teacher);
                  EXPECT_EQ(d.item.name, Demo::kDemoTokenDescription);
                  Guikit::Click(d.cancelButton);
              });
          },
          kCancelledByUser}},
    };

    Varnock::TokenClient client;
    Follow("/demo/plug-master");
    ASSERT_TRUE(plugged);
    std::vector<std::string> tried;
    for (const std::string& url : VaultLinks(section)) {
        SCOPED_TRACE(url);
        std::string key = url.substr(url.find('/', 6));
        key = key.substr(0, key.find('&'));
        const auto found = expected.find(key);
        ASSERT_NE(found, expected.end()) << "a link this test does not know";
        tried.push_back(key);
        client.token.ForgetCredentials();
        const size_t before = signedInAs_.size();
        found->second.script();
        EXPECT_EQ(client.ProcessVaultLink(Varnock::ParseVaultLink(url)), found->second.result);
        EXPECT_TRUE(Guikit::OpenModals().empty());
        EXPECT_GT(signedInAs_.size(), before);
        for (size_t i = before; i < signedInAs_.size(); ++i)
            EXPECT_EQ(signedInAs_[i], masterId) << "the sign-in finds the Master while it is in";
    }
    EXPECT_EQ(tried.size(), expected.size()) << "a link of the table is missing from the page";

    // Taken out, the teacher's own links find the demo token again.
    Follow("/demo/unplug-master");
    EXPECT_FALSE(plugged);
    client.token.ForgetCredentials();
    Expect<Varnock::wxChangePin>([](Varnock::wxChangePin& d) { Guikit::Click(d.cancelButton); });
    EXPECT_EQ(
        client.ProcessVaultLink(Varnock::ParseVaultLink("vnv://" + servers_.Hosts().management + "/?ui=0")),
        kCancelledByUser);
    ASSERT_FALSE(signedInAs_.empty());
    EXPECT_EQ(signedInAs_.back(), teacher);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
}

// The demo's flows walked to their ends as at a school, by the page's own
// links: the class vault opened, and its properties list that opening; with
// the Master and the cleared token in, the Master's Register registers the
// cleared token and, from the menu again, a new group takes one of the
// Master's free identifiers; with the Master out, a new cleared token in and
// the school's Master (on its other computer) serving, "Ask for the class
// policy" ends applied with the program's message; and the management
// history lists the policy the school's Master saved.
TEST_F(DemoLinks, TheFlowsEndAsAtASchool) {
    const std::string server = servers_.Hosts().management;
    // The page's own links, by what they start with after the server.
    std::map<std::string, Varnock::VaultLink> links;
    for (const std::string& url : VaultLinks(servers_.Site().Page("teacher.html").body)) {
        const Varnock::VaultLink link = Varnock::ParseVaultLink(url);
        const std::string rest = url.substr(url.find('/', 6));
        links[link.kind == Varnock::kVaultLinkFolder ? "vault" : rest.substr(0, rest.find('&'))] = link;
    }
    ASSERT_TRUE(links.count("vault") && links.count("/?ui=10") && links.count("/?ui=1") &&
                links.count("/?ui=13") && links.count("/03-00-00-00-00-01"));
    Varnock::TokenClient client;
    EXPECT_EQ(client.ProcessVaultLink(links["vault"]), 0);
    client.token.ForgetCredentials();
    Expect<Varnock::wxZrProperties>([](Varnock::wxZrProperties& d) {
        ASSERT_FALSE(d.accessRecords.empty()) << "the opening is listed";
        EXPECT_EQ(d.accessRecords.back().token_name, Demo::kDemoTokenDescription);
        EXPECT_EQ(d.accessRecords.back().vault_name, "Class vault");
        Guikit::Click(d.cancelButton);
    });
    EXPECT_EQ(client.ProcessVaultLink(links["/?ui=10"]), kCancelledByUser);

    // The demo's tokens, each in a reader of this test's service as the
    // launcher has them in its pcscd; the school's Master in a service of
    // its own, which the program does not see.
    Testkit::TokenSimulator master{Varnock::ParseTokenId(Demo::kDemoMasterId)};
    Demo::IssueDemoMaster(master, server);
    Testkit::TokenSimulator cleared{Varnock::ParseTokenId(Demo::kDemoClearedTokenId)};
    const std::map<std::string, std::pair<int, Testkit::TokenSimulator*>> readers = {
        {"teacher", {0, &card_}},
        {"master", {pcsc_.AddReader("Demo Master"), &master}},
        {"cleared", {pcsc_.AddReader("Demo cleared token"), &cleared}}};
    Testkit::TokenSimulator schoolCopy{Varnock::ParseTokenId(Demo::kDemoMasterId)};
    Demo::IssueDemoMaster(schoolCopy, server);
    Demo::SchoolMaster school(schoolCopy, Demo::kDemoMasterPin, server);
    ASSERT_EQ(school.Start(Demo::kDemoClassPolicyName), "");
    EXPECT_EQ(school.PolicyId(), "03-00-00-00-00-01") << "the page's policy link names it";
    servers_.SetDemoSwitch([&](const std::string& action) {
        if (action == "serve-policy-requests") return school.ServeRequests(std::chrono::seconds(60));
        const auto found = readers.find(action.substr(action.find('-') + 1));
        if (found == readers.end()) return std::string("not in this test");
        const auto [reader, token] = found->second;
        if (action.rfind("plug-", 0) != 0) {
            pcsc_.RemoveCard(reader);
            return std::string();
        }
        if (token == &cleared) Demo::ClearSim(cleared);  // a new one from the box
        pcsc_.InsertCard(reader, token);
        return std::string();
    });
    const auto registeredToMaster = [&] {
        std::vector<uint8_t> content;
        return cleared.DataObject(Varnock::kTagManagementInfo, content) &&
               Varnock::IsRegisteredTo(Varnock::DecodeManagementInfo(content), master.AppletId());
    };
    const auto masterGroups = [&] {
        Varnock::Token handle;
        return handle.SelectById(master.AppletId()) == 0 ? handle.GetInfo(Varnock::kInfoGroups).namedGroups.size()
                                                          : 0u;
    };

    // The Master's screens take the token with the highest number: the
    // cleared token before the teacher token, which stays in.
    Follow("/demo/plug-master");
    Follow("/demo/plug-cleared");
    const size_t groupsBefore = masterGroups();
    Guikit::ScriptMessageBoxes({wxOK});
    Expect<Varnock::wxMasterMenu>([](Varnock::wxMasterMenu& d) { Guikit::Click(d.registerButton); });
    Expect<Varnock::wxRegisterToken>([](Varnock::wxRegisterToken& d) {
        EXPECT_EQ(Varnock::FormatTokenId(d.targetClient.token.GetInfo(0).appletId), Demo::kDemoClearedTokenId);
        Guikit::Click(d.applyButton);
        Guikit::Click(d.differentOperationButton);
    });
    Expect<Varnock::wxMasterMenu>([](Varnock::wxMasterMenu& d) { Guikit::Click(d.createGroupsButton); });
    Expect<Varnock::wxCreateGroups>([](Varnock::wxCreateGroups& d) {
        Guikit::Click(d.newGroupButton);
        Guikit::Click(d.okButton);
    });
    client.token.ForgetCredentials();
    EXPECT_EQ(client.ProcessVaultLink(links["/?ui=1"]), 0);
    ASSERT_FALSE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Registration Complete");
    EXPECT_TRUE(registeredToMaster());
    EXPECT_EQ(masterGroups(), groupsBefore + 1) << "the new group is named on the Master";

    // Personalized by its Master, then cleared: a token as from the box,
    // which Register takes again.
    const size_t boxes = Guikit::ShownMessageBoxes().size();
    Guikit::ScriptMessageBoxes({wxOK, wxYES, wxOK, wxOK});
    Expect<Varnock::wxMasterMenu>([](Varnock::wxMasterMenu& d) { Guikit::Click(d.modifyButton); });
    Expect<Varnock::wxModifyToken>([](Varnock::wxModifyToken& d) {
        d.personalizationRadio->SetSelection(Varnock::kSetPersonalization);
        Guikit::Fire(d.personalizationRadio, wxEVT_RADIOBOX);
        d.descriptionText->ChangeValue("Pupil set");
        Guikit::Type(d.newPinText, "2468");
        Guikit::Type(d.verifyPinText, "2468");
        Guikit::Click(d.applyButton);
        Guikit::Click(d.differentOperationButton);
    });
    Expect<Varnock::wxMasterMenu>([](Varnock::wxMasterMenu& d) { Guikit::Click(d.clearButton); });
    Expect<Varnock::wxClearToken>([](Varnock::wxClearToken& d) {
        Guikit::Click(d.applyButton);
        Guikit::Click(d.differentOperationButton);
    });
    Expect<Varnock::wxMasterMenu>([](Varnock::wxMasterMenu& d) { Guikit::Click(d.registerButton); });
    Expect<Varnock::wxRegisterToken>([](Varnock::wxRegisterToken& d) {
        // Its description reads, empty, as a blank token's.
        EXPECT_NE(d.targetClient.token.GetInfo(Varnock::kInfoDescription).displayText.find("Not yet personalized."),
                  std::string::npos);
        Guikit::Click(d.applyButton);
        Guikit::Click(d.closeButton);
    });
    client.token.ForgetCredentials();
    client.ProcessVaultLink(links["/?ui=1"]);
    std::vector<std::string> captions;
    for (size_t n = boxes; n < Guikit::ShownMessageBoxes().size(); ++n)
        captions.push_back(Guikit::ShownMessageBoxes()[n].caption.utf8_string());
    // The boxes name the token's model, which the deployment's patterns tell.
    ASSERT_EQ(captions.size(), 4u);
    const std::string model = captions[2].substr(0, captions[2].rfind(" Cleared"));
    EXPECT_EQ(captions, (std::vector<std::string>{"Modification Complete", "Personalized " + model,
                                                  model + " Cleared", "Registration Complete"}));
    EXPECT_TRUE(registeredToMaster());

    Follow("/demo/unplug-master");
    Follow("/demo/unplug-cleared");
    Follow("/demo/plug-cleared");
    EXPECT_FALSE(registeredToMaster()) << "a new token from the box";
    Follow("/demo/serve-policy-requests");
    Guikit::ScriptMessageBoxes({wxOK});
    Expect<Varnock::wxPolicyRequest>([](Varnock::wxPolicyRequest&) {});  // it ends by itself
    client.token.ForgetCredentials();
    EXPECT_EQ(client.ProcessVaultLink(links["/03-00-00-00-00-01"]), 0);
    EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Operation Successful");
    EXPECT_EQ(Guikit::ShownMessageBoxes().back().message,
              "The 'Class policy' management policy has been successfully applied to this token.");
    EXPECT_TRUE(registeredToMaster());
    EXPECT_EQ(school.WaitServed(1, std::chrono::seconds(10)), 1);

    Follow("/demo/unplug-cleared");  // the teacher's links find the teacher token again
    Expect<Varnock::wxViewManageLogs>([](Varnock::wxViewManageLogs& d) {
        bool policy = false;
        for (long row = 0; row < d.logList->GetItemCount(); ++row)
            policy = policy || d.logList->GetItemText(row, 1) == Demo::kDemoClassPolicyName;
        EXPECT_TRUE(policy) << "the class policy the Master saved";
        Guikit::Click(d.okButton);
    });
    client.token.ForgetCredentials();
    EXPECT_EQ(client.ProcessVaultLink(links["/?ui=13"]), 0);
    EXPECT_EQ(signedInAs_.back(), Demo::kDemoTokenId);
}

}  // namespace
