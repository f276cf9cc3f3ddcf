// What a token's user waits for: the APDUs to find and select a token and read
// its stored identifier. Prints them once, then times the same work against
// the in-process simulator (so the figure is the card layer's own cost; on a
// real token each APDU adds the reader's round trip).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "testkit/sim_pcsc.h"
#include "testkit/test_deployment.h"
#include "testkit/token_sim.h"
#include "token/card/card_connection.h"

namespace {

struct Setup {
    Testkit::SimPcsc service;
    Testkit::TokenSimulator token{Varnock::MakeTokenId(0x42, 0x12)};
    Setup() {
        token.SetDataObject(0x5FC501, {0x12, 0x00, 0x00, 0x42, 0x07});
        service.AddReader("Bench Reader 0", &token);
    }
};

// One selection from nothing: connect, SELECT, read 5FC501.
bool SelectAndReadStoredId() {
    Varnock::CardConnection card;
    if (card.FindToken(0, nullptr, false) != 0) return false;
    return !Varnock::IsNullTokenId(card.GetStoredId());
}

void SelectTokenAndReadStoredId(benchmark::State& state) {
    Setup setup;
    size_t before = setup.token.Commands();
    for (auto _ : state) {
        if (!SelectAndReadStoredId()) {
            state.SkipWithError("no token");
            break;
        }
    }
    state.counters["apdus"] = benchmark::Counter(static_cast<double>(setup.token.Commands() - before),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(SelectTokenAndReadStoredId);

}  // namespace

int main(int argc, char** argv) {
    if (Testkit::UseTestDeployment() != 0) return 1;
    {
        Setup setup;
        if (!SelectAndReadStoredId()) {
            std::fprintf(stderr, "the simulated token could not be selected\n");
            return 1;
        }
        const std::vector<std::string> trace = setup.token.TraceHeaders();
        std::printf("APDUs to select a token and read its stored identifier: %zu\n", trace.size());
        for (const std::string& header : trace) std::printf("  %s\n", header.c_str());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
