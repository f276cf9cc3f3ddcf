// The application object: its construction starts the update check; its
// initialisation opens the main window, whose closing ends the program.
#pragma once

#include <wx/app.h>

class CTolvaneApp : public wxApp {
public:
    CTolvaneApp();
    ~CTolvaneApp() override;
    bool OnInit() override;
    int OnExit() override;
};
