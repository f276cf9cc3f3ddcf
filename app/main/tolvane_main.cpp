// The program's entry: wx's own, with the application object of the shell.
#include "app/tolvane_app.h"

wxIMPLEMENT_APP(CTolvaneApp);
