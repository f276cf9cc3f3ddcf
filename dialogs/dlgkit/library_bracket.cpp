/*
 * Pairs wxInitialize with wxUninitialize only when no application object exists at construction; a
 * failed start leaves both flags false.
 */
#include "dialogs/dlgkit/library_bracket.h"

#include <wx/app.h>
#include <wx/init.h>

namespace Dlgkit {

DialogLibraryBracket::DialogLibraryBracket() {
    if (wxAppConsole::GetInstance() != nullptr) {
        ready_ = true;
        return;
    }
    initialized_ = wxInitialize();
    ready_ = initialized_;
}

DialogLibraryBracket::~DialogLibraryBracket() {
    if (initialized_) wxUninitialize();
}

}  // namespace Dlgkit
