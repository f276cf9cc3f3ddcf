// Throughput of 1 MiB messages over loopback through the own channel and
// through TLS, beside raw OpenSSL AES-256-GCM sealing and opening the same
// bytes in the same run. The ratios printed at the end are the figure.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testkit/test_deployment.h"
#include "testkit/vault_test_server.h"
#include "vault/proxy_discovery.h"
#include "vault/vault_client.h"

namespace {

using Testkit::VaultTestServer;

constexpr size_t kMessageValue = 1048576;
constexpr uint8_t kCommand = 0x4A;

// One message whose value is exactly 1 MiB.
const Varnock::TlvBuffer& Message() {
    static const Varnock::TlvBuffer message = [] {
        Varnock::TlvBuffer b(kMessageValue + 8);
        std::vector<uint8_t> filler(kMessageValue - 5, 0x5A);
        b.AppendBytes(0x20, filler);
        b.Enclose(kCommand);
        return b;
    }();
    return message;
}

void RawGcm(benchmark::State& state) {
    const Varnock::TlvBuffer& message = Message();
    std::vector<uint8_t> sealed(message.Size()), opened(message.Size());
    const uint8_t key[32] = {1, 2, 3};
    uint8_t nonce[12] = {}, tag[16];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        ++nonce[0];
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
        EVP_EncryptUpdate(ctx, sealed.data(), &n, message.Data(), static_cast<int>(message.Size()));
        EVP_EncryptFinal_ex(ctx, sealed.data() + n, &n);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, sizeof(tag), tag);
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
        EVP_DecryptUpdate(ctx, opened.data(), &n, sealed.data(), static_cast<int>(sealed.size()));
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, sizeof(tag), tag);
        if (EVP_DecryptFinal_ex(ctx, opened.data() + n, &n) != 1) state.SkipWithError("tag mismatch");
        benchmark::DoNotOptimize(opened.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.Size()));
}

// A client sends the message; the server opens it and answers with a status.
void Session(benchmark::State& state, bool tls) {
    VaultTestServer::Options options;
    if (tls) options.transport = VaultTestServer::Transport::kTls;
    VaultTestServer server(options);
    if (!server.Start()) {
        state.SkipWithError("test server did not start");
        return;
    }
    server.SetHandler(kCommand, [](const VaultTestServer::Request&) { return VaultTestServer::Reply{}; });
    Varnock::VaultClient client;
    if (client.Connect("localhost", server.Port(), 10000) != 0 ||
        client.Session().connection->IsTls() != (tls ? 1 : 0)) {
        state.SkipWithError("connect failed");
        return;
    }
    Varnock::StateLockGuard lock(client.SessionLock());
    std::vector<uint8_t> reply;
    for (auto _ : state) {
        if (client.Transact(Message(), reply, 10000) != 0) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Message().Size()));
}

void OwnChannel(benchmark::State& state) { Session(state, false); }
void Tls(benchmark::State& state) { Session(state, true); }

BENCHMARK(RawGcm)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnChannel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Tls)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints each session's throughput as a share of raw GCM on the same bytes.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (!run.error_occurred && it != run.counters.end())
                rates_[run.benchmark_name()] = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto raw = rates_.find("RawGcm");
        if (raw == rates_.end() || raw->second <= 0) return;
        std::printf("\n1 MiB messages, throughput against raw AES-256-GCM (%.0f MiB/s):\n",
                    raw->second / 1048576.0);
        for (const char* name : {"OwnChannel/real_time", "Tls/real_time"}) {
            auto it = rates_.find(name);
            if (it != rates_.end())
                std::printf("  %-22s %8.0f MiB/s  ratio %.3f\n", name, it->second / 1048576.0,
                            it->second / raw->second);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    if (Testkit::UseTestDeployment() != 0) return 1;
    Varnock::SetProxyLookup([](const std::string&, int) { return Varnock::ProxyInfo{}; });
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
