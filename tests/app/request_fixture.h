// Shared by the request and updater tests: a loopback HTTPS test server and
// a direct connection (no proxy from the machine's settings).
#pragma once

#include <gtest/gtest.h>

#include "testkit/https_test_server.h"
#include "vault/net/proxy_discovery.h"

class DirectConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Varnock::SetProxyLookup([](const std::string&, int) { return Varnock::ProxyInfo{}; });
    }
    void TearDown() override { Varnock::SetProxyLookup(previous_); }

private:
    Varnock::ProxyLookup previous_ = nullptr;
};
