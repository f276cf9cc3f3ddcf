#include "app/tolvane_app.h"

#include "app/main_window.h"

CTolvaneApp::CTolvaneApp() {}

bool CTolvaneApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    SetAppName("Tolvane");
    auto* window = new CTolvaneDlg;
    SetTopWindow(window);
    window->Show();
    return true;
}
