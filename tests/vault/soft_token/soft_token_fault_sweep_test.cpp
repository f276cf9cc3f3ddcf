// Soft tokens under every single fault: a request dropped, a reply lost, a
// full disk, a kill at each fsync and rename, a refused first login, two
// processes at once, a damaged file, an unwritable folder, a trickling reply.
// Each case is judged as a user would: which PIN logs in afterwards on a
// fresh client, and whether the operation's answer said so.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/child_process.h"
#include "testkit/login_service.h"
#include "tests/current_test.h"
#include "tests/vault/client_fixture.h"
#include "vault/net/reply_deadline.h"

namespace Varnock {
namespace {

using Testkit::LoginService;
using Testkit::VaultTestServer;

const TokenId kSweepSoft{{0xF1, 0x00, 0x00, 0x00, 0x3A}};
const TokenId kSweepFresh{{0xF1, 0x00, 0x00, 0x00, 0x3B}};
constexpr char kSweepOld[] = "old phrase 1";
constexpr char kSweepNew[] = "new phrase 2";

enum class Op { kLogin, kCreate, kReset, kChange };
// What the operation answered, as a child process reports it.
enum Answer { kDone = 0, kUnknown = 1, kFailed = 2, kKilled = 3, kHung = 4 };
// A child's operation ends in seconds; a child still running after this hung.
constexpr auto kChildBound = std::chrono::seconds(60);

const char* OpName(Op op) {
    switch (op) {
        case Op::kLogin:
            return "login";
        case Op::kCreate:
            return "creation";
        case Op::kReset:
            return "reset";
        case Op::kChange:
            return "PIN change";
    }
    return "";
}

int g_probes_left = 0;  // in a child: the store step at which it is killed

void KillAtStep(const char*) {
    if (--g_probes_left == 0) ::_exit(kKilled);
}

// What a child process runs: the operation on the server at `port`, killed
// at store step `kill_at` (0: never), with a file size limit (-1: none);
// `logins` > 0 logs in that many times instead and answers the failures.
// Each child is this program started again (the test runs threads, so a
// bare fork could not run project code).
struct ChildRun {
    Op op = Op::kLogin;
    int kill_at = 0;
    long long size_limit = -1;
    int port = 0;
    int logins = 0;
    std::string data;  // the test's XDG_DATA_HOME

    std::string Text() const {
        std::ostringstream text;
        text << static_cast<int>(op) << ' ' << kill_at << ' ' << size_limit << ' ' << port << ' ' << logins
             << ' ' << data;
        return text.str();
    }
    static ChildRun Parse(const std::string& text) {
        ChildRun run;
        int op = 0;
        std::istringstream in(text);
        in >> op >> run.kill_at >> run.size_limit >> run.port >> run.logins >> std::ws;
        std::getline(in, run.data);
        run.op = static_cast<Op>(op);
        return run;
    }
};

int RunOp(Op op, int port) {
    VaultClient client;
    switch (op) {
        case Op::kLogin: {
            const int rc = client.Connect("localhost", port, 5000);
            return rc != 0 ? rc : client.LoginWithSoftToken(kSweepSoft, kSweepOld, "");
        }
        case Op::kCreate:
            return client.CreateSoftToken("localhost", port, kSweepFresh, 30, "ann", kSweepNew, "", false);
        case Op::kReset:
            return client.CreateSoftToken("localhost", port, kSweepSoft, 40, "ann", kSweepNew, "", true);
        case Op::kChange:
            return client.ChangeSoftTokenPassPhrase(kSweepSoft, kSweepOld, kSweepNew, "", "");
    }
    return -1;
}

Answer AnswerOf(int rc) {
    return rc == 0 ? kDone : rc == kErrorOutcomeUnknown ? kUnknown : kFailed;
}

ProxyInfo NoProxy(const std::string&, int) {
    return {};
}

// A child process's part, in a process of its own: its exit code.
int PlayChild(const std::string& text) {
    const ChildRun run = ChildRun::Parse(text);
    ::setenv("XDG_DATA_HOME", run.data.c_str(), 1);
    if (Testkit::UseTestDeployment() != 0) return kHung + 1;
    SetProxyLookup(NoProxy);
    if (run.size_limit >= 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = static_cast<rlim_t>(run.size_limit);
        rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    g_probes_left = run.kill_at;
    if (run.kill_at > 0) SetSoftTokenStoreProbe(KillAtStep);
    if (run.logins == 0) return AnswerOf(RunOp(run.op, run.port));
    int failed = 0;
    for (int i = 0; i < run.logins; ++i) failed += RunOp(run.op, run.port) != 0;
    return failed;
}

class SoftTokenFaults : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        if (const char* child = Testkit::ChildCase()) ::_exit(PlayChild(child));
        char pattern[] = "/tmp/softfaults-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(root_);
        ClientTest::TearDown();
    }

    // A fresh folder and server, with kSweepSoft created under the old PIN.
    void Begin() {
        data_ = root_ + "/" + std::to_string(++round_);
        ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
        logins_.reset();
        server_ = std::make_unique<VaultTestServer>(Own());
        ASSERT_TRUE(server_->Start());
        port_ = server_->Port();
        logins_ = std::make_unique<LoginService>(*server_);
        VaultClient creator;
        ASSERT_EQ(
            creator.CreateSoftToken("localhost", server_->Port(), kSweepSoft, 7, "ann", kSweepOld, "", false),
            0);
    }

    pid_t StartChild(ChildRun run) {
        run.port = port_;
        run.data = data_;
        return Testkit::StartTestAgain(CurrentTest(), run.Text());
    }

    // Runs the operation in a child process, which dies at store step
    // `kill_at` (0: never), with a file size limit (-1: none). kHung, and the
    // test fails, when it does not end in time.
    Answer RunInChild(Op op, int kill_at, long long size_limit = -1) {
        ChildRun run;
        run.op = op;
        run.kill_at = kill_at;
        run.size_limit = size_limit;
        const Testkit::ChildEnd end =
            Testkit::WaitChild(StartChild(run), kChildBound, std::string(OpName(op)) + ", case " + run.Text());
        if (!end.ended) {
            ADD_FAILURE() << end.report;
            return kHung;
        }
        return WIFEXITED(end.status) ? static_cast<Answer>(WEXITSTATUS(end.status)) : kKilled;
    }

    bool LogsIn(const TokenId& id, const char* pin) {
        VaultClient client;
        return client.Connect("localhost", server_->Port(), 5000) == 0 &&
               client.LoginWithSoftToken(id, pin, "") == 0;
    }

    // Afterwards, on a fresh client: the PIN the answer names logs in.
    void Judge(Op op, Answer answer) {
        SCOPED_TRACE(testing::Message() << OpName(op) << " answered " << answer);
        const TokenId id = op == Op::kCreate ? kSweepFresh : kSweepSoft;
        const char* now = op == Op::kLogin ? kSweepOld : kSweepNew;
        const char* before = op == Op::kCreate ? nullptr : kSweepOld;
        switch (answer) {
            case kDone:
                EXPECT_TRUE(LogsIn(id, now));
                break;
            case kFailed:
                if (op == Op::kCreate) {
                    SoftTokenAssociation none;
                    EXPECT_EQ(ReadSoftTokenFile(id, none), kErrorFileNotFound) << "no soft token remains";
                    EXPECT_TRUE(PendingSoftTokenFiles(id).empty());
                    break;
                }
                if (op != Op::kLogin) {
                    EXPECT_FALSE(LogsIn(id, now)) << "a failed change left the new PIN in force";
                }
                EXPECT_TRUE(LogsIn(id, before));
                break;
            case kUnknown:
            case kKilled:
                if (op == Op::kCreate) {
                    // A registration that never reached the server: the login
                    // hears that the server does not know it, and the file goes.
                    if (!LogsIn(id, now)) {
                        EXPECT_FALSE(logins_->SoftToken(id))
                            << "the server holds a soft token that is lost here";
                        SoftTokenAssociation none;
                        EXPECT_EQ(ReadSoftTokenFile(id, none), kErrorFileNotFound);
                    }
                    break;
                }
                EXPECT_TRUE(LogsIn(id, now) || LogsIn(id, before));
                break;
            case kHung:
                break;  // already a failure, named where it hung
        }
        // Settled: the same PIN again, and the file matches the server.
        if (answer == kDone && op != Op::kCreate) {
            EXPECT_TRUE(LogsIn(id, now));
        }
    }

    std::string root_;
    std::string data_;  // this round's XDG_DATA_HOME
    int round_ = 0;
    int port_ = 0;
    std::unique_ptr<VaultTestServer> server_;
    std::unique_ptr<LoginService> logins_;
};

// The commands each operation sends after its connection stands.
std::vector<uint8_t> CommandsOf(Op op) {
    return op == Op::kCreate || op == Op::kReset ? std::vector<uint8_t>{0x43, 0x41, 0x42}
                                                 : std::vector<uint8_t>{0x41, 0x42};
}

// The sweeps, one operation each (each runs dozens of child processes).
class SoftTokenSweep : public SoftTokenFaults, public ::testing::WithParamInterface<Op> {};

TEST_P(SoftTokenSweep, EachRequestDroppedOrItsReplyLost) {
    const Op op = GetParam();
    for (const uint8_t command : CommandsOf(op)) {
        for (const bool lose_reply : {false, true}) {
            SCOPED_TRACE(testing::Message() << OpName(op) << ", command " << std::hex << int(command)
                                            << (lose_reply ? ": reply lost" : ": request dropped"));
            Begin();
            if (lose_reply)
                server_->LoseReplyNext(command);
            else
                server_->DropNext(command);
            const Answer answer = RunInChild(op, 0);
            ASSERT_NE(answer, kHung);
            Judge(op, answer);
        }
    }
}

TEST_P(SoftTokenSweep, AFullDisk) {
    const Op op = GetParam();
    for (const rlim_t limit : {rlim_t{0}, rlim_t{40}}) {
        SCOPED_TRACE(testing::Message() << OpName(op) << ", file size limit " << limit);
        Begin();
        const Answer answer = RunInChild(op, 0, static_cast<long long>(limit));
        ASSERT_NE(answer, kHung);
        EXPECT_EQ(answer, kFailed) << "nothing can be written, so nothing may be sent";
        Judge(op, answer);
    }
}

TEST_P(SoftTokenSweep, AKillAtEachFsyncAndRename) {
    const Op op = GetParam();
    for (int step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << OpName(op) << ", killed at store step " << step);
        ASSERT_LT(step, 40) << "the operation never ends";
        Begin();
        const Answer answer = RunInChild(op, step);
        ASSERT_NE(answer, kHung);
        Judge(op, answer);
        if (answer != kKilled) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Each, SoftTokenSweep, ::testing::Values(Op::kLogin, Op::kCreate, Op::kReset, Op::kChange),
                         [](const ::testing::TestParamInfo<Op>& info) {
                             std::string name = OpName(info.param);
                             std::erase(name, ' ');
                             return name;
                         });

// The first login after a reset refused once: the server holds the new soft
// token, which must stay (the old one no longer logs in there).
TEST_F(SoftTokenFaults, ARefusedFirstLogin) {
    for (const Op op : {Op::kCreate, Op::kReset}) {
        SCOPED_TRACE(OpName(op));
        Begin();
        logins_->RefuseNextProof(kErrorAccessDenied);
        const Answer answer = AnswerOf(RunOp(op, port_));
        EXPECT_EQ(answer, op == Op::kReset ? kDone : kFailed);
        Judge(op, answer);
    }
}

TEST_F(SoftTokenFaults, TwoProcessesLoggingInWithOneSoftToken) {
    Begin();
    constexpr int kLogins = 4;
    ChildRun logins;
    logins.logins = kLogins;
    const pid_t children[2] = {StartChild(logins), StartChild(logins)};
    const Testkit::ChildEnd ends[2] = {Testkit::WaitChild(children[0], kChildBound, "logins"),
                                       Testkit::WaitChild(children[1], kChildBound, "logins")};
    for (const Testkit::ChildEnd& end : ends) {
        ASSERT_TRUE(end.ended) << end.report;
        EXPECT_EQ(end.ExitCode(), 0) << "each login waits its turn";
    }
    EXPECT_TRUE(LogsIn(kSweepSoft, kSweepOld));
    SoftTokenAssociation stored;
    ASSERT_EQ(ReadSoftTokenFile(kSweepSoft, stored), 0);
    EXPECT_EQ(stored.login_counter, logins_->SoftToken(kSweepSoft)->counter);
    EXPECT_EQ(stored.login_counter, 8u + 2 * kLogins + 1);
}

TEST_F(SoftTokenFaults, ADamagedFileIsToldAsDamaged) {
    Begin();
    {
        std::fstream file(SoftTokenFilePath(&kSweepSoft), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(20);
        file.put('\x5A');
    }
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    EXPECT_EQ(client.LoginWithSoftToken(kSweepSoft, kSweepOld, ""), kErrorFileCorrupt) << "not a wrong PIN";
}

// An immutable folder (or, without the right to make it so, a read-only one).
TEST_F(SoftTokenFaults, AnUnwritableFolderIsToldAsSuch) {
    Begin();
    const std::string folder = SoftTokenFilePath();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable) ::chmod(folder.c_str(), 0500);
    const bool writable = ::access(folder.c_str(), W_OK) == 0 && !immutable;
    const uint32_t counter = logins_->SoftToken(kSweepSoft)->counter;
    int rc = 0;
    if (!writable) {
        VaultClient client;
        ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
        rc = client.LoginWithSoftToken(kSweepSoft, kSweepOld, "");
    }
    if (immutable) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::chmod(folder.c_str(), 0700);
    ::close(fd);
    if (writable) GTEST_SKIP() << "the folder could not be made unwritable";
    EXPECT_EQ(rc, kErrorWriteProtect) << "not a wrong PIN";
    EXPECT_EQ(logins_->SoftToken(kSweepSoft)->counter, counter)
        << "nothing was sent that could move the server";
    EXPECT_TRUE(LogsIn(kSweepSoft, kSweepOld));
}

// A reply that trickles in, a byte at a time within each read's wait, ends
// at the reply's own deadline (a short one here) with the usual time-out.
TEST_F(SoftTokenFaults, ATricklingReplyEndsAtItsDeadline) {
    Begin();
    const int previous = SetReplyDeadlineBaseForTests(1500);
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    server_->TrickleNext(0x42, 150);
    const auto start = std::chrono::steady_clock::now();
    const int rc = client.LoginWithSoftToken(kSweepSoft, kSweepOld, "");
    const auto took = std::chrono::steady_clock::now() - start;
    SetReplyDeadlineBaseForTests(previous);
    EXPECT_EQ(rc, kErrorTimeout);
    EXPECT_LT(took, std::chrono::seconds(6)) << "the whole reply would take far longer";
    EXPECT_TRUE(LogsIn(kSweepSoft, kSweepOld)) << "the proof's fate is settled by the next login";
}

}  // namespace
}  // namespace Varnock
