// The soft-token files on disk, each test in a data folder of its own.
#include "vault/soft_token/soft_token_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/vault/file_size_limit.h"
#include "vault/status.h"

namespace Varnock {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const TokenId kFirst{{0xF1, 0, 0, 0, 1}};
const TokenId kSecond{{0xF1, 0, 0, 0, 2}};
const TokenId kThird{{0xF1, 0, 0, 0, 3}};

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
    EXPECT_EQ(ReadSoftTokenFile(kSecond, read), kErrorInvalidParameter);
    fs::create_directory(SoftTokenFilePath(&kThird));
    EXPECT_EQ(ReadSoftTokenFile(kThird, read), kErrorInvalidParameter);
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
    ASSERT_EQ(WriteSoftTokenFile(Record(kFirst, 1)), kVaultOk);
    {
        // Prepared, then abandoned (the server refused): the old file stays,
        // the prepared image goes.
        SoftTokenFileUpdate update;
        ASSERT_EQ(update.Prepare(Record(kFirst, 2)), kVaultOk);
        EXPECT_EQ(FolderEntries().size(), 2u);
        EXPECT_EQ(StoredCounter(kFirst), 1u);
    }
    EXPECT_EQ(FolderEntries().size(), 1u);
    {
        SoftTokenFileUpdate update;
        ASSERT_EQ(update.Prepare(Record(kFirst, 3)), kVaultOk);
        ASSERT_EQ(update.Commit(), kVaultOk);
        EXPECT_EQ(update.Commit(), 1) << "committed once";
    }
    EXPECT_EQ(StoredCounter(kFirst), 3u);

    // A crash in the middle of a write leaves a partial temporary file: the
    // file itself still reads, and the listing does not see the leftover.
    std::ofstream(Folder() + ".F1-00-00-00-01.dat.Zq81xx") << "\x7C\x3C\x89";
    EXPECT_EQ(StoredCounter(kFirst), 3u);
    EXPECT_EQ(EnumerateSoftTokenFiles().size(), 1u);

    // A write that fails part-way (file size limit) leaves the old file whole.
    const int failed = WithFileSizeLimit(40, [&] { return WriteSoftTokenFile(Record(kFirst, 4)); });
    EXPECT_NE(failed, kVaultOk);
    EXPECT_EQ(StoredCounter(kFirst), 3u);
    EXPECT_EQ(FolderEntries().size(), 2u) << "the crash leftover only";
}

}  // namespace
}  // namespace Varnock
