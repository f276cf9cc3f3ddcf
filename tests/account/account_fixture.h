// Shared set-up of the account tests: the test deployment pointed at an
// account test service, a proxy lookup the test controls, and a private
// soft-token folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "account/form_client.h"
#include "platform/settings.h"
#include "testkit/account_test_service.h"
#include "testkit/test_deployment.h"
#include "vault/proxy_discovery.h"

class AccountServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        proxy_ = {};
        previous_lookup_ = Varnock::SetProxyLookup([](const std::string&, int) { return proxy_; });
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
