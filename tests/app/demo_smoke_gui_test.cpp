// The program as `make run` starts it: scripts/run-app with the demo launcher
// (its servers and simulated token) and the real executable, driven through
// the X server like a user: the window appears, the update check reaches the
// demo, a teacher signs in with the simulated token and its PIN through the
// secure sign-in and signs out, a student signs in through the demo's
// sign-in server, and closing the window stops everything. With
// TOLVANE_PICTURE_DIR set, the screen at each step is saved there.
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/child_process.h"
#include "testkit/demo/demo_servers.h"
#include "testkit/demo/demo_site.h"
#include "testkit/demo/x_screen.h"
#include "testkit/test_deployment.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Generous: the sanitizer build starts WebKit slowly on a shared machine.
constexpr auto kStartBound = 120s;
constexpr auto kStepBound = 60s;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A process that still runs (a zombie counts as ended).
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Processes whose environment names `text` (the program and WebKit's helpers
// carry the demo's XDG folders).
std::vector<pid_t> ProcessesWithEnvironment(const std::string& text) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == getpid()) continue;
        const std::string environment = ReadFile(std::string("/proc/") + entry->d_name + "/environ");
        if (environment.find(text) != std::string::npos && Running(static_cast<pid_t>(pid)))
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

// The keys of each group of a key file.
std::vector<std::pair<std::string, std::string>> Keys(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> keys;
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar** groups = g_key_file_get_groups(file, nullptr);
        for (gchar** g = groups; *g; ++g) {
            gchar** names = g_key_file_get_keys(file, *g, nullptr, nullptr);
            for (gchar** k = names; names && *k; ++k) keys.emplace_back(*g, *k);
            g_strfreev(names);
        }
        g_strfreev(groups);
    }
    g_key_file_free(file);
    return keys;
}

std::string Value(const std::string& path, const char* group, const char* key) {
    GKeyFile* file = g_key_file_new();
    std::string value;
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* text = g_key_file_get_string(file, group, key, nullptr)) {
            value = text;
            g_free(text);
        }
    }
    g_key_file_free(file);
    return value;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += "\"" + text + "\" ";
    return out;
}

// With TOLVANE_PICTURE_DIR set, what the screen shows now as <dir>/<name>.png.
void Picture(Demo::XScreen& screen, const std::string& name) {
    const char* dir = std::getenv("TOLVANE_PICTURE_DIR");
    if (dir && *dir) {
        EXPECT_TRUE(screen.SaveScreen(std::string(dir) + "/" + name + ".png")) << name;
    }
}

class DemoRun : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/tolvane-demo-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir_ = folder;
    }
    void TearDown() override {
        if (runner_ > 0) {  // a failed test: stop everything the way Ctrl-C does
            kill(runner_, SIGINT);
            for (pid_t pid : ProcessesWithEnvironment("XDG_CONFIG_HOME=" + dir_ + "/config"))
                kill(pid, SIGINT);
            const Testkit::ChildEnd end = Testkit::WaitChild(runner_, std::chrono::seconds(60), "run-app");
            EXPECT_TRUE(end.ended) << end.report;
        }
        if (!dir_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(dir_, error);
            EXPECT_FALSE(error) << error.message();
        }
    }

    // scripts/run-app as `make run` runs it, its output in the demo folder.
    void StartRunApp() {
        const std::string script = std::string(TOLVANE_SOURCE_DIR) + "/scripts/run-app";
        const std::string output = dir_ + "/run-app.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> args = {"/bin/bash", script, TOLVANE_BUILD_DIR, dir_};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&runner_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The exit status of run-app, or -1 when it did not end within the bound.
    int WaitForRunApp(std::chrono::seconds bound) {
        int status = 0;
        bool ended = WaitUntil([&] { return waitpid(runner_, &status, WNOHANG) == runner_; }, bound);
        if (!ended) return -1;
        runner_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Requests() const { return ReadFile(dir_ + "/requests.log"); }
    std::string Output() const { return ReadFile(dir_ + "/run-app.log"); }

    std::string dir_;
    pid_t runner_ = -1;
};

TEST_F(DemoRun, WindowUpdateCheckTeacherAndStudentSignInsAndCleanEnd) {
    Demo::XScreen screen;
    ASSERT_TRUE(screen.Open()) << "no X display";
    StartRunApp();
    ASSERT_TRUE(WaitUntil([&] { return Exists(dir_ + "/program.env"); }, kStartBound)) << Output();

    // The demo file holds every setting of the test deployment, with the demo's hosts and authority.
    const std::string demo_file = dir_ + "/config/tolvane/deployment.conf";
    const auto demo_keys = Keys(demo_file);
    for (const auto& key : Keys(Testkit::TestDeploymentFile())) {
        EXPECT_NE(std::find(demo_keys.begin(), demo_keys.end(), key), demo_keys.end())
            << "[" << key.first << "] " << key.second << " is missing from the demo deployment";
    }
    EXPECT_TRUE(Exists(Value(demo_file, "tls", "trusted_roots")));
    for (const char* key : {"signin_host", "update_host", "management_host", "service_domain"})
        EXPECT_EQ(Value(demo_file, "app", key).rfind("localhost:", 0), 0u) << key;
    EXPECT_EQ(Value(demo_file, "account", "service_host").rfind("https://localhost:", 0), 0u);

    std::istringstream pids(ReadFile(dir_ + "/pids"));
    std::string name;
    pid_t launcher = -1, pcscd = -1;
    pids >> name >> launcher >> name >> pcscd;
    ASSERT_GT(launcher, 0);
    const bool private_pcscd = pcscd > 0;
    EXPECT_NE(Output().find(private_pcscd ? "in a private pcscd" : "soft tokens only"), std::string::npos)
        << Output();

    Demo::XScreen::WindowId main = 0;
    ASSERT_TRUE(WaitUntil([&] { return (main = screen.Find("Tolvane Learning System")) != 0; }, kStartBound))
        << Output();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Requests().find("GET /support/AppVersion/WindowsAppVersion.php 200") != std::string::npos;
        },
        kStepBound))
        << "the update check did not reach the demo server\n"
        << Requests();

    // A fresh start asks how to sign in. With the simulated token plugged
    // in, Enter answers "Parent / Teacher": the secure sign-in asks for the
    // token's PIN and the teacher page follows. Without it (soft tokens
    // only) Escape answers as a student would.
    Demo::XScreen::WindowId welcome = 0;
    ASSERT_TRUE(WaitUntil([&] { return (welcome = screen.Find("Welcome to Tolvane")) != 0; }, kStepBound));
    Picture(screen, "demo_1_welcome");
    screen.PointAt(welcome);
    screen.Key(private_pcscd ? "Return" : "Escape");
    ASSERT_TRUE(WaitUntil([&] { return screen.Find("Welcome to Tolvane") == 0; }, kStepBound));
    if (private_pcscd) {
        Demo::XScreen::WindowId sign_in = 0;
        ASSERT_TRUE(WaitUntil([&] { return (sign_in = screen.Find("Secure Sign In")) != 0; }, kStepBound))
            << Requests() << Output();
        // The PIN and Enter, typed as soon as the dialog is there: while it
        // reads the token they are kept, and they land in the PIN edit once
        // it shows.
        const auto teacher_page = [&] {
            const std::string log = Requests();
            return log.find("GET /Lib_PHP/VarnockAutoSignIn.php 200") != std::string::npos &&
                   log.find("GET /teacher.html 200") != std::string::npos;
        };
        screen.PointAt(sign_in);
        screen.Type(Demo::kDemoTokenPin);
        screen.Key("Return");
        Picture(screen, "demo_2_secure_sign_in");
        EXPECT_TRUE(WaitUntil(teacher_page, kStepBound)) << Requests() << Output();
        EXPECT_TRUE(WaitUntil([&] { return screen.Find("Secure Sign In") == 0; }, kStepBound))
            << "the secure sign-in is still open";
        Picture(screen, "demo_3_teacher_page");
        // Sign Out from the window's menu: F10 opens it, its last entry signs out.
        screen.PointAt(main);
        screen.Key("F10");
        EXPECT_TRUE(WaitUntil([&] { return screen.PopupShown(); }, kStepBound)) << "the menu did not open";
        screen.Key("Up");
        screen.Key("Return");
        EXPECT_TRUE(WaitUntil([&] { return !screen.PopupShown(); }, kStepBound)) << "the menu did not close";
    }

    // The Tolvane ID field has the focus; Enter in the password field signs in.
    screen.PointAt(main);
    screen.Type(Demo::kStudentId);
    screen.Key("Tab");
    screen.Type(Demo::kStudentPassword);
    screen.Key("Return");
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string log = Requests();
            return log.find("POST /Lib_PHP/login.php 200") != std::string::npos &&
                   log.find("GET /student.html 200") != std::string::npos;
        },
        kStepBound))
        << Requests() << Output();
    Picture(screen, "demo_4_student_page");

    screen.Close(main);
    const int status = WaitForRunApp(kStepBound);
    EXPECT_EQ(status, 0) << Output() << Requests() << "windows: " << Joined(screen.Titles());
    if (status != 0) Picture(screen, "demo_5_not_closed");
    EXPECT_FALSE(Running(launcher)) << "the launcher still runs";
    if (private_pcscd) {
        EXPECT_FALSE(Running(pcscd)) << "the demo's pcscd still runs";
    }
    // WebKit's helper processes end once they see the program gone.
    std::vector<pid_t> left;
    EXPECT_TRUE(WaitUntil(
        [&] { return (left = ProcessesWithEnvironment("XDG_CONFIG_HOME=" + dir_ + "/config")).empty(); },
        kStepBound))
        << "a process of the program is left: "
        << (left.empty() ? std::string() : ReadFile("/proc/" + std::to_string(left[0]) + "/comm"));
    EXPECT_FALSE(Exists(dir_ + "/program.env"));
    EXPECT_EQ(Output().find("deployment setting ["), std::string::npos) << Output();
}

}  // namespace
