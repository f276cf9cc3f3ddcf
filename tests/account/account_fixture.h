// Shared set-up of the account tests: the test deployment pointed at an
// account test service, a proxy lookup the test controls, and a private
// soft-token folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "account/service/account_form.h"
#include "account/service/form_client.h"
#include "platform/settings.h"
#include "testkit/account_test_service.h"
#include "testkit/login_service.h"
#include "testkit/test_deployment.h"
#include "testkit/vault_test_server.h"
#include "vault/net/proxy_discovery.h"
#include "vault/vault_client.h"

// Each test gets a fresh service and data folder; TearDown then puts back the process-wide state
// that SetUp or the test changed, namely the proxy lookup, the form timeouts and the environment.
class AccountServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        // Static, so a proxy set by an earlier test would otherwise still be there.
        proxy_ = {};
        // The lookup reads proxy_ when it is called, so UseProxy also works after this point.
        previous_lookup_ = Varnock::SetProxyLookup([](const std::string&, int) { return proxy_; });
        // mkdtemp writes the name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/tolvane-account-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        data_home_ = pattern;
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
        service_ = std::make_unique<Testkit::AccountTestService>();
        ASSERT_TRUE(service_->StartHttps());
        UseServiceAddress(service_->Address());
    }
    void TearDown() override {
        service_.reset();
        SetAccountFormTimeouts(AccountFormTimeouts{});
        Varnock::SetProxyLookup(previous_lookup_);
        ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(data_home_);
    }

    // The deployment's [account] service_host (and any other [account] value).
    static void SetAccountSetting(const std::string& key, const std::string& value) {
        // Changes one value in a copy of the current settings and installs the copy, so that the
        // other values stay as they are.
        Platform::DeploymentSettings settings = Platform::DeploymentSettings::Get();
        settings.Set("account", key, value);
        Platform::DeploymentSettings::Replace(settings);
    }
    static void UseServiceAddress(const std::string& address) { SetAccountSetting("service_host", address); }
    // The proxy that discovery reports from now on.
    static void UseProxy(int port) { proxy_ = {"127.0.0.1", port, ""}; }

    std::unique_ptr<Testkit::AccountTestService> service_;
    std::string data_home_;

private:
    static inline Varnock::ProxyInfo proxy_;
    Varnock::ProxyLookup previous_lookup_ = nullptr;
};

// The same with the vault test server standing in as the vault host of soft
// tokens ([account] vault_host).
class SoftTokenServiceTest : public AccountServiceTest {
protected:
    // The base comes first because the vault server's Start loads the channel key of the test
    // deployment; the port in vault_host is read after Start.
    void SetUp() override {
        AccountServiceTest::SetUp();
        vault_server_ = std::make_unique<Testkit::VaultTestServer>(Testkit::VaultTestServer::Options{});
        ASSERT_TRUE(vault_server_->Start());
        logins_ = std::make_unique<Testkit::LoginService>(*vault_server_);
        SetAccountSetting("vault_host", "localhost:" + std::to_string(vault_server_->Port()));
    }
    // Reverse order of SetUp: the login service was built on the vault server, so it goes before
    // it.
    void TearDown() override {
        logins_.reset();
        vault_server_.reset();
        AccountServiceTest::TearDown();
    }

    // A soft token stored here and known verified by the service.
    void StoreVerifiedToken(const Varnock::TokenId& id, const std::string& email, const std::string& pin) {
        // Makes the token at the vault server first, then registers its address and hex id with
        // the account service. A failed ASSERT leaves this helper but not the calling test.
        Varnock::VaultClient creator;
        ASSERT_EQ(creator.CreateSoftToken("localhost", vault_server_->Port(), id, 5, email, pin, "", false),
                  0);
        service_->AddAccount(email, {});
        Testkit::ServiceToken token;
        token.email = email;
        token.verified = true;
        token.counter = 0x2A;
        service_->AddSoftToken(FormatTokenIdHex(id), token);
    }
    // An id that is not stored marks the test as failed and yields an empty entry, so the caller
    // runs on.
    Varnock::SoftTokenListEntry EntryOf(const Varnock::TokenId& id) {
        for (const auto& entry : vault_.ListSoftTokens("", 443))
            if (entry.token_id == id) return entry;
        ADD_FAILURE() << "no soft token " << Varnock::FormatTokenId(id);
        return {};
    }
    // Uses a new client for each login, so no earlier session can help it. A failed connection
    // also gives a nonzero result, so a test expecting a refusal should also show a login that
    // works.
    int LoginWith(const Varnock::TokenId& id, const std::string& pin) {
        Varnock::VaultClient client;
        const int rc = client.Connect("localhost", vault_server_->Port(), 30000);
        return rc != 0 ? rc : client.LoginWithSoftToken(id, pin, "");
    }
    // No request to the account service carried `secret` in any form.
    void ExpectNoRequestHolds(const std::string& secret) {
        // The parsed fields are searched as well, since form encoding can escape characters in the
        // raw body. The secret must not be empty: an empty string is found everywhere.
        for (const auto& r : service_->Requests()) {
            EXPECT_EQ(r.http.body.find(secret), std::string::npos) << r.script;
            EXPECT_EQ(r.http.target.find(secret), std::string::npos) << r.script;
            for (const auto& [k, v] : r.fields)
                EXPECT_EQ(v.find(secret), std::string::npos) << r.script << " " << k;
        }
    }

    Varnock::VaultClient vault_;
    std::unique_ptr<Testkit::VaultTestServer> vault_server_;
    std::unique_ptr<Testkit::LoginService> logins_;
};
