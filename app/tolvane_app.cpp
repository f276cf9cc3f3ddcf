#include "app/tolvane_app.h"

#include "app/https_request.h"
#include "app/main_window.h"
#include "app/updater.h"
#include "dialogs/manners/dialog_manners.h"

CTolvaneApp::CTolvaneApp() = default;

CTolvaneApp::~CTolvaneApp() {
    // OnExit does not run on every way out: HTTPS work still ends here,
    // before exit tears down the TLS library it uses.
    AbandonHttpsWork();
}

bool CTolvaneApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    SetAppName("Tolvane");
    DialogManners::Install();
    auto* window = new CTolvaneDlg;
    SetTopWindow(window);
    window->Show();
    // Once per process; it runs in the background and shows nothing. Started
    // from the event loop, after the window's first paint: its TLS and proxy
    // set-up would otherwise compete with the window's.
    CallAfter([] { StartUpdateCheck(); });
    return true;
}

int CTolvaneApp::OnExit() {
    // Pending sign-in requests and a download are abandoned; an executable
    // swap under way ends first.
    AbandonHttpsWork();
    return wxApp::OnExit();
}
