// Deleting a soft token while another program works on it: two handles of
// its lock in this process stand for the two programs (a lock of one open
// file keeps out a lock of another, as between processes).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "vault/soft_token/soft_token_store.h"
#include "vault/status.h"

namespace Varnock {
namespace {

namespace fs = std::filesystem;

const TokenId kDeletedSoft{{0xF1, 0, 0, 0, 7}};

SoftTokenAssociation DeletedImage(uint32_t counter) {
    SoftTokenAssociation record;
    record.token_id = kDeletedSoft;
    record.host = "vault.example";
    record.account = "ann";
    record.encrypted_secret.fill(static_cast<uint8_t>(counter));
    record.login_counter = counter;
    record.loaded = 1;
    return record;
}

class SoftTokenDelete : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/softtokens-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(root_);
    }

    std::string root_;
};

// Delete User while another program holds the soft token's lock, half-way
// through a login that will promote its pending image: the deletion waits
// for the lock, so the holder cannot bring the soft token back after it,
// and a third program's listing meanwhile leaves the holder's temporary
// file alone. Afterwards nothing of the soft token is left.
TEST_F(SoftTokenDelete, WaitsForTheLockAndLeavesNothingBehind) {
    ASSERT_EQ(WriteSoftTokenFile(DeletedImage(7)), kVaultOk);
    const std::string folder = SoftTokenFilePath();
    const std::string temporary = folder + "." + FormatTokenId(kDeletedSoft) + ".dat.Ab12Cd";
    const std::string lock_file = folder + "." + FormatTokenId(kDeletedSoft) + ".lock";
    SoftTokenLock holder;
    ASSERT_EQ(holder.Acquire(kDeletedSoft), kVaultOk);
    std::ofstream(temporary) << "a write under way";

    struct Deletion {
        std::atomic<bool> done{false};
        std::atomic<int> result{-1};
    };
    auto deletion = std::make_shared<Deletion>();
    std::thread deleter([deletion] {
        deletion->result = DeleteSoftTokenFile(kDeletedSoft);
        deletion->done = true;
    });
    const auto waitFor = [&](std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!deletion->done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return deletion->done.load();
    };
    // Time for a deletion that does not wait to act.
    EXPECT_FALSE(waitFor(std::chrono::seconds(1))) << "deleted under another's lock";

    RemoveStaleSoftTokenTemporaries();
    EXPECT_TRUE(fs::exists(temporary)) << "a listing removed the holder's temporary";
    std::string pending;
    ASSERT_EQ(WritePendingSoftTokenFile(DeletedImage(8), pending), kVaultOk);
    ASSERT_EQ(PromotePendingSoftTokenFile(kDeletedSoft, pending), kVaultOk);
    fs::remove(temporary);
    holder.Release();

    if (!waitFor(std::chrono::seconds(30))) {
        deleter.detach();  // it owns what it touches
        FAIL() << "the deletion still waits after the lock was released";
    }
    deleter.join();
    EXPECT_EQ(deletion->result, kVaultOk);
    EXPECT_TRUE(EnumerateSoftTokenFiles().empty()) << "the holder brought the soft token back";
    EXPECT_TRUE(PendingSoftTokenFiles(kDeletedSoft).empty());
    EXPECT_FALSE(fs::exists(lock_file));

    // The next program to take the lock finds no soft token.
    SoftTokenLock next;
    ASSERT_EQ(next.Acquire(kDeletedSoft), kVaultOk);
    SoftTokenAssociation read;
    EXPECT_EQ(ReadSoftTokenFile(kDeletedSoft, read), kErrorFileNotFound);
}

// A caller that holds the lock deletes under it; the lock of another soft
// token, or none, is refused.
TEST_F(SoftTokenDelete, UnderAHeldLockOnlyThatSoftTokensLock) {
    ASSERT_EQ(WriteSoftTokenFile(DeletedImage(7)), kVaultOk);
    SoftTokenLock other;
    ASSERT_EQ(other.Acquire(TokenId{{0xF1, 0, 0, 0, 8}}), kVaultOk);
    EXPECT_EQ(DeleteSoftTokenFile(other, kDeletedSoft), kErrorInvalidParameter);
    EXPECT_EQ(DeleteSoftTokenFile(SoftTokenLock(), kDeletedSoft), kErrorInvalidParameter);
    SoftTokenLock held;
    ASSERT_EQ(held.Acquire(kDeletedSoft), kVaultOk);
    EXPECT_EQ(DeleteSoftTokenFile(held, kDeletedSoft), kVaultOk);
    EXPECT_TRUE(EnumerateSoftTokenFiles().empty());
}

}  // namespace
}  // namespace Varnock
