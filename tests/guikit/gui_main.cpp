// main of every GUI test executable: one wx start for the process, then the
// tests on the user-interface thread.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

#include "dialogs/manners/dialog_manners.h"
#include "tests/guikit/harness.h"

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

class PerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Guikit::Harness::StartMessageBoxScript(); }
    // gtest calls end events in reverse order, so a failure added here still
    // belongs to the test and is printed with it.
    void OnTestEnd(const ::testing::TestInfo&) override {
        Guikit::Harness::FinishMessageBoxScript();
        Guikit::Harness::FinishModalActions();
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(GuiTestApp);

int main(int argc, char** argv) {
    // No accessibility bus under Xvfb: without this, at-spi warns at start.
    setenv("NO_AT_BRIDGE", "1", 1);
    // Nor a settings bus: GTK's own settings (the file chooser's) stay in
    // memory instead of failing to reach the user's.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ::testing::InitGoogleTest(&argc, argv);
    Guikit::Harness::WatchGlibLog();
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "gui tests: wx could not start (is DISPLAY set?)\n");
        return 1;
    }
    Guikit::Harness::WatchWx();
    DialogManners::Install();
    Guikit::Harness::TrackModals();
    if (!wxTheApp->CallOnInit()) return 1;
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTest);
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
