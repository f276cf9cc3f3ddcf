// Start-up as a user meets it, beside a bare wxWebView frame loading the same
// page from the same demo server: the time from starting each to its window on
// screen; the time to its first page (the student home; the program's comes
// after a sign-in typed on its panel, so the user's part, from the window
// showing to the last key, is left out of its time), and the program's first
// page once more with the sign-in typed as soon as its window shows (the whole
// time from its start, its idle start-up work included); and the main process's
// resident memory idle (the program on its sign-in panel, the bare frame on
// its page). The page tells the server when its load event fires, which ends
// the time. Both run in one run under Xvfb (started here when there is no
// display), taking turns; the three ratios close the output. The update
// check, settings, token watch and sign-in panel are meant to keep the times
// within 1.2x and the memory within 1.1x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/demo/demo_deployment.h"
#include "testkit/demo/demo_servers.h"
#include "testkit/demo/demo_site.h"
#include "testkit/demo/x_screen.h"
#include "testkit/test_deployment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kBound = 60s;  // a stuck run ends as an error, not a figure
// Between the window showing and the first key: the toolkit gives the panel
// the keyboard and the program settles on its panel, where its memory is read.
// Not counted in the program's time.
constexpr auto kIdle = 1s;
// Keys typed before the panel has the focus are lost: the sign-in is typed
// again (over what the fields hold) when no student page is asked for
// within this time.
constexpr auto kRetype = 1s;

struct Sample {
    double window_seconds = 0;  // to the window on screen
    double seconds = 0;         // to the first page
    double rss_mib = 0;         // idle
};

std::vector<Sample> g_program, g_bare;
std::vector<double> g_at_once;  // the program's first page, the sign-in typed at once

double ResidentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return out.good();
}

// The demo's servers for the whole run, and the moments the page said it loaded.
class Site {
public:
    bool Start() {
        char folder[] = "/tmp/tolvane-startup-bench-XXXXXX";
        if (!mkdtemp(folder) || Testkit::UseTestDeployment() != 0) return false;
        dir_ = folder;
        const std::string error =
            servers_.Start(dir_ + "/ca.pem", std::string(TOLVANE_TESTKIT_DIR) + "/demo/pages",
                           [this](const std::string& line) { Logged(line); });
        return error.empty();
    }
    ~Site() {
        servers_.Stop();
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "' 2>/dev/null").c_str());
    }

    const std::string& Dir() const { return dir_; }
    const Demo::DemoHosts& Hosts() const { return servers_.Hosts(); }
    std::string PageUrl() const { return servers_.SigninBase() + "/student.html"; }

    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        loaded_.reset();
        signed_in_ = false;
        page_asked_ = false;
    }
    bool SignInArrived() {
        std::lock_guard<std::mutex> lock(mutex_);
        return signed_in_;
    }
    // The sign-in was right: the browser asked for the student page.
    bool PageAsked() {
        std::lock_guard<std::mutex> lock(mutex_);
        return page_asked_;
    }
    std::optional<Clock::time_point> WaitLoaded(Clock::time_point until) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_until(lock, until, [this] { return loaded_.has_value(); });
        return loaded_;
    }

private:
    void Logged(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (line.rfind("POST /loaded", 0) == 0 && !loaded_) loaded_ = Clock::now();
        if (line.rfind("POST /Lib_PHP/login.php", 0) == 0) signed_in_ = true;
        if (line.rfind("GET /student.html", 0) == 0) page_asked_ = true;
        changed_.notify_all();
    }

    Demo::DemoServers servers_;
    std::string dir_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> loaded_;
    bool signed_in_ = false;
    bool page_asked_ = false;
};

Site* g_site = nullptr;

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void End(pid_t pid, Demo::XScreen* screen, Demo::XScreen::WindowId window) {
    if (screen && window) screen->Close(window);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(100ms);
        if (i == 50) kill(pid, SIGTERM);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The program on fresh private folders holding the demo deployment and a user
// key (this computer was used before: no welcome question). With `at_once`
// the sign-in is typed as soon as the window shows, and the first page's time
// runs from the start to its load; else it is typed after an idle second, in
// which the memory is read, and that second is left out.
std::optional<Sample> RunProgram(Site& site, bool at_once, std::string& error) {
    // A folder of its own: the last run's WebKit helpers may still be ending.
    static int run = 0;
    const std::string dir = site.Dir() + "/program-" + std::to_string(++run);
    for (const char* sub : {"", "/config", "/config/tolvane", "/config/SOFTWARE", "/data", "/cache"})
        mkdir((dir + sub).c_str(), 0700);
    std::string text = Demo::DemoDeploymentText(Testkit::TestDeploymentFile(), site.Hosts(), error);
    if (text.empty() || !WriteFile(dir + "/config/tolvane/deployment.conf", text) ||
        !WriteFile(dir + "/config/SOFTWARE/Tolvane.conf", "[Tolvane]\n")) {
        error = "cannot write the program's folders " + error;
        return std::nullopt;
    }
    Demo::XScreen screen;
    site.Reset();
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn({std::string(TOLVANE_BUILD_DIR) + "/app/tolvane"},
                            {"XDG_CONFIG_HOME=" + dir + "/config", "XDG_DATA_HOME=" + dir + "/data",
                             "XDG_CACHE_HOME=" + dir + "/cache", "PCSCLITE_CSOCK_NAME=" + dir + "/no-pcscd"});
    if (pid < 0) {
        error = "cannot start the program";
        return std::nullopt;
    }
    Demo::XScreen::WindowId window = 0;
    while (!(window = screen.Find("Tolvane Learning System")) && Clock::now() - start < kBound)
        std::this_thread::sleep_for(5ms);
    const Clock::time_point shown = Clock::now();
    Clock::time_point typed = shown;
    double idle_mib = 0;
    std::optional<Clock::time_point> loaded;
    if (window) {
        if (!at_once) {
            std::this_thread::sleep_for(kIdle);
            idle_mib = ResidentMiB(pid);
        }
        screen.PointAt(window);
        // Each field is emptied first: a lost attempt may have left part of a text.
        auto fill = [&screen](const char* text) {
            screen.Key("End");
            for (int i = 0; i < 24; ++i) screen.Key("BackSpace");
            screen.Type(text);
        };
        for (int attempt = 0; attempt < 5 && !site.PageAsked(); ++attempt) {
            fill(Demo::kStudentId);
            screen.Key("Tab");
            fill(Demo::kStudentPassword);
            screen.Key("Return");
            typed = Clock::now();
            while (!site.PageAsked() && Clock::now() - typed < kRetype) std::this_thread::sleep_for(5ms);
        }
        loaded = site.WaitLoaded(start + kBound);
    }
    Sample sample;
    if (loaded) {
        sample.window_seconds = std::chrono::duration<double>(shown - start).count();
        sample.seconds = at_once ? std::chrono::duration<double>(*loaded - start).count()
                                 : std::chrono::duration<double>((shown - start) + (*loaded - typed)).count();
        sample.rss_mib = idle_mib;
    }
    End(pid, &screen, window);
    if (!loaded) {
        error = !window                ? "the window did not show"
                : site.SignInArrived() ? "the student page did not load"
                                       : "the typed sign-in was lost";
        return std::nullopt;
    }
    return sample;
}

std::optional<Sample> RunBare(Site& site, std::string& error) {
    site.Reset();
    const Clock::time_point start = Clock::now();
    const pid_t pid =
        Spawn({std::string(TOLVANE_BUILD_DIR) + "/bench/bare_webview", site.PageUrl(), site.Hosts().ca_file},
              {"XDG_CONFIG_HOME=" + site.Dir() + "/bare", "XDG_DATA_HOME=" + site.Dir() + "/bare",
               "XDG_CACHE_HOME=" + site.Dir() + "/bare"});
    if (pid < 0) {
        error = "cannot start the bare web view";
        return std::nullopt;
    }
    Demo::XScreen screen;
    while (!screen.Find("Bare web view") && Clock::now() - start < kBound) std::this_thread::sleep_for(5ms);
    const Clock::time_point shown = Clock::now();
    const std::optional<Clock::time_point> loaded = site.WaitLoaded(start + kBound);
    Sample sample;
    if (loaded) {
        sample.window_seconds = std::chrono::duration<double>(shown - start).count();
        sample.seconds = std::chrono::duration<double>(*loaded - start).count();
        sample.rss_mib = ResidentMiB(pid);
    }
    End(pid, nullptr, 0);
    if (!loaded || shown - start >= kBound) {
        error = loaded ? "the bare web view's window did not show" : "the bare web view did not load the page";
        return std::nullopt;
    }
    return sample;
}

// The two sides take turns, so that a change in the machine's load falls on
// both alike.
void ProgramAndBareWebViewToFirstPage(benchmark::State& state) {
    for (auto _ : state) {
        std::string error;
        std::optional<Sample> bare = RunBare(*g_site, error);
        std::optional<Sample> program = bare ? RunProgram(*g_site, false, error) : std::nullopt;
        std::optional<Sample> at_once = program ? RunProgram(*g_site, true, error) : std::nullopt;
        if (!at_once) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(program->seconds);
        g_bare.push_back(*bare);
        g_program.push_back(*program);
        g_at_once.push_back(at_once->seconds);
    }
    if (!g_program.empty()) {
        state.counters["rss_MiB"] = g_program.back().rss_mib;
        state.counters["bare_rss_MiB"] = g_bare.back().rss_mib;
    }
}

BENCHMARK(ProgramAndBareWebViewToFirstPage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

Sample Median(std::vector<Sample> samples) {
    auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> window, seconds, rss;
    for (const Sample& s : samples) {
        window.push_back(s.window_seconds);
        seconds.push_back(s.seconds);
        rss.push_back(s.rss_mib);
    }
    return {middle(window), middle(seconds), middle(rss)};
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        // One display of its own for the whole run.
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                   const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 1280x1024x24 -nolisten tcp")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    Site site;
    if (!site.Start()) {
        std::fprintf(stderr, "startup_bench: the demo's servers did not start\n");
        return 1;
    }
    g_site = &site;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_program.empty() || g_bare.empty() || g_at_once.empty()) return 1;
    const Sample program = Median(g_program), bare = Median(g_bare);
    std::printf("start-up to the window on screen: program %.0f ms, bare web view %.0f ms: %.2fx\n",
                program.window_seconds * 1000, bare.window_seconds * 1000,
                program.window_seconds / bare.window_seconds);
    std::printf("start-up to the first page:       program %.0f ms, bare web view %.0f ms: %.2fx\n",
                program.seconds * 1000, bare.seconds * 1000, program.seconds / bare.seconds);
    std::vector<double> at_once = g_at_once;
    std::sort(at_once.begin(), at_once.end());
    const double at_once_seconds = at_once[at_once.size() / 2];
    std::printf("first page, sign-in typed at once: program %.0f ms, bare web view %.0f ms: %.2fx\n",
                at_once_seconds * 1000, bare.seconds * 1000, at_once_seconds / bare.seconds);
    std::printf("resident memory idle:             program %.1f MiB, bare web view %.1f MiB: %.2fx\n",
                program.rss_mib, bare.rss_mib, program.rss_mib / bare.rss_mib);
    std::printf(
        "(medians; the program's first page is its time to the window plus the time from the last key of\n"
        " the typed sign-in to the page, which includes its sign-in request; typed at once, it is the whole\n"
        " time from its start to the page, its idle start-up work and the typing included; its memory is\n"
        " read on the sign-in panel %lld ms after the window shows)\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(kIdle).count()));
    return 0;
}
