// The soft-token files on disk, each test in a data folder of its own.
#include "vault/soft_token/soft_token_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "testkit/child_process.h"
#include "tests/current_test.h"
#include "tests/vault/file_size_limit.h"
#include "vault/file_error.h"
#include "vault/status.h"

namespace Varnock {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const TokenId kFirst{{0xF1, 0, 0, 0, 1}};
const TokenId kSecond{{0xF1, 0, 0, 0, 2}};
const TokenId kThird{{0xF1, 0, 0, 0, 3}};
const TokenId kDeletedSoft{{0xF1, 0, 0, 0, 7}};

SoftTokenAssociation Record(const TokenId& id, uint32_t counter) {
    SoftTokenAssociation record;
    record.token_id = id;
    record.host = "vault.example";
    record.account = "ann";
    record.encrypted_secret.fill(static_cast<uint8_t>(counter));
    record.login_counter = counter;
    record.loaded = 1;
    return record;
}

uint32_t StoredCounter(const TokenId& id) {
    SoftTokenAssociation read;
    EXPECT_EQ(ReadSoftTokenFile(id, read), kVaultOk);
    return read.login_counter;
}

mode_t Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class SoftTokenStore : public ::testing::Test {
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
    std::string Folder() const { return root_ + "/data/Varnock/SoftTokens/"; }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename());
        return names;
    }

    std::string root_;
};

TEST_F(SoftTokenStore, PathsAndPrivateModes) {
    const mode_t old_mask = ::umask(0);
    EXPECT_EQ(SoftTokenFilePath(), Folder());
    EXPECT_EQ(SoftTokenFilePath(&kFirst), Folder() + "F1-00-00-00-01.dat");
    ASSERT_EQ(WriteSoftTokenFile(Record(kFirst, 1)), kVaultOk);
    ::umask(old_mask);
    EXPECT_EQ(Mode(root_ + "/data"), 0700u);
    EXPECT_EQ(Mode(root_ + "/data/Varnock"), 0700u);
    EXPECT_EQ(Mode(Folder()), 0700u);
    EXPECT_EQ(Mode(SoftTokenFilePath(&kFirst)), 0600u);

    // A relative XDG_DATA_HOME is not used: the home folder's default is.
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(SoftTokenFilePath(), root_ + "/.local/share/Varnock/SoftTokens/");
}

TEST_F(SoftTokenStore, LooserFoldersAreTightened) {
    for (const std::string& folder : {root_ + "/data/Varnock", Folder()}) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
    }
    ASSERT_EQ(WriteSoftTokenFile(Record(kFirst, 1)), kVaultOk);
    EXPECT_EQ(Mode(root_ + "/data/Varnock"), 0700u);
    EXPECT_EQ(Mode(Folder()), 0700u);
}

TEST_F(SoftTokenStore, ReadWriteDelete) {
    SoftTokenAssociation read;
    EXPECT_EQ(ReadSoftTokenFile(kFirst, read), kErrorFileNotFound);
    EXPECT_EQ(WriteSoftTokenFile(SoftTokenAssociation()), kErrorInvalidParameter) << "not loaded";

    ASSERT_EQ(WriteSoftTokenFile(Record(kFirst, 4)), kVaultOk);
    ASSERT_EQ(WriteSoftTokenFile(Record(kFirst, 5)), kVaultOk);
    EXPECT_EQ(StoredCounter(kFirst), 5u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"F1-00-00-00-01.dat"}) << "no temporary file left";

    EXPECT_EQ(DeleteSoftTokenFile(kFirst), kVaultOk);
    EXPECT_EQ(DeleteSoftTokenFile(kFirst), kErrorFileNotFound);

    std::ofstream(SoftTokenFilePath(&kSecond)) << "not a soft token";
    EXPECT_EQ(ReadSoftTokenFile(kSecond, read), kErrorFileCorrupt);
    fs::create_directory(SoftTokenFilePath(&kThird));
    EXPECT_EQ(ReadSoftTokenFile(kThird, read), kErrorFileCorrupt);
    EXPECT_EQ(read.loaded, 0);
}

TEST_F(SoftTokenStore, EnumerationListsDatFilesWithTheirTimes) {
    std::vector<int64_t> times;
    EXPECT_TRUE(EnumerateSoftTokenFiles(&times).empty());
    const TokenId ids[] = {kFirst, kSecond, kThird};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(WriteSoftTokenFile(Record(ids[i], i)), kVaultOk);
        const timespec when[2] = {{1000 + i, 0}, {1700000000 + i, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, SoftTokenFilePath(&ids[i]).c_str(), when, 0), 0);
    }
    std::ofstream(Folder() + "notes.txt") << "x";
    std::ofstream(Folder() + ".F1-00-00-00-09.dat.abcdef") << "x";
    fs::create_directory(Folder() + "F1-00-00-00-08.dat");

    const std::vector<TokenId> found = EnumerateSoftTokenFiles(&times);
    ASSERT_EQ(found.size(), 3u);
    ASSERT_EQ(times.size(), 3u);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(times[i], 1700000000 + found[i].bytes[4] - 1) << FormatTokenId(found[i]);
    }
    EXPECT_EQ(EnumerateSoftTokenFiles().size(), 3u);
}

TEST_F(SoftTokenStore, InterruptedRewriteKeepsTheOldFile) {
    ASSERT_EQ(WriteSoftTokenFile(Record(kFirst, 3)), kVaultOk);

    // A crash in the middle of a write leaves a partial temporary file: the
    // file itself still reads, and the listing does not see the leftover.
    std::ofstream(Folder() + ".F1-00-00-00-01.dat.Zq81xx") << "\x7C\x3C\x89";
    EXPECT_EQ(StoredCounter(kFirst), 3u);
    EXPECT_EQ(EnumerateSoftTokenFiles().size(), 1u);

    // A write that fails part-way (file size limit) leaves the old file whole,
    // and is told as a full disk.
    const int failed = WithFileSizeLimit(40, [&] { return WriteSoftTokenFile(Record(kFirst, 4)); });
    EXPECT_EQ(failed, kErrorDiskFull);
    EXPECT_EQ(StoredCounter(kFirst), 3u);
    EXPECT_EQ(FolderEntries().size(), 2u) << "the crash leftover only";

    // The leftover goes at the next start, unless its soft token is in use.
    {
        SoftTokenLock busy;
        ASSERT_EQ(busy.Acquire(kFirst), kVaultOk);
        RemoveStaleSoftTokenTemporaries();
        EXPECT_TRUE(fs::exists(Folder() + ".F1-00-00-00-01.dat.Zq81xx"));
    }
    RemoveStaleSoftTokenTemporaries();
    EXPECT_FALSE(fs::exists(Folder() + ".F1-00-00-00-01.dat.Zq81xx"));
}

// Pending images: newest first, promoted over the file, which takes the
// others with it only once it stands in place.
TEST_F(SoftTokenStore, PendingImagesArePromotedOrDiscarded) {
    ASSERT_EQ(WriteSoftTokenFile(Record(kFirst, 1)), kVaultOk);
    std::string older, newer;
    ASSERT_EQ(WritePendingSoftTokenFile(Record(kFirst, 2), older), kVaultOk);
    ASSERT_EQ(WritePendingSoftTokenFile(Record(kFirst, 3), newer), kVaultOk);
    EXPECT_EQ(PendingSoftTokenFiles(kFirst), (std::vector<std::string>{newer, older}));
    EXPECT_TRUE(PendingSoftTokenFiles(kSecond).empty());
    EXPECT_EQ(StoredCounter(kFirst), 1u) << "the file is untouched";
    SoftTokenAssociation read;
    ASSERT_EQ(ReadPendingSoftTokenFile(kFirst, older, read), kVaultOk);
    EXPECT_EQ(read.login_counter, 2u);
    EXPECT_EQ(ReadPendingSoftTokenFile(kSecond, older, read), kErrorFileCorrupt) << "another soft token's";
    EXPECT_EQ(ReadPendingSoftTokenFile(kFirst, "../x", read), kErrorInvalidParameter);

    ASSERT_EQ(PromotePendingSoftTokenFile(kFirst, older), kVaultOk);
    EXPECT_EQ(StoredCounter(kFirst), 2u);
    EXPECT_TRUE(PendingSoftTokenFiles(kFirst).empty());

    // What an earlier version left as its one prepared image still counts.
    std::string legacy;
    ASSERT_EQ(WritePendingSoftTokenFile(Record(kFirst, 7), legacy), kVaultOk);
    fs::rename(Folder() + legacy, Folder() + ".F1-00-00-00-01.next");
    EXPECT_EQ(PendingSoftTokenFiles(kFirst), std::vector<std::string>{".F1-00-00-00-01.next"});
    ASSERT_EQ(WritePendingSoftTokenFile(Record(kFirst, 8), newer), kVaultOk);
    EXPECT_EQ(PendingSoftTokenFiles(kFirst).front(), newer);
    DiscardPendingSoftTokenFile(newer);
    EXPECT_EQ(DeleteSoftTokenFile(kFirst), kVaultOk);
    EXPECT_TRUE(FolderEntries().empty()) << "the file, its pending images and its lock all go";
}

// A damaged file is moved aside, never over an earlier one.
TEST_F(SoftTokenStore, DamagedFilesAreSetAside) {
    std::string kept;
    for (const char* expected : {"F1-00-00-00-02.dat.damaged", "F1-00-00-00-02.dat.damaged.1"}) {
        std::ofstream(SoftTokenFilePath(&kSecond)) << "not a soft token";
        ASSERT_EQ(SetDamagedSoftTokenFileAside(kSecond, kept), kVaultOk);
        EXPECT_EQ(kept, Folder() + expected);
        EXPECT_FALSE(fs::exists(SoftTokenFilePath(&kSecond)));
    }
    EXPECT_TRUE(EnumerateSoftTokenFiles().empty());
}

// One holder at a time, across processes.
TEST_F(SoftTokenStore, TheLockKeepsASecondHolderOut) {
    if (const char* data = Testkit::ChildCase()) {  // the second holder: the test's folder
        fs::remove_all(root_);
        ::setenv("XDG_DATA_HOME", data, 1);
        SoftTokenLock second;
        ::_exit(second.TryAcquire(kFirst) ? 1 : 0);
    }
    SoftTokenLock first;
    ASSERT_EQ(first.Acquire(kFirst), kVaultOk);
    const Testkit::ChildEnd holder = Testkit::WaitChild(
        Testkit::StartTestAgain(CurrentTest(), root_ + "/data"), std::chrono::seconds(60), "second holder");
    ASSERT_TRUE(holder.ended) << holder.report;
    EXPECT_EQ(holder.ExitCode(), 0) << "held by this process";
    first.Release();
    SoftTokenLock second;
    EXPECT_TRUE(second.TryAcquire(kFirst));
    EXPECT_TRUE(second.TryAcquire(kSecond)) << "another soft token's is its own";
}

// Two handles of a soft token's lock in this process stand for two programs
// (a lock of one open file keeps out a lock of another, as between processes).
// Delete User while another program holds the soft token's lock, half-way
// through a login that will promote its pending image: the deletion waits
// for the lock, so the holder cannot bring the soft token back after it,
// and a third program's listing meanwhile leaves the holder's temporary
// file alone. Afterwards nothing of the soft token is left.
TEST_F(SoftTokenStore, DeletionWaitsForTheLockAndLeavesNothingBehind) {
    ASSERT_EQ(WriteSoftTokenFile(Record(kDeletedSoft, 7)), kVaultOk);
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
    ASSERT_EQ(WritePendingSoftTokenFile(Record(kDeletedSoft, 8), pending), kVaultOk);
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
TEST_F(SoftTokenStore, DeletionUnderAHeldLockOnlyThatSoftTokensLock) {
    ASSERT_EQ(WriteSoftTokenFile(Record(kDeletedSoft, 7)), kVaultOk);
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
