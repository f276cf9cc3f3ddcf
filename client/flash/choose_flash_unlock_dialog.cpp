/*
 * Rewords the prompt and title of the disk choice before fitting the window, so that its size
 * suits the final texts.
 */
#include "client/flash/choose_flash_unlock_dialog.h"

#include "token/text.h"

namespace Varnock {

wxChooseFlashUnlock::wxChooseFlashUnlock(wxWindow* parent)
    : ChooseFlashUnlock(parent, "Unlock USB token Flash") {
    promptText->SetLabel(ApplyTokenTermsW(promptText->GetLabel().ToStdWstring()));
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    Layout();
    Fit();
    Centre(wxBOTH);
}

}  // namespace Varnock
