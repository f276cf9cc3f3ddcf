// The self-updater against the loopback HTTPS test server, in a folder of its
// own whose "program" is a copy of a small executable.
#include "app/updater.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/settings.h"
#include "request_fixture.h"
#include "testkit/child_process.h"
#include "testkit/test_deployment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testkit::HttpReply;

constexpr char kVersionPath[] = "/support/AppVersion/WindowsAppVersion.php";
// The offers name "/dl/new app.bin", which goes out with its blank encoded.
constexpr char kDownloadPath[] = "/dl/new%20app.bin";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lower-case hex, high four bits first, so a byte 0xAF becomes "af" and the 32 digest bytes become
// 64 characters. This is the text that goes into an offer's hash field.
std::string Sha256Hex(const std::string& data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// Runs the file and returns its exit status (-1 when it could not run or hung).
int RunProgram(const fs::path& path) {
    Testkit::ChildSpawn program;
    program.argv = {path.string()};
    // A child that failed to run or hung is reported here with its own account, and the exit
    // status is still returned, so the caller's comparison runs as well.
    const Testkit::ChildEnd end =
        Testkit::WaitChild(Testkit::SpawnChild(program), std::chrono::seconds(60), path);
    EXPECT_TRUE(end.ended) << end.report;
    return end.ExitCode();
}

// Takes the place of the updater's rename through UpdaterSetup::rename_file. It touches no file
// and reports EXDEV, the error of a rename across file systems.
int FailingRename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

// Each test gets its own folder, server and memory stream. A test sets the version reply, runs the
// check, then compares the printed lines, the server's request log and the files left in the
// folder.
class UpdaterTest : public DirectConnectionTest {
protected:
    void SetUp() override {
        DirectConnectionTest::SetUp();
        char folder[] = "/tmp/tolvane-updater-XXXXXX";
        // mkdtemp writes the final name over the X's, so it needs a writable array and not a
        // string literal.
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        // The running program is /bin/true; the new version is /bin/false.
        old_bytes_ = ReadFile("/bin/true");
        // The two programs tell themselves apart when run: the old one exits with 0, the new one
        // with 1.
        new_bytes_ = ReadFile("/bin/false");
        ASSERT_FALSE(old_bytes_.empty());
        // Equal files would make a swap invisible to the byte comparisons below. Comparing inside
        // ASSERT_TRUE keeps the binary contents out of a failure message.
        ASSERT_TRUE(old_bytes_ != new_bytes_);
        UseModule(folder_ / "tolvane");
        ASSERT_TRUE(server_.StartHttps());
        server_.Route("GET", kDownloadPath, HttpReply::Text(200, new_bytes_, "application/octet-stream"));
        // The stream grows a buffer of its own and stores its address and length in out_text_ and
        // out_size_ at a flush or close. Between those moments the two fields may be stale.
        out_ = open_memstream(&out_text_, &out_size_);
        ASSERT_NE(out_, nullptr);
    }
    void TearDown() override {
        server_.Stop();
        // The close comes before the free because the stream still uses its buffer until then;
        // afterwards the buffer belongs to the caller.
        std::fclose(out_);
        std::free(out_text_);
        fs::remove_all(folder_);
        DirectConnectionTest::TearDown();
    }

    // Writes the old program to the path, makes it executable and names it as the module for the
    // next MakeSetup(). A module written earlier under another name stays in the folder.
    void UseModule(const fs::path& path) {
        module_ = path;
        std::ofstream(module_, std::ios::binary) << old_bytes_;
        fs::permissions(module_, fs::perms(0755));
    }
    void ReplyVersion(const std::string& reply) {
        server_.Route("GET", kVersionPath, HttpReply::Text(200, reply, "text/plain"));
    }
    // The path is form-encoded: %2F is a slash and + a blank, so it decodes to "/dl/new app.bin"
    // and is requested as kDownloadPath. The version goes in as given, so a test can pass encoded
    // bytes through it. Both separators of the reply, & and the line feed, occur.
    std::string Offer(const std::string& version, const std::string& hash) {
        return "version=" + version + "&host=" + server_.HostPort() +
               "&path=%2Fdl%2Fnew+app.bin\nhash=" + hash;
    }
    // Fields not set here keep UpdaterSetup's own defaults. Tests change the returned copy when
    // they need another host, size limit or rename.
    App::UpdaterSetup MakeSetup() {
        App::UpdaterSetup setup;
        setup.module_path = module_;
        setup.update_host = server_.HostPort();
        setup.out = out_;
        return setup;
    }
    // Runs the check to its end with a cancel flag that nobody raises, so files and output can be
    // compared as soon as it returns.
    void Run(const App::UpdaterSetup& setup) {
        App::CancelFlag cancel;
        App::RunUpdateCheck(setup, cancel);
    }
    void Run() { Run(MakeSetup()); }
    // The flush brings out_text_ and out_size_ up to date; without it they could miss the latest
    // lines.
    std::string Output() {
        std::fflush(out_);
        return std::string(out_text_, out_size_);
    }
    // The lines alone: a loaded machine may take a second without data
    // anywhere, and the dots for such waits are tested on their own.
    std::string Lines() {
        // Each '.' goes, also one inside a message: a version "19.1" would read "191" here. The
        // expected texts therefore hold no dots.
        std::string lines = Output();
        lines.erase(std::remove(lines.begin(), lines.end(), '.'), lines.end());
        return lines;
    }
    // Compares with the encoded path, as the request carried it. The server's log runs on until
    // ClearRequests(), so the count covers all runs since then.
    size_t Downloads() {
        size_t n = 0;
        for (const auto& r : server_.Requests()) n += r.path == kDownloadPath ? 1 : 0;
        return n;
    }
    // Running the module as well as comparing its bytes also catches a lost execute permission.
    // Exit status 0 is that of the old program.
    void ExpectModuleUntouched() {
        EXPECT_TRUE(ReadFile(module_) == old_bytes_) << "the module changed";
        EXPECT_EQ(RunProgram(module_), 0);
    }

    fs::path folder_;
    fs::path module_;
    std::string old_bytes_;
    std::string new_bytes_;
    Testkit::HttpsTestServer server_;
    FILE* out_ = nullptr;
    char* out_text_ = nullptr;
    size_t out_size_ = 0;
};

// The full course of an update: ask for the version, download beside the module, check the digest,
// move the old module to old-version.exe and the download into its place.
TEST_F(UpdaterTest, NewerVersionIsDownloadedTestedAndSwapped) {
    ReplyVersion(Offer("19", Sha256Hex(new_bytes_)));
    Run();
    EXPECT_EQ(Lines(),
              "Downloading newer app version 19 (we have version 18)\n"
              "Download complete\n"
              "Automatic update completed successfully\n");
    EXPECT_TRUE(ReadFile(module_) == new_bytes_) << "the module is not the new version";
    EXPECT_EQ(RunProgram(module_), 1);  // /bin/false now
    // The new file must end up with the old module's mode, or it could not be started. The mask
    // leaves the nine read, write and execute bits.
    EXPECT_EQ(fs::status(module_).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_TRUE(ReadFile(folder_ / "old-version.exe") == old_bytes_) << "old-version is not the old module";
    EXPECT_FALSE(fs::exists(folder_ / "new-update.exe"));

    std::vector<Testkit::HttpRequest> requests = server_.Requests();
    // One version request and one download, in that order. The assertion stops the test before the
    // indexing below when there are fewer.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, kVersionPath);
    EXPECT_EQ(requests[1].target, kDownloadPath);
    for (const auto& r : requests) {
        EXPECT_EQ(r.Header("User-Agent"), "Varnock Client/1.0");
        EXPECT_EQ(r.Header("Accept"), "*/*");
    }
}

// Each reply lacks something an update needs: a whole number above 18, a hash, a digest the module
// does not already have, or a usable host and path. "18.5" counts as 18. The path with %0D%0A
// decodes to a line break, which would split the request, so it is refused before anything is
// sent.
TEST_F(UpdaterTest, NothingIsFetchedWithoutANewerCompleteOffer) {
    const std::string hash = Sha256Hex(new_bytes_);
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"version 18", Offer("18", hash)},
        {"version 18.5", Offer("18.5", hash)},
        {"no hash", "version=19&host=" + server_.HostPort() + "&path=/dl/x"},
        {"module already at the digest", Offer("19", Sha256Hex(old_bytes_))},
        {"download host not a host", "version=19&host=a%20b&path=/dl/x&hash=" + hash},
        {"download path with a line break", "version=19&host=h&path=/dl/x%0D%0AX:%20y&hash=" + hash},
        {"html error page", "<html>404</html>"},
    };
    for (const auto& c : cases) {
        ReplyVersion(c.reply);
        Run();
        // The log is not cleared between cases, so zero here also covers the cases before. The
        // module is not rewritten either: each case starts from what the last one left.
        EXPECT_EQ(Downloads(), 0u) << c.name;
        ExpectModuleUntouched();
    }
    EXPECT_FALSE(fs::exists(folder_ / "new-update.exe"));
    EXPECT_FALSE(fs::exists(folder_ / "old-version.exe"));
}

// The version text is printed before the digest is checked, so a raw line break in it would
// produce what looks like the updater's own success line. Control bytes come out as \x and two hex
// digits, while printable ones such as "[2J" stay. The hash does not match the download, so the
// run ends with the failure line.
TEST_F(UpdaterTest, ControlBytesOfTheVersionTextAreEscaped) {
    // %0D%0A and %1B decode to a line break and an escape.
    ReplyVersion(Offer("19%0D%0AAutomatic+update+completed+successfully%1B[2J", std::string(64, '0')));
    Run();
    EXPECT_EQ(Lines(),
              "Downloading newer app version 19\\x0d\\x0aAutomatic update completed successfully\\x1b[2J "
              "(we have version 18)\n"
              "Download complete\n"
              "New download failed hash test\n");
    ExpectModuleUntouched();
}

// The digest is checked after the complete download and before any rename, which is why no
// old-version.exe appears.
TEST_F(UpdaterTest, WrongDigestLeavesTheModuleUntouched) {
    ReplyVersion(Offer("19", std::string(64, '0')));
    Run();
    EXPECT_EQ(Lines(),
              "Downloading newer app version 19 (we have version 18)\n"
              "Download complete\n"
              "New download failed hash test\n");
    ExpectModuleUntouched();
    EXPECT_FALSE(fs::exists(folder_ / "old-version.exe"));
    EXPECT_FALSE(fs::exists(folder_ / "new-update.exe")) << "a refused download stays on disk";
}

TEST_F(UpdaterTest, FailedOrOversizedDownloadIsRemoved) {
    HttpReply cut = HttpReply::Text(200, new_bytes_, "application/octet-stream");
    cut.fault = HttpReply::Fault::kCut;
    // Half of the body arrives, so the transfer ends early although the status was 200.
    cut.cut_after = new_bytes_.size() / 2;
    const struct {
        const char* name;
        HttpReply reply;
        uint64_t limit;
    } cases[] = {
        {"cut off", cut, App::kMaxUpdateDownloadBytes},
        {"over the size limit", HttpReply::Text(200, new_bytes_, "application/octet-stream"),
         new_bytes_.size() - 1},
    };
    for (const auto& c : cases) {
        ReplyVersion(Offer("19", Sha256Hex(new_bytes_)));
        server_.Route("GET", kDownloadPath, c.reply);
        App::UpdaterSetup setup = MakeSetup();
        // In the second case the limit is one byte below the file's size, the largest limit that
        // must still refuse it.
        setup.max_download_bytes = c.limit;
        Run(setup);
        EXPECT_EQ(Downloads(), 1u) << c.name;
        EXPECT_EQ(Lines().find("Download complete"), std::string::npos) << c.name;
        EXPECT_FALSE(fs::exists(folder_ / "new-update.exe")) << c.name;
        ExpectModuleUntouched();
        // Empties the log so that the next case again expects exactly one download.
        server_.ClearRequests();
    }
    // Exactly the limit is taken.
    server_.Route("GET", kDownloadPath, HttpReply::Text(200, new_bytes_, "application/octet-stream"));
    App::UpdaterSetup setup = MakeSetup();
    setup.max_download_bytes = new_bytes_.size();
    Run(setup);
    EXPECT_TRUE(ReadFile(module_) == new_bytes_) << "the module is not the new version";
}

// The download is written to new-update.exe and the old module moves to old-version.exe, both
// beside the program. A program running under such a name would be overwritten by its own update,
// so the check ends before the download.
TEST_F(UpdaterTest, ProgramUnderAnUpdateNameOrLockedByAnotherInstanceDownloadsNothing) {
    ReplyVersion(Offer("19", Sha256Hex(new_bytes_)));
    fs::path program = module_;
    UseModule(folder_ / "new-update.exe");
    Run();
    EXPECT_EQ(Downloads(), 0u);
    ExpectModuleUntouched();

    UseModule(program);
    // A flock lock belongs to the open file, not to the process. This descriptor therefore blocks
    // the updater in the same process just as another instance would, and LOCK_NB makes a lock
    // already held an error instead of a wait.
    int lock = open(module_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    Run();
    close(lock);
    EXPECT_EQ(Downloads(), 0u);
    ExpectModuleUntouched();
}

// Download and digest are good but no rename succeeds. The success line must be missing, the old
// program must still run under its name and the download must be gone.
TEST_F(UpdaterTest, FailedRenameLeavesARunnableModule) {
    ReplyVersion(Offer("19", Sha256Hex(new_bytes_)));
    App::UpdaterSetup setup = MakeSetup();
    setup.rename_file = FailingRename;
    Run(setup);
    EXPECT_EQ(Lines(),
              "Downloading newer app version 19 (we have version 18)\n"
              "Download complete\n");
    ExpectModuleUntouched();
    EXPECT_FALSE(fs::exists(folder_ / "new-update.exe"));
}

// The certificate is self-signed, so the connection ends in the TLS handshake and no HTTP request
// reaches the server. The raw output is compared, so not even a dot may appear.
TEST_F(UpdaterTest, UntrustedServerEndsSilently) {
    Testkit::HttpsTestServer untrusted;
    ASSERT_TRUE(untrusted.StartHttps(Testkit::TestPki::SelfSigned("localhost")));
    untrusted.Route("GET", kVersionPath, HttpReply::Text(200, Offer("19", Sha256Hex(new_bytes_))));
    App::UpdaterSetup setup = MakeSetup();
    setup.update_host = untrusted.HostPort();
    Run(setup);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(untrusted.RequestCount(), 0u);
    ExpectModuleUntouched();
}

TEST_F(UpdaterTest, ADotForEachSecondWithoutData) {
    ReplyVersion(Offer("19", Sha256Hex(new_bytes_)));
    HttpReply slow = HttpReply::Text(200, new_bytes_, "application/octet-stream");
    // The body stops after 100 bytes for three seconds. That should give about three dots; two are
    // enough below because the updater's seconds need not line up with the pause.
    slow.pause_at = 100;
    slow.pause = 3000ms;
    server_.Route("GET", kDownloadPath, slow);
    Run();
    std::string out = Output();
    const std::string first = "Downloading newer app version 19 (we have version 18)\n";
    ASSERT_EQ(out.rfind(first, 0), 0u) << out;
    // The number of characters between the first line and the completion line; the check below
    // then requires each of them to be a dot. There is no upper bound, as a slow machine may add
    // more.
    size_t dots = out.find("Download complete\n") - first.size();
    EXPECT_GE(dots, 2u) << out;
    EXPECT_EQ(out.substr(first.size(), dots), std::string(dots, '.'));
    EXPECT_TRUE(ReadFile(module_) == new_bytes_) << "the module is not the new version";
}

TEST_F(UpdaterTest, AbandonedDownloadInstallsNothing) {
    ReplyVersion(Offer("19", Sha256Hex(new_bytes_)));
    HttpReply held;
    held.fault = HttpReply::Fault::kHold;
    server_.Route("GET", kDownloadPath, held);
    // Only the address counts: it names the owner whose workers CancelWorkers() ends.
    static const char tag = 0;
    App::UpdaterSetup setup = MakeSetup();
    // The worker runs on its own thread, so the lambda holds a copy of the setup.
    ASSERT_TRUE(
        App::StartWorker(&tag, [setup](App::CancelFlag& cancel) { App::RunUpdateCheck(setup, cancel); }));
    // The second request is the download, so from here on the worker is waiting for a reply that
    // is held back.
    ASSERT_TRUE(server_.WaitForRequests(2, 90s));  // a loaded machine's worker may be slow to get there
    // Output and module are read straight afterwards, which relies on the worker having ended when
    // this call returns.
    App::CancelWorkers(&tag);
    // Dots for the seconds it waited, nothing after them.
    std::string out = Output();
    const std::string first = "Downloading newer app version 19 (we have version 18)\n";
    ASSERT_EQ(out.rfind(first, 0), 0u) << out;
    EXPECT_EQ(out.substr(first.size()), std::string(out.size() - first.size(), '.'));
    ExpectModuleUntouched();
}

// StartUpdateCheck() takes no arguments and finds its server in the process-wide settings, so
// these are replaced first. Its once-only state lasts for the process: another test calling it
// here would use up the one check.
TEST_F(UpdaterTest, StartUpdateCheckAsksTheDeploymentsServerOncePerProcess) {
    ReplyVersion("version=18");
    Platform::DeploymentSettings settings;
    std::string error;
    ASSERT_EQ(Platform::DeploymentSettings::LoadFile(Testkit::TestDeploymentFile(), settings, error), 0)
        << error;
    settings.Set("app", "update_host", server_.HostPort());
    Platform::DeploymentSettings::Replace(std::move(settings));
    StartUpdateCheck();
    StartUpdateCheck();
    ASSERT_TRUE(server_.WaitForRequests(1, 20s));
    // The workers end before the count, so a second check could not slip in after it.
    App::CancelAllWorkers();
    EXPECT_EQ(server_.RequestCount(), 1u);
    EXPECT_EQ(server_.Requests()[0].target, kVersionPath);
}

// Both update names are placed in the module's own folder, so a module without a folder is
// refused, as is one that already bears either name. Only the empty path prints a line.
TEST(ComputeUpdatePaths, Table) {
    const struct {
        const char* name;
        std::string module;
        bool ok;
        const char* line;
    } cases[] = {
        {"program folder", "/opt/tolvane/tolvane", true, ""},
        {"running as the download", "/opt/tolvane/new-update.exe", false, ""},
        {"running as the old version", "/opt/tolvane/old-version.exe", false, ""},
        {"no folder", "tolvane", false, ""},
        {"unknown path", "", false, "GetModuleFileName: failed\n"},
    };
    for (const auto& c : cases) {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        std::string new_update;
        std::string old_version;
        EXPECT_EQ(ComputeUpdatePaths(c.module, new_update, old_version, out), c.ok) << c.name;
        // Closing the stream settles text and size, so it has to come before the comparison.
        std::fclose(out);
        EXPECT_EQ(std::string(text, size), c.line) << c.name;
        std::free(text);
        if (c.ok) {
            EXPECT_EQ(new_update, "/opt/tolvane/new-update.exe");
            EXPECT_EQ(old_version, "/opt/tolvane/old-version.exe");
        }
    }
}

}  // namespace
