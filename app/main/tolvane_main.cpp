// The program's entry: wx's own, with the application object of the shell.
#include "app/tolvane_app.h"
#include "platform/core_dumps.h"

namespace {

// Before anything reads a key or a PIN: no core file and no same-user
// debugger ever sees them.
[[maybe_unused]] const bool kNonDumpable = Platform::MakeProcessNonDumpable();

}  // namespace

wxIMPLEMENT_APP(CTolvaneApp);
