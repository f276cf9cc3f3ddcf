/*
 * Keeps a process-wide list of extra root files and applies it, with the system's store, to each
 * client context. The list is read when a context is configured, so a file added later does not
 * reach contexts that already exist.
 */
#include "vault/net/tls_trust.h"

#include <arpa/inet.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <vector>

#include "platform/settings.h"

namespace Varnock {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_files;

// The deployment's extra roots, [tls] trusted_roots, taken once at the first
// connection so that every connection of the process trusts the same set.
void AddDeploymentRootsOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        const Platform::DeploymentSettings& settings = Platform::DeploymentSettings::Get();
        std::string file;
        if (settings.Has("tls", "trusted_roots") && settings.GetString("tls", "trusted_roots", file) == 0 &&
            !file.empty())
            AddTrustedCertificateFile(file);
    });
}

}  // namespace

void AddTrustedCertificateFile(const std::string& pem_file) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const std::string& f : g_files)
        if (f == pem_file) return;
    g_files.push_back(pem_file);
}

bool ConfigureTrust(SSL_CTX* context) {
    // Called before g_mutex is taken: it may lock that mutex itself through
    // AddTrustedCertificateFile, and a second lock on the same thread would hang.
    AddDeploymentRootsOnce();
    bool loaded = SSL_CTX_set_default_verify_paths(context) == 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const std::string& f : g_files)
        if (SSL_CTX_load_verify_locations(context, f.c_str(), nullptr) == 1) loaded = true;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return loaded;
}

std::vector<std::string> TrustedCertificateFiles() {
    AddDeploymentRootsOnce();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_files;
}

bool ExpectHostName(SSL* ssl, const std::string& host) {
    in_addr address{};
    // An address is compared with the certificate's IP entries, and no SNI is sent because that
    // extension carries DNS names only.
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    // "*.example.com" may still match a host, but "w*.example.com" may not.
    X509_VERIFY_PARAM_set_hostflags(SSL_get0_param(ssl), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

}  // namespace Varnock
