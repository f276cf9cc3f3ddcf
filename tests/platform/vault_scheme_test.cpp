// Whether a vnv:// handler is registered, asked of the desktop's own
// settings. GLib reads the XDG folders once per process, so each question is
// asked by a fresh run of this program with its own folders; nothing of the
// machine's settings is read or touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "testkit/child_process.h"
#include "testkit/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr char kProbe[] = "TOLVANE_VNV_SCHEME_PROBE";

// In a run started by the test below, answer before any test runs: exit
// status 0 when a handler is registered, 1 when not.
const bool kProbed = [] {
    if (std::getenv(kProbe) != nullptr) std::_Exit(Platform::IsVaultSchemeRegistered() ? 0 : 1);
    return false;
}();

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Runs this program as the probe with XDG folders under `root`.
int Probe(const fs::path& root) {
    Testkit::ChildSpawn probe;
    probe.argv = {fs::read_symlink("/proc/self/exe").string()};
    probe.env = {
        std::string(kProbe) + "=1",
        "HOME=" + (root / "home").string(),
        "XDG_DATA_HOME=" + (root / "data").string(),
        "XDG_CONFIG_HOME=" + (root / "config").string(),
        "XDG_DATA_DIRS=" + (root / "none").string(),
        "XDG_CONFIG_DIRS=" + (root / "none").string(),
        "XDG_CACHE_HOME=" + (root / "cache").string(),
    };
    probe.own_env = true;
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(keep)) probe.env.push_back(std::string(keep) + "=" + value);
    const Testkit::ChildEnd end =
        Testkit::WaitChild(Testkit::SpawnChild(probe), std::chrono::seconds(60), root);
    EXPECT_TRUE(end.ended) << end.report;
    return end.ExitCode();
}

TEST(VaultScheme, AskedOfTheDesktop) {
    (void)kProbed;
    const Testkit::TempFolder folder("vnv-scheme");
    const fs::path& root = folder.Path();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(Probe(root), 1) << "no handler in empty folders";

    Write(root / "data/applications/tolvane-vnv-test.desktop",
          "[Desktop Entry]\nType=Application\nName=Vault links\nExec=/bin/true %u\n"
          "MimeType=x-scheme-handler/vnv;\nNoDisplay=true\n");
    Write(root / "config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/vnv=tolvane-vnv-test.desktop\n");
    EXPECT_EQ(Probe(root), 0) << "a registered handler";

    Write(root / "config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/other=tolvane-vnv-test.desktop\n");
    Write(root / "data/applications/tolvane-vnv-test.desktop",
          "[Desktop Entry]\nType=Application\nName=Other links\nExec=/bin/true %u\n"
          "MimeType=x-scheme-handler/other;\nNoDisplay=true\n");
    EXPECT_EQ(Probe(root), 1) << "a handler of another scheme";
}

TEST(VaultScheme, TestSeamAnswersInstead) {
    Platform::VaultSchemeCheck previous = Platform::SetVaultSchemeCheck([] { return true; });
    EXPECT_TRUE(Platform::IsVaultSchemeRegistered());
    Platform::SetVaultSchemeCheck([] { return false; });
    EXPECT_FALSE(Platform::IsVaultSchemeRegistered());
    Platform::SetVaultSchemeCheck(previous);
}

}  // namespace
