// Shared set-up of the vault client tests: the test deployment, and a proxy
// lookup that the test controls instead of the system's.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "round_trip.h"
#include "testkit/test_deployment.h"
#include "testkit/vault_test_server.h"
#include "vault/net/proxy_discovery.h"
#include "vault/vault_client.h"

namespace Varnock {

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        proxy_ = {};
        previous_ = SetProxyLookup([](const std::string&, int) { return proxy_; });
    }
    void TearDown() override { SetProxyLookup(previous_); }

    // The proxy that discovery reports to the next connects.
    static void UseProxy(int port) { proxy_ = {"127.0.0.1", port, ""}; }
    static void UseNoProxy() { proxy_ = {}; }

    static Testkit::VaultTestServer::Options Own() { return {}; }
    static Testkit::VaultTestServer::Options Tls(const char* name = "localhost", bool trusted = true) {
        Testkit::VaultTestServer::Options o;
        o.transport = Testkit::VaultTestServer::Transport::kTls;
        o.certificate_name = name;
        o.trusted_certificate = trusted;
        return o;
    }

    static constexpr TokenId kToken{{0x05, 0x00, 0x01, 0xE2, 0x40}};

private:
    static inline ProxyInfo proxy_;
    ProxyLookup previous_ = nullptr;
};

}  // namespace Varnock
