// A main window on the test deployment, with its seams recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/shell_open.h"

namespace AppTest {

// Replaces settings of the process's deployment (group, key, value).
void SetSetting(const std::string& group, const std::string& key, const std::string& value);

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The browser's page once it has finished loading.
    wxString LoadedUrl();
    // Loads `url` and waits until the browser has settled on it.
    bool LoadAndWait(const wxString& url);
    // Signed in, nothing pending, panel hidden: as after a sign-in.
    void PretendSignedIn(bool student);
    bool SignedOutState();

    CTolvaneDlg* window = nullptr;
    std::vector<Varnock::VaultLink> links;  // handed to the token client
    std::vector<wxString> opened;           // handed to the desktop
    int shellResult = 0;                    // what the desktop answers them
    std::string configHome;                 // the test's XDG_CONFIG_HOME
    Platform::ShellOpenHook previousShellHook;
};

}  // namespace AppTest
