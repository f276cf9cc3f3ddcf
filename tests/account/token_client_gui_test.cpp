// The token client object: its parts, the owner of its server messages, its
// host window, and the minidriver event source it applies.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/frame.h>

#include "account/enrolment/country_codes.h"
#include "account/minidriver_policy.h"
#include "account/server_message.h"
#include "account/token_client.h"
#include "platform/event_log.h"
#include "testkit/test_deployment.h"
#include "tests/account/policy_folder.h"
#include "tests/account/screen.h"
#include "tests/guikit/guikit.h"

namespace {

using Varnock::TokenClient;

// Only its address is compared; no test here calls it.
int FakeLinkRequest(void*, const Varnock::VaultLink&) {
    return 0;
}

// The deployment is set up before each test. A fatal failure in SetUp() makes the framework skip
// the test body, so no client is built on half-made settings.
class TokenClientGui : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, Testkit::UseTestDeployment()); }

    // A server text through the client's vault client, as the server's reply does.
    static void ServerSays(TokenClient& client, const char* text) {
        Varnock::MessageSink* sink = client.vaultClient.message_sink;
        ASSERT_NE(nullptr, sink);
        // The answer has to be queued before the callback runs: the box is shown and answered
        // inside that call, and callers look at LastOwner() straight after it.
        Guikit::ScriptMessageBoxes({wxOK});
        sink->callback(sink->user_data, text, 0);
    }
    // Needs at least one shown box, since back() on an empty list is undefined; call it after
    // ServerSays().
    static wxWindow* LastOwner() { return Guikit::ShownMessageBoxes().back().parent; }
};

TEST_F(TokenClientGui, PartsAndTheirWiring) {
    // The default is read while the client is being built. Clearing it right after keeps the fake
    // out of later clients, and the last check shows that this client kept the function it took.
    Varnock::DefaultLinkRequestFunction = &FakeLinkRequest;
    TokenClient client;
    Varnock::DefaultLinkRequestFunction = nullptr;
    ASSERT_NE(nullptr, client.windowHost);
    // The sink is a member of the window host, so the vault client's pointer is good only as long
    // as that host lives.
    EXPECT_EQ(&client.windowHost->messageSink, client.vaultClient.message_sink);
    EXPECT_EQ(&ShowServerMessageSink, client.windowHost->messageSink.callback);
    EXPECT_EQ(nullptr, client.windowHost->messageSink.user_data);
    EXPECT_EQ(nullptr, client.vaultClient.cancel_poll);
    EXPECT_EQ(nullptr, client.windowHost->dialogParent);
    // The context is the client's own address, so the request is tied to the place where the
    // client was built.
    EXPECT_EQ(&client, client.linkRequest.context);
    EXPECT_EQ(&FakeLinkRequest, client.linkRequest.function);
}

TEST_F(TokenClientGui, MessagesAreOwnedByTheParentWindow) {
    auto* first = new wxFrame(nullptr, wxID_ANY, "first");
    auto* second = new wxFrame(nullptr, wxID_ANY, "second");
    auto* third = new wxFrame(nullptr, wxID_ANY, "third");
    {
        TokenClient main;
        TokenClient master;  // a Master dialog's own client
        ServerSays(main, "before any parent");
        EXPECT_EQ(nullptr, LastOwner()) << "shown without an owner, not dropped";

        main.SetParentWindow(first);
        master.SetParentWindow(third);
        // Messages of the two clients alternate from here on, so a parent shared between clients
        // would show up as the wrong owner.
        ServerSays(main, "one");
        EXPECT_EQ(first, LastOwner());
        ServerSays(master, "two");
        EXPECT_EQ(third, LastOwner());

        main.SetParentWindow(second);  // set twice: the second holds
        EXPECT_EQ(second, main.windowHost->dialogParent);
        EXPECT_EQ(second, main.windowHost->parentWindow);
        ServerSays(main, "three");
        EXPECT_EQ(second, LastOwner());

        main.SetParentWindow(nullptr);
        EXPECT_EQ(nullptr, main.windowHost->dialogParent);
        EXPECT_EQ(nullptr, main.windowHost->parentWindow);
        ServerSays(main, "four");
        EXPECT_EQ(nullptr, LastOwner());
        ServerSays(master, "five");
        EXPECT_EQ(third, LastOwner());
    }
    // Both clients are gone by now, so none still points at a frame. Destroy() on a top-level
    // window only queues the deletion; Settle() lets it happen before the next test.
    first->Destroy();
    second->Destroy();
    third->Destroy();
    Guikit::Settle();
}

TEST_F(TokenClientGui, TheHostWindowOutlivesItsClient) {
    auto* host = new wxFrame(nullptr, wxID_ANY, "host");
    host->Show();
    ASSERT_TRUE(Guikit::RunUntil([&] { return host->IsShownOnScreen(); }));
    {
        auto client = std::make_unique<TokenClient>();
        client->SetParentWindow(host);
        // The client goes while the host is still its parent, without a SetParentWindow(nullptr)
        // first: the parent is borrowed, not owned.
        client.reset();
    }
    // A Destroy() called by the client would take effect only when pending events run, so looking
    // before this would prove nothing.
    Guikit::Settle();
    bool alive = false;
    // Looks for the address in the toolkit's own list of top-level windows, which needs no access
    // to the frame itself.
    for (wxWindow* top : wxTopLevelWindows) alive |= top == host;
    EXPECT_TRUE(alive);
    EXPECT_TRUE(host->IsShown());
    EXPECT_EQ("host", host->GetTitle());
    host->Destroy();
    Guikit::Settle();
}

TEST_F(TokenClientGui, EventLoggingPolicy) {
    PolicyFolder policy;
    std::vector<Platform::EventLogRecord> records;
    // The hook writes to a local vector, so it must be removed before the test returns, as the
    // last line does.
    Platform::SetEventLogHook([&](const Platform::EventLogRecord& r) { records.push_back(r); });
    auto events = [&] {
        int count = 0;
        for (const auto& r : records) count += r.kind == Platform::EventLogRecord::kEvent;
        return count;
    };
    struct Step {
        const char* name;
        const char* policy;  // null: no key
        bool written;
    } steps[] = {
        {"0 when a client is built: off", "EventLogging=0\n", false},
        {"absent: on", nullptr, true},
        {"0: off for the process", "EventLogging=0\n", false},
        {"still off for later events", "EventLogging=0\n", false},
        {"1: on again when the next client is built", "EventLogging=1\n", true},
        {"absent after on: stays on", nullptr, true},
    };
    // The order of the steps matters, because the on or off state belongs to the process and
    // carries over from one client to the next. Three of the six events are written: the second,
    // fifth and sixth.
    for (const Step& step : steps) {
        if (step.policy == nullptr)
            policy.Remove();
        else
            policy.Write(step.policy);
        // Built after the policy is in place, since building a client is what applies it. The
        // object is not used otherwise.
        TokenClient client;
        int before = events();
        ReportMinidriverEvent(kEventPinExpired, "01-02-03-04-05", "12/01/2026 09:30:00 AM");
        EXPECT_EQ(step.written ? before + 1 : before, events()) << step.name;
    }
    // An event's strings, and registration once while on.
    ASSERT_FALSE(records.empty());
    // A reference into the vector, used only before more events are reported: a later push_back
    // may move the elements.
    const auto& last = records.back();
    EXPECT_EQ("Quillon Minidriver", last.source);
    EXPECT_EQ(Platform::kEventInformation, last.type);
    EXPECT_EQ(0x60000006u, last.eventId);
    EXPECT_EQ((std::vector<std::string>{"01-02-03-04-05", "12/01/2026 09:30:00 AM"}), last.strings);
    int registrations = 0;
    for (const auto& r : records) registrations += r.kind == Platform::EventLogRecord::kRegister;
    // The second step registers, the third turns logging off, the fifth registers again and the
    // sixth uses that registration: two in all.
    EXPECT_EQ(2, registrations) << "registered once while on, and again after each 0";
    // A second string without a first is not written; one string alone is.
    ReportMinidriverEvent(kEventPinChanged, nullptr, "ignored");
    // The event itself is still recorded, only with an empty list.
    EXPECT_EQ(std::vector<std::string>{}, records.back().strings);
    ReportMinidriverEvent(kEventPinChanged, "01-02-03-04-05");
    EXPECT_EQ(std::vector<std::string>{"01-02-03-04-05"}, records.back().strings);
    Platform::SetEventLogHook(nullptr);
}

TEST_F(TokenClientGui, CountryCombo) {
    wxFrame frame(nullptr, wxID_ANY, "combo");
    auto* combo =
        new wxComboBox(&frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
    FillCountryCombo(combo);
    // Filling twice must give the same list as filling once; appended items would double the count
    // below.
    FillCountryCombo(combo);
    ASSERT_EQ(244u, combo->GetCount());
    EXPECT_EQ(0, combo->GetSelection());
    // Item 0 gives no code. The countries run from 1 to 243, with United States put first and the
    // name that starts beyond ASCII last, which makes 244 items.
    EXPECT_EQ("United States  +1", combo->GetString(1));
    EXPECT_EQ(wxString::FromUTF8("\xC3\x85land Islands  +358"), combo->GetString(243));
    // The calling code is part of the item's text, with two spaces before it, and is read back
    // from there; the combo needs no data attached to its items.
    int congo = combo->FindString("Congo  +243");
    ASSERT_NE(wxNOT_FOUND, congo);
    EXPECT_EQ(L"+243", CountryCodeFromItem(combo->GetString(congo).ToStdWstring()));
    EXPECT_EQ(L"", CountryCodeFromItem(combo->GetString(0).ToStdWstring()));
    FillCountryCombo(nullptr);  // nothing
}

}  // namespace
