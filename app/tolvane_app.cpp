#include "app/tolvane_app.h"

#include "app/https_request.h"
#include "app/main_window.h"
#include "app/updater.h"
#include "dialogs/manners/dialog_manners.h"

CTolvaneApp::CTolvaneApp() {
    // Once per process; it runs in the background and shows nothing.
    StartUpdateCheck();
}

CTolvaneApp::~CTolvaneApp() {
    // When the toolkit cannot start, OnExit never runs: the update check
    // still ends here, before exit tears down the TLS library it uses.
    AbandonHttpsWork();
}

bool CTolvaneApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    SetAppName("Tolvane");
    DialogManners::Install();
    auto* window = new CTolvaneDlg;
    SetTopWindow(window);
    window->Show();
    return true;
}

int CTolvaneApp::OnExit() {
    // Pending sign-in requests and a download are abandoned; an executable
    // swap under way ends first.
    AbandonHttpsWork();
    return wxApp::OnExit();
}
