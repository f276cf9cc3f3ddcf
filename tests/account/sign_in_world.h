// What a secure sign-in meets, for the sign-in tests with and without a
// display: a simulated smart-card service with one reader, tokens of the
// levels and states a case needs, the link's vault server (token logins,
// online approval, queued management), a policy folder of the test's own,
// and the minidriver events written meanwhile.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "testkit/loopback_listener.h"
#include "testkit/sim_pcsc.h"
#include "testkit/token_login_service.h"
#include "testkit/token_sim.h"
#include "testkit/vault_server_items.h"
#include "testkit/vault_server_remote.h"
#include "testkit/vault_test_server.h"
#include "tests/account/policy_folder.h"
#include "token/master/management_info.h"
#include "vault/vault_link.h"

class SignInWorld {
public:
    SignInWorld();
    ~SignInWorld();

    // A token in the reader: personalized with `description` and PIN "1234"
    // (tries left `tries`), or, with an empty description, as it leaves the
    // factory. Its management information names `management` (host:port;
    // empty: none) and the security level.
    Testkit::TokenSimulator& PlugToken(const Varnock::TokenId& id, uint8_t level,
                                       const std::string& description, int tries = 3,
                                       const std::string& management = "");
    void Unplug();
    void Replug();
    // Management information of the token in the reader, rewritten.
    void SetManagement(const Varnock::ManagementInfo& info);
    Varnock::ManagementInfo Management() const;
    // The PIN's time stamp, seconds since 1970.
    void SetPinTimeStamp(int64_t seconds);
    // The link server knows the token, so that it can approve it online.
    void Associate();

    // A session link to the link server ("localhost").
    Varnock::VaultLink SessionLink(bool hardware = false, bool soft = false) const;
    std::string ServerAddress() const { return "localhost:" + std::to_string(server.Port()); }
    // A server that is down: it takes the connection and closes it at once
    // (a refused one would be retried for the whole time-out).
    std::string DownAddress() const { return "localhost:" + std::to_string(down.Port()); }

    // Events written since the world was made (or since ClearEvents).
    std::vector<Platform::EventLogRecord> Events();
    int EventsWithId(uint32_t id);
    void ClearEvents();

    Testkit::SimPcsc pcsc;
    std::unique_ptr<Testkit::TokenSimulator> token;
    Testkit::VaultTestServer server{Testkit::VaultTestServer::Options{}};
    Testkit::TokenLoginService logins;
    Testkit::VaultServerItems items;
    Testkit::VaultServerRemote remote{items};
    PolicyFolder policy;
    Testkit::LoopbackListener down;

private:
    int reader_ = -1;
    int plugs_ = 0;
    std::mutex mutex_;
    std::vector<Platform::EventLogRecord> events_;
    Platform::EventLogHook previousHook_;
};
