// A certificate authority made at test time, and server certificates it
// issues. The authority's certificate is trusted by the vault client's TLS
// connections in this process.
#pragma once

#include <string>

namespace Testkit {

struct CertifiedKey {
    std::string cert_pem;
    std::string key_pem;
};

class TestPki {
public:
    // Made once per process; its certificate file is added to the client's trust.
    static const TestPki& Get();

    // A server certificate for `dns_name` signed by the test authority.
    CertifiedKey Issue(const std::string& dns_name) const;
    // A self-signed server certificate that nothing trusts.
    static CertifiedKey SelfSigned(const std::string& dns_name);
    const std::string& CaFile() const { return ca_file_; }

private:
    TestPki();
    CertifiedKey ca_;
    std::string ca_file_;
};

}  // namespace Testkit
