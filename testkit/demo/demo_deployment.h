// The demo deployment: the test deployment's token and vault values (the
// simulator's key model) with the hosts of the demo's own servers and its
// certificate authority. Written afresh at every start of the demo; the test
// deployment itself is never changed.
#pragma once

#include <string>

namespace Demo {

struct DemoHosts {
    std::string signin;      // "localhost:port" of the sign-in server (pages, updates too)
    std::string management;  // "localhost:port" of the vault and management server
    std::string account;     // "https://localhost:port" of the account service
    std::string ca_file;     // PEM file of the demo's certificate authority
};

// The key file text: `test_file` with the hosts of [app], the default vault
// server of [token], the management and vault servers and the service of
// [account] and [tls] trusted_roots set from `hosts`. Empty, with
// `error` set, when the test deployment cannot be read.
std::string DemoDeploymentText(const std::string& test_file, const DemoHosts& hosts, std::string& error);

}  // namespace Demo
