// The transport: readers, selection, transactions, resets, busy and removed
// cards, a service that goes away, and the keep-alive thread.
#include <gtest/gtest.h>

#include "tests/token/card_fixture.h"
#include "token/card/keep_alive.h"

namespace TokenTests {
namespace {

using namespace std::chrono_literals;

class CardConnectionTest : public CardFixture {};

// The index is where the scan starts, not the one reader to use. From 0 it passes the empty reader
// and the one with version 95 and settles on reader 2. With readers 0 to 2 present, starting at 3
// finds nothing.
TEST_F(CardConnectionTest, ReadersAreScannedForTheApplet) {
    Testkit::TokenSimulator master(Id(0x81, 5));
    Testkit::TokenSimulator old(Id(0x12, 9), 95);
    service->InsertCard(0, nullptr);           // an empty reader first
    service->AddReader("Sim Reader 1", &old);  // an applet too old
    service->AddReader("Sim Reader 2", &master);
    EXPECT_EQ(card->ConnectFromReader(0, false), 0);
    EXPECT_EQ(card->appletId, master.AppletId());
    EXPECT_EQ(card->ConnectFromReader(3, false), -2);  // past the last reader
}

// The filter picks the kind of token: 0 takes any, 1 Masters, 5 ordinary ones and 4 Server Tokens.
// A null identifier matches any token of that kind. With 0 and null the ordinary token is found
// first, as it sits in reader 0.
TEST_F(CardConnectionTest, FindTokenByKindAndIdentifier) {
    Testkit::TokenSimulator master(Id(0x81, 5));
    service->AddReader("Sim Reader 1", &master);
    const Varnock::TokenId ordinary = token->AppletId(), masterId = master.AppletId();
    struct Case {
        const char* name;
        int filter;
        const Varnock::TokenId* id;
        int result;
        Varnock::TokenId found;
    } cases[] = {
        {"any kind", 0, nullptr, 0, ordinary},
        {"Masters", 1, nullptr, 0, masterId},
        {"ordinary by identifier", 5, &ordinary, 0, ordinary},
        {"Master by identifier, any kind", 0, &masterId, 0, masterId},
        {"Server Token", 4, nullptr, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(card->FindToken(c.filter, c.id, false), c.result);
        if (c.result == 0) {
            EXPECT_EQ(card->appletId, c.found);
        }
    }
}

// The identifier belongs to the connected token, but filter 1 asks for a Master. That is a
// refusal, not a reason to look further: the Master in the other reader would fit the kind, yet it
// receives no command.
TEST_F(CardConnectionTest, FindTokenOfTheConnectedTokenWithOtherKindTriesNoOtherReader) {
    Testkit::TokenSimulator master(Id(0x81, 5));
    service->AddReader("Sim Reader 1", &master);
    ConnectAndSelect();
    const Varnock::TokenId id = token->AppletId();
    EXPECT_EQ(card->FindToken(1, &id, false), -2);
    EXPECT_EQ(master.Commands(), 0u);
}

TEST_F(CardConnectionTest, NestedTransactionsBeginOneAtTheService) {
    ConnectAndSelect();
    // Counts are compared with this value because selection may already have used transactions of
    // its own.
    const int before = service->TransactionsBegun();
    ASSERT_EQ(card->BeginTransaction(), 0);
    ASSERT_EQ(card->BeginTransaction(), 0);
    EXPECT_EQ(card->depth, 2);
    card->EndTransaction();
    // Equal to the begun count taken at the start, so the inner end has lowered depth without
    // ending anything at the service.
    EXPECT_EQ(service->TransactionsEnded(), before);
    card->EndTransaction();
    EXPECT_EQ(card->depth, 0);
    EXPECT_EQ(service->TransactionsBegun(), before + 1);
    EXPECT_EQ(service->TransactionsEnded(), before + 1);

    ASSERT_EQ(card->ConnectFromReader(0, true), 0);  // exclusive: no service transaction
    const int exclusive = service->TransactionsBegun();
    EXPECT_EQ(card->BeginTransaction(), 0);
    // An exclusive connection does not count depth either, so this begin needs no matching end.
    EXPECT_EQ(card->depth, 0);
    EXPECT_FALSE(card->firstCommand);
    EXPECT_EQ(service->TransactionsBegun(), exclusive);
}

// A reset loses whatever state earlier commands set up in the card. On the first command of a
// transaction nothing is lost yet, so it can be sent again after reconnecting. On a later one a
// silent resend could run without that state, so the connection is restored but the command
// returns -2.
TEST_F(CardConnectionTest, CardResetInATransaction) {
    struct Case {
        const char* name;
        int resetAt;  // transmission of the transaction that finds the card reset
        int secondResult;
    } cases[] = {
        {"on the first command: reconnect and send again", 1, 0},
        {"on a later command: reconnect and fail", 2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reconnects() is expected to be 1 in each case, so every case needs a service whose count
        // starts at zero.
        Fresh();
        ConnectAndSelect();
        ASSERT_EQ(card->BeginTransaction(), 0);
        service->ResetAtTransmit(0, c.resetAt);
        int firstResult = card->PutData(0x5FC50B, {1});  // one transmission each
        int secondResult = card->PutData(0x5FC50B, {2});
        EXPECT_EQ(firstResult, 0);
        EXPECT_EQ(secondResult, c.secondResult);
        EXPECT_EQ(service->Reconnects(), 1);
        card->EndTransaction();
    }
}

TEST_F(CardConnectionTest, ResetWhenBeginningATransactionReconnectsOnce) {
    ConnectAndSelect();
    Varnock::CardConnection other;
    ASSERT_EQ(other.ConnectFromReader(0, false), 0);
    ASSERT_EQ(other.Reconnect(false), 0);  // resets the card under the first connection
    EXPECT_EQ(card->BeginTransaction(), 0);
    // One reconnect is the other connection's, made to reset the card; the second is done by
    // BeginTransaction, which recovers without reporting an error.
    EXPECT_EQ(service->Reconnects(), 2);
    card->EndTransaction();
}

// Callers can tell the two conditions apart: -3 means the card is there but in use, -2 that there
// is no card to talk to.
TEST_F(CardConnectionTest, BusyAndRemovedCards) {
    ConnectAndSelect();
    std::vector<uint8_t> data;
    service->SetBusy(0, true);
    EXPECT_EQ(card->BeginTransaction(), -3);
    EXPECT_EQ(card->SendCommand(0xE5, 0x08, 0x00, data), -3);
    EXPECT_EQ(card->Connect("Sim Reader 0"), -3);
    service->SetBusy(0, false);

    // Connected as shared, which is enough to keep the exclusive attempt below from getting the
    // card.
    ASSERT_EQ(card->ConnectFromReader(0, false), 0);
    Varnock::CardConnection other;
    EXPECT_EQ(other.ConnectFromReader(0, true), -2);  // held shared elsewhere: passed over
    service->RemoveCard(0);
    EXPECT_EQ(card->SendCommand(0xE5, 0x08, 0x00, data), -2);
    EXPECT_EQ(card->SelectApplet(), -2);
    EXPECT_EQ(card->ConnectFromReader(0, false), -2);
}

// One stop is recovered within the same ConnectByIndex call. A count of 100 stands for a service
// that stays away: the call has to give up with -2 instead of trying until the stops run out.
TEST_F(CardConnectionTest, ServiceThatGoesAwayIsStartedOverABoundedNumberOfTimes) {
    struct Case {
        const char* name;
        int stops;
        LONG error;
        int result;
    } cases[] = {
        {"stopped once", 1, SCARD_E_SERVICE_STOPPED, 0},
        {"no service once", 1, SCARD_E_NO_SERVICE, 0},
        {"stopped for good", 100, SCARD_E_SERVICE_STOPPED, -2},
        {"no service for good", 100, SCARD_E_NO_SERVICE, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ConnectAndSelect();
        service->StopService(c.stops, c.error);
        EXPECT_EQ(card->ConnectByIndex(0, false), c.result);
        if (c.result != 0) {
            // After giving up, both handles must be zero, so later calls do not use values that
            // belonged to the lost service.
            EXPECT_EQ(card->context, 0u);
            EXPECT_EQ(card->card, 0u);
        }
    }
}

TEST_F(CardConnectionTest, AtrOfTheCard) {
    ConnectAndSelect();
    uint8_t atr[14] = {};
    ASSERT_EQ(card->GetAtr(atr), 0);
    EXPECT_EQ(std::vector<uint8_t>(atr, atr + 14), token->Atr());
    token->SetAtr(Filled(15));
    // The caller's array has room for 14 bytes and no length is returned, so a 15-byte ATR is
    // refused rather than cut.
    EXPECT_EQ(card->GetAtr(atr), -2);
}

TEST_F(CardConnectionTest, ReleaseLeavesNothingOpen) {
    ConnectAndSelect();
    // The thread works with the card handle, so Release has to end it as well as close the handle
    // and the context.
    card->StartKeepAlive();
    card->Release();
    EXPECT_EQ(card->KeepAlive(), nullptr);
    EXPECT_EQ(service->OpenHandles(), 0);
    EXPECT_EQ(service->OpenContexts(), 0);
}

// Both cases share one card and there is no Fresh between them, so the case that removes the card
// must come last.
TEST_F(CardConnectionTest, KeepAliveEndsByItself) {
    ConnectAndSelect();
    struct Case {
        const char* name;
        bool removed;
        int queries;
    } cases[] = {
        {"after its last query", false, Varnock::CardKeepAlive::kMaxQueries},
        {"at the first failing query", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.removed) service->RemoveCard(0);
        // With no pause between queries the thread runs through its whole allowance at once.
        Varnock::CardKeepAlive keepAlive(card->Api(), card->card, 0ms);
        // The thread must have finished before its count is read. The failing query is counted
        // too, hence 1 for the removed card.
        keepAlive.Join();
        EXPECT_EQ(keepAlive.Queries(), c.queries);
    }
}

// With an interval of an hour, Join returns promptly only if Stop wakes the waiting thread. Zero
// queries also shows that the thread waits before its first query, not after it.
TEST_F(CardConnectionTest, KeepAliveStopsWhenAsked) {
    ConnectAndSelect();
    Varnock::CardKeepAlive keepAlive(card->Api(), card->card, 1h);
    keepAlive.Stop();
    keepAlive.Join();
    EXPECT_EQ(keepAlive.Queries(), 0);
}

}  // namespace
}  // namespace TokenTests
