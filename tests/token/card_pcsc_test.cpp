// The card layer and the token handle over the real pcsc-lite path: a private
// pcscd (beside any of the machine's) with a vpcd reader, the token simulator
// plugged in as a vpcd card.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pcsc_readers.h"
#include "testkit/private_pcscd.h"
#include "testkit/sim_token_setup.h"
#include "testkit/test_deployment.h"
#include "testkit/token_sim.h"
#include "testkit/vpcd_card.h"
#include "token/card/card_connection.h"
#include "token/features/personalization_data.h"
#include "token/handle/token_handle.h"
#include "token/token_info.h"

namespace {

using Bytes = std::vector<uint8_t>;
using PcscReaders::FirstReader;
using PcscReaders::WaitForReaderState;

constexpr uint32_t kTagLayout = 0x5FC50B;

// Another application resets the card, as a second program on the machine can.
bool ResetFromElsewhere(const std::string& reader) {
    const Varnock::PcscApi& api = Varnock::SystemPcsc();
    SCARDCONTEXT context = 0;
    if (api.EstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
    SCARDHANDLE card = 0;
    DWORD active = 0;
    bool done = api.Connect(context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &card, &active) ==
                SCARD_S_SUCCESS;
    if (done) {
        done = api.Reconnect(card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, SCARD_RESET_CARD, &active) ==
               SCARD_S_SUCCESS;
        api.Disconnect(card, SCARD_LEAVE_CARD);
    }
    api.ReleaseContext(context);
    return done;
}

class PcscPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        ASSERT_EQ(pcscd.Start(), "");
        token.SetDataObject(0x5FC501, {0x12, 0x00, 0x00, 0x31, 0x99});
        token.SetDataObject(0x5FC502, {'L', 'a', 'b'});
        ASSERT_TRUE(vpcd.Plug(pcscd, 0)) << pcscd.Log();
        reader = FirstReader();
        ASSERT_FALSE(reader.empty()) << pcscd.Log();
        ASSERT_TRUE(WaitForReaderState(reader, SCARD_STATE_PRESENT)) << pcscd.Log();
    }
    void TearDown() override {
        vpcd.Unplug();
        pcscd.Stop();
    }

    Testkit::PrivatePcscd pcscd;
    Testkit::TokenSimulator token{Varnock::MakeTokenId(0x31, 0x12)};
    Testkit::VpcdCard vpcd{token};
    std::string reader;
};

TEST_F(PcscPath, SelectReadUnplugThroughPcscd) {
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
    EXPECT_EQ(card.PutData(kTagLayout, content), 0);
    Bytes back;
    EXPECT_EQ(card.GetData(kTagLayout, back), 0);
    EXPECT_EQ(back, content);
    card.CloseSecureChannel();

    vpcd.Unplug();
    EXPECT_TRUE(WaitForReaderState(reader, SCARD_STATE_EMPTY)) << pcscd.Log();
    EXPECT_EQ(card.SelectApplet(), -2);
    card.Release();
}

// What the dialogs do, through the daemon: select, read the information,
// verify the PIN, write in the session's channel and read it back.
TEST_F(PcscPath, TokenHandleSession) {
    Testkit::PersonalizeSimToken(token, "Lab", "1234", {}, {});
    token.RequireChannel(true);
    Varnock::Token handle;
    ASSERT_EQ(handle.SelectById(token.AppletId()), 0) << pcscd.Log();
    Varnock::TokenInfo info = handle.GetInfo(Varnock::kInfoDescription);
    EXPECT_EQ(info.description, "Lab");
    EXPECT_EQ(info.personalized, 1);

    uint8_t tries = 0;
    EXPECT_EQ(handle.VerifyPin("9999", &tries), Varnock::kTokenWrongPin);
    EXPECT_EQ(tries, 2);
    ASSERT_EQ(handle.VerifyPin("1234", &tries), 0);

    // A PIN change: the new PIN and its time stamp go through the channel.
    Varnock::PersonalizationData data;
    data.newPin = "5678";
    token.ClearTrace();
    ASSERT_EQ(handle.Personalize(data), 0);
    const std::vector<Testkit::TraceEntry> trace = token.Trace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const Testkit::TraceEntry& e) {
        return e.inner.size() > 3 && e.inner[1] == 0x24 &&
               e.inner[3] == 0x80;  // CHANGE REFERENCE DATA of the PIN
    })) << ::testing::PrintToString(token.TraceHeaders());
    EXPECT_EQ(token.ReferenceValue(0x80), Bytes({'5', '6', '7', '8', 0xFF, 0xFF, 0xFF, 0xFF}));
    handle.ForgetCredentials();
    EXPECT_EQ(handle.VerifyPin("1234", &tries), Varnock::kTokenWrongPin);
    EXPECT_EQ(handle.VerifyPin("5678", &tries), 0);
    EXPECT_EQ(handle.GetInfo(Varnock::kInfoDescription).description, "Lab");
}

// A reset by another program, which can come only between transactions: the
// next transaction sends its first command again, and the card has forgotten
// the verified PIN and the channel, which are set up anew.
TEST_F(PcscPath, CardReset) {
    token.RequireChannelForChanges(false);  // the card layer's VERIFY, sent raw on purpose
    Testkit::SetSimTokenPin(token, "1234");
    Varnock::CardConnection card;
    ASSERT_EQ(card.ConnectFromReader(0, false), 0) << pcscd.Log();
    ASSERT_EQ(card.BeginTransaction(), 0);
    ASSERT_EQ(card.VerifyPin("1234"), 0);
    ASSERT_EQ(card.OpenSecureChannel(nullptr, 5), 0);
    EXPECT_EQ(card.PutData(kTagLayout, Bytes(16, 0x11)), 0);
    card.CloseSecureChannel();
    ASSERT_EQ(card.EndTransaction(), 0);
    EXPECT_TRUE(token.ReferenceVerified(0x80));

    ASSERT_TRUE(ResetFromElsewhere(reader));
    EXPECT_FALSE(token.ReferenceVerified(0x80));
    ASSERT_EQ(card.BeginTransaction(), 0);
    EXPECT_EQ(card.SelectApplet(), 0) << "the first command after a reset is sent again";
    ASSERT_EQ(card.OpenSecureChannel(nullptr, 5), 0);
    Bytes back;
    EXPECT_EQ(card.GetData(kTagLayout, back), 0);
    EXPECT_EQ(back, Bytes(16, 0x11));
    card.CloseSecureChannel();
    card.EndTransaction();
    card.Release();
}

// The token pulled out half way through a chained, wrapped write: a clear
// result, and nothing of the write stays on the token.
TEST_F(PcscPath, UnplugInTheMiddleOfASession) {
    const Bytes before(40, 0x33);
    token.SetDataObject(kTagLayout, before);
    Varnock::CardConnection card;
    ASSERT_EQ(card.ConnectFromReader(0, false), 0) << pcscd.Log();
    ASSERT_EQ(card.BeginTransaction(), 0);
    ASSERT_EQ(card.OpenSecureChannel(nullptr, 5), 0);

    // A long command starts with a bare GET RESPONSE; then the first part of
    // the chain arrives and the rest does not. The driver reports the lost
    // card as a failed or an empty reply.
    vpcd.UnplugAfter(2);
    const int result = card.PutData(kTagLayout, Bytes(600, 0x44));
    EXPECT_TRUE(result == Varnock::kTokenAbsent || result == Varnock::kTokenCardError) << result;
    EXPECT_GE(token.Commands(), 1u);
    EXPECT_TRUE(WaitForReaderState(reader, SCARD_STATE_EMPTY)) << pcscd.Log();
    Bytes stored;
    ASSERT_TRUE(token.DataObject(kTagLayout, stored));
    EXPECT_EQ(stored, before);
    EXPECT_EQ(card.SelectApplet(), Varnock::kTokenAbsent);
    card.EndSession();
    card.Release();
}

// Every reader of the daemon holds its own card, also across the pairs of
// readers that each vpcd driver serves, and a card that leaves one reader
// leaves the others as they were.
TEST_F(PcscPath, EveryReaderHoldsItsOwnCard) {
    const std::vector<std::string> readers = PcscReaders::Readers();
    ASSERT_EQ(readers.size(), static_cast<size_t>(Testkit::PrivatePcscd::kReaders)) << pcscd.Log();
    std::vector<std::unique_ptr<Testkit::TokenSimulator>> tokens;
    std::vector<std::unique_ptr<Testkit::VpcdCard>> cards;
    for (int reader = 1; reader < Testkit::PrivatePcscd::kReaders; ++reader) {
        tokens.push_back(std::make_unique<Testkit::TokenSimulator>(
            Varnock::MakeTokenId(0x40 + static_cast<uint32_t>(reader), 0x12)));
        cards.push_back(std::make_unique<Testkit::VpcdCard>(*tokens.back()));
        ASSERT_TRUE(cards.back()->Plug(pcscd, reader)) << pcscd.Log();
        ASSERT_TRUE(WaitForReaderState(readers[static_cast<size_t>(reader)], SCARD_STATE_PRESENT)) << pcscd.Log();
    }
    // The applet in a reader (or, when it has none, in the next one that has).
    const auto appletIn = [](int reader) {
        Varnock::CardConnection card;
        card.ConnectFromReader(reader, false);
        const Varnock::TokenId id = card.appletId;
        card.Release();
        return id;
    };
    EXPECT_EQ(appletIn(0), token.AppletId()) << pcscd.Log();
    for (int reader = 1; reader < Testkit::PrivatePcscd::kReaders; ++reader)
        EXPECT_EQ(appletIn(reader), tokens[static_cast<size_t>(reader - 1)]->AppletId()) << reader << pcscd.Log();

    cards[0]->Unplug();  // reader 1: the others keep their cards
    EXPECT_TRUE(WaitForReaderState(readers[1], SCARD_STATE_EMPTY)) << pcscd.Log();
    EXPECT_EQ(appletIn(0), token.AppletId());
    EXPECT_EQ(appletIn(1), tokens[1]->AppletId()) << "reader 1 is passed over";
    for (int reader = 2; reader < Testkit::PrivatePcscd::kReaders; ++reader)
        EXPECT_EQ(appletIn(reader), tokens[static_cast<size_t>(reader - 1)]->AppletId()) << reader;
    for (auto& card : cards) card->Unplug();
}

}  // namespace
