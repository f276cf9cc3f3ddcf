#include "tests/app/main_window_fixture.h"

#include <glib.h>
#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include <cstdlib>
#include <filesystem>

#include "app/sign_in_panel.h"
#include "app/user_key.h"
#include "platform/settings.h"
#include "platform/shell_open.h"
#include "testkit/test_deployment.h"
#include "testkit/test_pki.h"
#include "tests/app/window_driving.h"

namespace AppTest {

void SetSetting(const std::string& group, const std::string& key, const std::string& value) {
    Platform::DeploymentSettings settings = Platform::DeploymentSettings::Get();
    settings.Set(group, key, value);
    Platform::DeploymentSettings::Replace(std::move(settings));
}

void MainWindowTest::SetUp() {
    ASSERT_EQ(Testkit::UseTestDeployment(), 0);
    // A user folder of the test's own, where the program has run before:
    // the welcome question is asked only where a test asks for it.
    configHome = std::string(g_get_tmp_dir()) + "/tolvane-app-test-XXXXXX";
    ASSERT_NE(g_mkdtemp(configHome.data()), nullptr);
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    setenv("XDG_DATA_HOME", (configHome + "/data").c_str(), 1);  // no soft tokens
    App::SaveSchoolId("");
    // WebKit trusts the test authority only through the deployment's extra roots.
    SetSetting("tls", "trusted_roots", Testkit::TestPki::Get().CaFile());
    window = new CTolvaneDlg;
    window->SetVaultLinkHandler([this](const Varnock::VaultLink& link) {
        links.push_back(link);
        return 0;
    });
    previousShellHook = Platform::SetShellOpenHook([this](const std::string& url) {
        opened.push_back(wxString::FromUTF8(url));
        return shellResult;
    });
    window->Show();
    ASSERT_TRUE(PumpUntil([this] { return window->IsShownOnScreen(); }));
    // WebKit's cookies live as long as the process: each test starts without.
    auto* view = static_cast<WebKitWebView*>(window->browser().GetWindow()->GetNativeBackend());
    WebKitWebsiteDataManager* data =
        webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
    bool cleared = false;
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
        [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &cleared);
    ASSERT_TRUE(PumpUntil([&] { return cleared; }));
}

void MainWindowTest::TearDown() {
    if (window) window->Destroy();
    PumpFor(50);
    // WebKit's storage process may still write into the folder a moment longer.
    std::error_code error;
    const bool removed = PumpUntil([&] {
        std::filesystem::remove_all(configHome, error);
        return !error;
    });
    EXPECT_TRUE(removed) << configHome << ": " << error.message();
    Platform::SetShellOpenHook(previousShellHook);
}

wxString MainWindowTest::LoadedUrl() {
    return window->browser().CurrentUrl();
}

bool MainWindowTest::LoadAndWait(const wxString& url) {
    window->NavigateBrowser(url);
    return PumpUntil([&] { return LoadedUrl() == url && !window->browser().IsBusy(); });
}

void MainWindowTest::PretendSignedIn(bool student) {
    App::SignInState& state = window->State();
    state.signed_in = true;
    state.student_signed_in = student;
    state.request_done = true;
    window->panel()->Hide();
}

bool MainWindowTest::SignedOutState() {
    const App::SignInState& state = window->State();
    return !state.signed_in && !state.student_signed_in && window->panel()->IsShown() &&
           window->panel()->IsEnabled();
}

}  // namespace AppTest
