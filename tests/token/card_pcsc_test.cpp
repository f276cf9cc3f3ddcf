// The card layer over the real pcsc-lite path: a private pcscd with a vpcd
// reader, the token simulator plugged in as a vpcd card.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testkit/private_pcscd.h"
#include "testkit/test_deployment.h"
#include "testkit/token_sim.h"
#include "testkit/vpcd_card.h"
#include "token/card_connection.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kPolls = 100;  // with a pause of 100 ms: ten seconds
constexpr auto kPause = std::chrono::milliseconds(100);

// The reader's state as the service sees it, waiting until it has `state`.
bool WaitForReaderState(const std::string& reader, DWORD state) {
    const Varnock::PcscApi& api = Varnock::SystemPcsc();
    SCARDCONTEXT context = 0;
    if (api.EstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
    SCARD_READERSTATE watch{};
    watch.szReader = reader.c_str();
    watch.dwCurrentState = SCARD_STATE_UNAWARE;
    bool reached = false;
    for (int i = 0; i < kPolls && !reached; ++i) {
        LONG rv = api.GetStatusChange(context, 100, &watch, 1);
        if (rv == SCARD_S_SUCCESS) watch.dwCurrentState = watch.dwEventState & ~SCARD_STATE_CHANGED;
        reached = (watch.dwCurrentState & state) != 0;
    }
    api.ReleaseContext(context);
    return reached;
}

std::string FirstReader() {
    const Varnock::PcscApi& api = Varnock::SystemPcsc();
    SCARDCONTEXT context = 0;
    std::string names;
    if (api.EstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return names;
    for (int i = 0; i < kPolls && names.empty(); ++i) {
        DWORD length = 0;
        if (api.ListReaders(context, nullptr, nullptr, &length) == SCARD_S_SUCCESS && length > 1) {
            names.assign(length, '\0');
            if (api.ListReaders(context, nullptr, names.data(), &length) != SCARD_S_SUCCESS) names.clear();
        } else {
            std::this_thread::sleep_for(kPause);
        }
    }
    api.ReleaseContext(context);
    return names.c_str();
}

TEST(PcscPath, SelectReadUnplugThroughPcscd) {
    ASSERT_EQ(Testkit::UseTestDeployment(), 0);
    Testkit::PrivatePcscd pcscd;
    const std::string problem = pcscd.Start();
    ASSERT_EQ(problem, "");

    Testkit::TokenSimulator token(Varnock::MakeTokenId(0x31, 0x12));
    token.SetDataObject(0x5FC501, {0x12, 0x00, 0x00, 0x31, 0x99});
    token.SetDataObject(0x5FC502, {'L', 'a', 'b'});
    Testkit::VpcdCard vpcd(token);
    ASSERT_TRUE(vpcd.Plug(pcscd.Port())) << pcscd.Log();
    const std::string reader = FirstReader();
    ASSERT_FALSE(reader.empty()) << pcscd.Log();
    ASSERT_TRUE(WaitForReaderState(reader, SCARD_STATE_PRESENT)) << pcscd.Log();

    Varnock::CardConnection card;  // pcsc-lite's table
    ASSERT_EQ(card.ConnectFromReader(0, false), 0) << pcscd.Log();
    EXPECT_EQ(card.appletId, token.AppletId());
    EXPECT_EQ(card.version, token.Version());
    EXPECT_EQ(card.GetStoredId(), (Varnock::TokenId{{0x12, 0x00, 0x00, 0x31, 0x99}}));
    std::string description;
    EXPECT_EQ(card.ReadDataObjectText(0x5FC502, description), 0);
    EXPECT_EQ(description, "Lab");

    // Chained and fetched, wrapped in the channel, through the daemon.
    ASSERT_EQ(card.OpenSecureChannel(nullptr, 5), 0);
    const Bytes content(400, 0x5A);
    EXPECT_EQ(card.PutData(0x5FC50B, content), 0);
    Bytes back;
    EXPECT_EQ(card.GetData(0x5FC50B, back), 0);
    EXPECT_EQ(back, content);
    card.CloseSecureChannel();

    vpcd.Unplug();
    EXPECT_TRUE(WaitForReaderState(reader, SCARD_STATE_EMPTY)) << pcscd.Log();
    EXPECT_EQ(card.SelectApplet(), -2);
    card.Release();
    pcscd.Stop();
}

}  // namespace
