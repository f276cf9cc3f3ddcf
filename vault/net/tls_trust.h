// The certificates a TLS connection trusts: the system's trust store, plus
// certificate files a deployment ([tls] trusted_roots, read at the first use)
// or a test adds for the whole process.
#pragma once

#include <openssl/ssl.h>

#include <string>
#include <vector>

namespace Varnock {

// Adds a PEM file of trusted root certificates for every later connection.
void AddTrustedCertificateFile(const std::string& pem_file);

// Loads the system's store and the added files into a client context, and
// switches peer verification on. False when nothing could be loaded.
bool ConfigureTrust(SSL_CTX* context);

// The added files, the deployment's included (for checks outside OpenSSL,
// such as the browser's).
std::vector<std::string> TrustedCertificateFiles();

// Makes `ssl` check that the server's certificate names `host` (a DNS name or
// an IPv4 address) and sends the name as SNI when it is a DNS name.
bool ExpectHostName(SSL* ssl, const std::string& host);

}  // namespace Varnock
