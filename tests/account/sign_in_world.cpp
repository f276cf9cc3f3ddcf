/*
 * Sets up the simulated surroundings of a sign-in test and hands out tokens, links and recorded
 * events. Construction hooks the event log, installs the services on the server and starts the
 * listeners. PlugToken then builds a token, writes its data objects and puts it in a reader, after
 * which a test may rewrite those objects or call Associate. The setters work directly on the
 * simulator behind `token`, so they need a token to have been plugged first.
 */
#include "tests/account/sign_in_world.h"

#include <gtest/gtest.h>

#include "testkit/sim_token_setup.h"
#include "token/card/card_connection.h"
#include "token/handle/token_handle.h"
#include "vault/session/token_handle_login.h"
#include "vault/vault_client.h"

using Testkit::Bytes;

SignInWorld::SignInWorld() {
    // The hook captures this, so the destructor must put the previous one back. The lock covers
    // records that arrive on another thread while a test reads events_.
    previousHook_ = Platform::SetEventLogHook([this](const Platform::EventLogRecord& record) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(record);
    });
    logins.Serve(server);
    items.Install(server);
    remote.Install(server);
    EXPECT_TRUE(server.Start());
    EXPECT_TRUE(down.Start([](int) {}));
}

SignInWorld::~SignInWorld() {
    // The server stops while the hook is still in place, and the hook is gone before the members
    // it writes to are destroyed.
    server.Stop();
    Platform::SetEventLogHook(previousHook_);
}

Testkit::TokenSimulator& SignInWorld::PlugToken(const Varnock::TokenId& id, uint8_t level,
                                                const std::string& description, int tries,
                                                const std::string& management) {
    // The reader holds a raw pointer to the simulator, so it has to go before the assignment below
    // destroys the old token. References returned by earlier calls end here too.
    Unplug();
    token = std::make_unique<Testkit::TokenSimulator>(id);
    // Registration data carries a blob of the deployment's key 00-00-00-00-08.
    token->SetNamedKey(Varnock::ParseTokenId("00-00-00-00-08"), Bytes(32, 8));
    if (!description.empty()) {
        Testkit::PersonalizeSimToken(*token, description);
        Testkit::SetSimTokenPin(*token, "1234", tries);
    } else {
        Testkit::MakeFactorySimToken(*token, tries);
    }
    Varnock::ManagementInfo info;
    info.securityLevel = level;
    info.managementServer = management;
    token->SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(info));
    token->SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList(Varnock::GroupList{}));
    token->SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(Varnock::GroupList{}));
    Replug();
    return *token;
}

// A USB token is a reader of its own: it comes and goes with its reader.
void SignInWorld::Unplug() {
    // A reader_ of -1 means that no token is plugged, which makes repeated calls harmless. The
    // token object survives, so Replug brings it back with its state.
    if (reader_ >= 0) pcsc.RemoveReader(reader_);
    reader_ = -1;
}

void SignInWorld::Replug() {
    Unplug();
    // The counter gives each insertion a new reader name: "Token 1", then "Token 2", even for the
    // same token.
    reader_ = pcsc.AddReader("Token " + std::to_string(++plugs_), token.get());
}

void SignInWorld::SetManagement(const Varnock::ManagementInfo& info) {
    token->SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(info));
}

Varnock::ManagementInfo SignInWorld::Management() const {
    Bytes content;
    token->DataObject(0x5FC506, content);
    return Varnock::DecodeManagementInfo(content);
}

void SignInWorld::SetPinTimeStamp(int64_t seconds) {
    Bytes content;
    // Eight bytes, most significant first: 258 is stored as six zero bytes, then 01 and 02.
    for (int shift = 56; shift >= 0; shift -= 8) content.push_back(static_cast<uint8_t>(seconds >> shift));
    token->SetDataObject(Varnock::kTagPinTimeStamp, content);
}

// Needs a token plugged with a description, since that path sets the PIN "1234". A failed ASSERT
// leaves only this function, and the calling test runs on.
void SignInWorld::Associate() {
    // One login of its own: the server files the key the token then holds.
    Varnock::Token handle;
    ASSERT_EQ(handle.SelectById(token->AppletId()), 0);
    ASSERT_EQ(handle.VerifyPin("1234"), 0);
    Varnock::VaultClient client;
    ASSERT_EQ(client.Connect("localhost", server.Port(), 5000), 0);
    Varnock::TokenHandleLogin peer(handle);
    ASSERT_EQ(client.LoginWithToken(peer, nullptr, ""), 0);
}

Varnock::VaultLink SignInWorld::SessionLink(bool hardware, bool soft) const {
    Varnock::VaultLink link;
    link.kind = Varnock::kVaultLinkSession;
    link.host = "localhost";
    link.port = server.Port();
    link.hardware_session = hardware ? 1 : 0;
    link.soft_session = soft ? 1 : 0;
    link.value = "S-1";
    return link;
}

std::vector<Platform::EventLogRecord> SignInWorld::Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

int SignInWorld::EventsWithId(uint32_t id) {
    int n = 0;
    // Events() takes the lock itself and returns a copy. Holding mutex_ here as well would
    // deadlock, as it is not recursive.
    for (const auto& event : Events())
        if (event.kind == Platform::EventLogRecord::kEvent && event.eventId == id) ++n;
    return n;
}

void SignInWorld::ClearEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}
