// Round trips of 1 MiB each way over loopback, through the own channel and
// through TLS, each after a soft-token login so that the login's keys protect
// every byte (inside TLS that is the counter-mode layer). Beside them, in the
// same run, the floor of such a round trip: the AES-256-GCM work it needs
// (sealing and opening 1 MiB in each direction, raw EVP) plus a loopback copy
// of the same bytes. The ratios to the floor printed at the end are the figure.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testkit/login_service.h"
#include "testkit/loopback_listener.h"
#include "testkit/test_deployment.h"
#include "testkit/vault_test_server.h"
#include "token/card/tlv.h"
#include "vault/net/proxy_discovery.h"
#include "vault/soft_token/soft_token_store.h"
#include "vault/vault_client.h"

namespace {

using Testkit::VaultTestServer;
using Bytes = std::vector<uint8_t>;

constexpr size_t kValue = 1048576;
constexpr uint8_t kCommand = 0x4A;
const Varnock::TokenId kSoftToken{{0xF1, 0x00, 0x00, 0x0B, 0x01}};
constexpr char kPhrase[] = "bench pass phrase";

// One message whose value is exactly 1 MiB: status 0 and filler, so that the
// server can send the same message back as its reply.
const Varnock::TlvBuffer& Request() {
    static const Varnock::TlvBuffer request = [] {
        Varnock::TlvBuffer b(kValue + 8);
        b.AppendInteger(0x01, 0);
        b.AppendBytes(0x20, Bytes(kValue - 3 - 5, 0x5A));
        b.Enclose(kCommand);
        return b;
    }();
    return request;
}

const Bytes& Message() {
    static const Bytes message(Request().Data(), Request().Data() + Request().Size());
    return message;
}

void Seal(EVP_CIPHER_CTX* ctx, const uint8_t* key, const uint8_t* nonce, const Bytes& in, Bytes& out,
          uint8_t tag[16]) {
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
}

bool Open(EVP_CIPHER_CTX* ctx, const uint8_t* key, const uint8_t* nonce, const Bytes& in, Bytes& out,
          uint8_t tag[16]) {
    int n = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
    EVP_DecryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag);
    return EVP_DecryptFinal_ex(ctx, out.data() + n, &n) == 1;
}

// The cipher work of one round trip: the request sealed and opened, then the
// reply sealed and opened.
void FloorGcm(benchmark::State& state) {
    const Bytes& message = Message();
    Bytes sealed(message.size()), opened(message.size());
    const uint8_t key[32] = {1, 2, 3};
    uint8_t nonce[12] = {}, tag[16];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        for (int direction = 0; direction < 2; ++direction) {
            ++nonce[0];
            Seal(ctx, key, nonce, message, sealed, tag);
            if (!Open(ctx, key, nonce, sealed, opened, tag)) state.SkipWithError("tag mismatch");
        }
        benchmark::DoNotOptimize(opened.data());
    }
    EVP_CIPHER_CTX_free(ctx);
}

void NoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// The same bytes copied through a loopback TCP connection and back by an
// echoing peer, with plain blocking sends and receives on sockets without
// Nagle's delay.
void FloorLoopback(benchmark::State& state) {
    const Bytes& message = Message();
    Testkit::LoopbackListener echo;
    const size_t size = message.size();
    if (!echo.Start([size](int fd) {
            NoDelay(fd);
            Bytes buffer(size);
            while (Testkit::ReadExact(fd, buffer.data(), size) &&
                   Testkit::WriteAll(fd, buffer.data(), size)) {
            }
        })) {
        state.SkipWithError("no listener");
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(echo.Port()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        state.SkipWithError("connect failed");
        ::close(fd);
        return;
    }
    NoDelay(fd);
    Bytes back(size);
    for (auto _ : state) {
        // The peer takes all of it before it answers, as a server does.
        if (!Testkit::WriteAll(fd, message.data(), size) || !Testkit::ReadExact(fd, back.data(), size)) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    ::close(fd);
}

// A client logged in with a new soft token on a server that answers the
// message with itself and keeps no requests.
void Session(benchmark::State& state, bool tls) {
    char folder[] = "/tmp/tolvane-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ::setenv("XDG_DATA_HOME", folder, 1);
    {
        VaultTestServer::Options options;
        if (tls) options.transport = VaultTestServer::Transport::kTls;
        options.keep_requests = false;
        VaultTestServer server(options);
        if (!server.Start()) {
            state.SkipWithError("test server did not start");
            return;
        }
        Testkit::LoginService logins(server);
        server.SetHandler(kCommand, [](const VaultTestServer::Request&) {
            VaultTestServer::Reply reply;
            reply.raw = Message();
            return reply;
        });
        Varnock::VaultClient client;
        if (client.CreateSoftToken("localhost", server.Port(), kSoftToken, 1, "bench", kPhrase, "Bench",
                                   true) != 0 ||
            client.GetSessionInfo().authenticated != 1) {
            state.SkipWithError("soft-token login failed");
        } else {
            Varnock::StateLockGuard lock(client.SessionLock());
            std::vector<uint8_t> reply;
            for (auto _ : state) {
                if (client.Transact(Request(), reply, 10000) != 0 || reply.size() != Message().size()) {
                    state.SkipWithError("exchange failed");
                    break;
                }
            }
        }
    }
    std::filesystem::remove_all(folder);
    ::unsetenv("XDG_DATA_HOME");
}

void OwnChannel(benchmark::State& state) {
    Session(state, false);
}
void Tls(benchmark::State& state) {
    Session(state, true);
}

BENCHMARK(FloorGcm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OwnChannel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Tls)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints each channel's round trip as a ratio to the floor of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!times_.count("FloorGcm") || !times_.count("FloorLoopback")) return;
        const double floor = times_["FloorGcm"] + times_["FloorLoopback"];
        std::printf("\nRound trip of 1 MiB each way; floor %.3f ms (GCM %.3f ms + loopback copy %.3f ms):\n",
                    floor, times_["FloorGcm"], times_["FloorLoopback"]);
        for (const char* name : {"OwnChannel", "Tls"}) {
            auto it = times_.find(name);
            if (it != times_.end())
                std::printf("  %-12s %8.3f ms  ratio to floor %.2f\n", name, it->second, it->second / floor);
        }
    }

private:
    std::map<std::string, double> times_;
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
