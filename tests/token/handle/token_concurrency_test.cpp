// Several threads driving one handle at once, as the dialogs' workers and the
// vault client do. Run under ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/token/handle_fixture.h"
#include "token/handle/token_handle.h"

namespace {

using Varnock::ParseTokenId;

class TokenConcurrencyTest : public TokenTests::HandleFixture {};

TEST_F(TokenConcurrencyTest, ConcurrentCallsOnOneHandle) {
    Testkit::TokenSimulator& token = Plug("12-00-00-00-07");
    Personalize(token, "Ann");
    Plug("81-00-00-00-05");
    Varnock::Token& handle = Handle();
    ASSERT_EQ(0, handle.SelectById(ParseTokenId("12-00-00-00-07")));

    constexpr int kRounds = 25;
    std::atomic<int> failures{0};
    auto expect = [&](bool ok) {
        if (!ok) ++failures;
    };
    // The listing thread's own connection holds a reader for a moment, which
    // the simulated service answers as busy at once, as another process
    // would: the handle then finds no token (-2) or a busy one (-3).
    auto contended = [](int result) { return result == -2 || result == -3; };
    std::atomic<int> verified{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            const int result = handle.VerifyPin("1234");
            expect(result == 0 || contended(result));
            if (result == 0) ++verified;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            Varnock::TokenSession session(handle, Varnock::kRightPin);
            // 3 when another thread just forgot the cached PIN.
            expect(session.Ok() || contended(session.Result()));
            handle.GetInfo(0x02);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            const Varnock::TokenInfo info = handle.GetInfo(0x06);
            expect(!info.valid || info.displayText == "USB token - Ann");
            handle.ForgetCredentials();
        }
    });
    threads.emplace_back([&] {
        int32_t counter = 0;
        for (int i = 0; i < kRounds; ++i) {
            handle.WaitForReaderChange(&counter, 0);
            const int selected = handle.SelectById(ParseTokenId("12-00-00-00-07"));
            expect(selected == 0 || selected == -3);
            // The handle's own session may hold its token's reader meanwhile.
            expect(!Varnock::EnumerateTokens(0).empty());
        }
    });
    for (auto& t : threads) t.join();

    EXPECT_EQ(0, failures.load());
    EXPECT_GT(verified.load(), 0);
    EXPECT_EQ(0, handle.SessionCount());
    EXPECT_FALSE(handle.Lock()->busy);
    EXPECT_FALSE(token.ReferenceVerified(0x80)) << "every session ended and reset the card";
}

// A Master operation on one thread while another reads the target through
// its own handle: the operation holds the target's lock for its whole
// length, so the two never touch the target's state at once.
TEST_F(TokenConcurrencyTest, MasterOperationAndTheTargetsOwnCalls) {
    Testkit::TokenSimulator& master = Plug("81-00-00-00-02");
    master.SetDataObject(Varnock::kTagDescription, Bytes("Teacher"));
    Varnock::ManagementInfo info;
    info.groups.push_back({Varnock::kEveryoneGroupId, "Everyone", 1});
    SetManagement(master, info);
    SetPin(master, "8642");
    Testkit::TokenSimulator& target = Plug("12-00-00-00-03");
    SetManagement(target, {});
    target.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList({}));
    target.SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList({}));
    Varnock::Token& masterHandle = Handle();
    ASSERT_EQ(masterHandle.SelectById(master.AppletId()), 0);
    ASSERT_EQ(masterHandle.VerifyPin("8642"), 0);
    Varnock::Token targetHandle;
    ASSERT_EQ(targetHandle.SelectById(target.AppletId()), 0);

    constexpr int kRounds = 6;
    std::atomic<int> failures{0};
    std::thread operations([&] {
        for (int i = 0; i < kRounds; ++i) {
            Varnock::TokenOperationRequest request;
            request.type = i == 0 ? Varnock::kOperationRegister : Varnock::kOperationModify;
            if (masterHandle.ApplyOperation(request, targetHandle) != 0) ++failures;
            if (masterHandle.GetRegistrationStatus(targetHandle) != 0) ++failures;
        }
    });
    std::thread reads([&] {
        for (int i = 0; i < 4 * kRounds; ++i) {
            const Varnock::TokenInfo info =
                targetHandle.GetInfo(Varnock::kInfoBasic | Varnock::kInfoManagement);
            if (!info.valid) ++failures;
        }
    });
    operations.join();
    reads.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_TRUE(targetHandle.GetInfo(Varnock::kInfoManagement).registered);
    EXPECT_FALSE(targetHandle.Lock()->busy);
}

}  // namespace
