// The deployment's [tls] trusted_roots: read at the first connection and
// trusted by the program's HTTPS requests. The settings are put in place
// before any test runs, as the program has them before its first connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "app/https_request.h"
#include "platform/settings.h"
#include "request_fixture.h"
#include "testkit/test_deployment.h"
#include "vault/net/tls_trust.h"

namespace {

using Testkit::HttpReply;

// A self-signed certificate that only the deployment's setting makes trusted.
Testkit::CertifiedKey g_deployment_root;
std::string g_roots_file;

// GoogleTest runs SetUp before the first test and TearDown after the last, so the roots file
// exists for as long as a connection may read it.
class DeploymentRootsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_deployment_root = Testkit::TestPki::SelfSigned("localhost");
        // mkstemp writes the chosen name over the six X's, so the path has to be a writable array
        // and not a string literal.
        char path[] = "/tmp/tolvane-roots-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, g_deployment_root.cert_pem.data(), g_deployment_root.cert_pem.size()),
                  static_cast<ssize_t>(g_deployment_root.cert_pem.size()));
        close(fd);
        g_roots_file = path;
        Platform::DeploymentSettings settings;
        std::string error;
        ASSERT_EQ(Platform::DeploymentSettings::LoadFile(Testkit::TestDeploymentFile(), settings, error), 0)
            << error;
        // The test deployment is loaded first and only this key is set on top: Replace swaps the
        // whole set, so the other settings have to be in it already.
        settings.Set("tls", "trusted_roots", g_roots_file);
        Platform::DeploymentSettings::Replace(std::move(settings));
    }
    void TearDown() override { std::remove(g_roots_file.c_str()); }
};

// The initialiser of this constant registers the environment before main runs. GoogleTest takes
// ownership of the object and deletes it.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DeploymentRootsEnvironment);

// A refused connection also completes, with an empty map, so `called` and not the map's content
// tells that the reply is in.
struct Result {
    std::mutex mutex;
    std::condition_variable done;
    bool called = false;
    ReplyMap reply;
};

void OnComplete(void*, void* context, uint32_t status, void*, uint32_t) {
    ReplyMap reply;
    auto* result = static_cast<Result*>(ReadHttpsResponse(reply, context, status));
    if (result == nullptr) return;
    std::lock_guard<std::mutex> lock(result->mutex);
    result->reply = reply;
    result->called = true;
    // Notified under the lock: the Result lives on Fetch's stack, and the waiter cannot return and
    // destroy it until the lock is released.
    result->done.notify_all();
}

ReplyMap Fetch(const Testkit::CertifiedKey& identity) {
    Testkit::HttpsTestServer server;
    EXPECT_TRUE(server.StartHttps(identity));
    server.Route("GET", "/", HttpReply::Json(200, R"({"ok":"1"})"));
    Result result;
    EXPECT_EQ(StartHttpsRequest(server.HostPort(), "/", OnComplete, &result, "GET", ""), 1);
    std::unique_lock<std::mutex> lock(result.mutex);
    EXPECT_TRUE(result.done.wait_for(lock, std::chrono::seconds(20), [&] { return result.called; }));
    return result.reply;
}

using DeploymentTrust = DirectConnectionTest;

TEST_F(DeploymentTrust, TheDeploymentsRootsAreTrustedAndNoOthers) {
    EXPECT_EQ(Fetch(g_deployment_root), (ReplyMap{{"ok", "1"}}));
    // Same host name, different key: only the missing trust can turn this server's {"ok":"1"} into
    // an empty map.
    EXPECT_EQ(Fetch(Testkit::TestPki::SelfSigned("localhost")), ReplyMap{});
    std::vector<std::string> files = Varnock::TrustedCertificateFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), g_roots_file), files.end());
}

}  // namespace
