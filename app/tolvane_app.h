// The application object: its initialisation opens the main window, whose
// closing ends the program, and starts the update check once the window is
// on screen.
#pragma once

#include <wx/app.h>

class CTolvaneApp : public wxApp {
public:
    CTolvaneApp();
    ~CTolvaneApp() override;
    bool OnInit() override;
    int OnExit() override;
};
