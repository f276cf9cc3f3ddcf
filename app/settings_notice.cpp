/*
 * Turns the outcome of reading and saving the settings file into modal warnings over the given
 * window.
 */
#include "app/settings_notice.h"

#include "app/user_key.h"
#include "dialogs/message_box/message_box.h"
#include "platform/registry.h"
#include "token/text.h"

namespace App {

void TellSetAsideSettings(wxWindow* owner) {
    for (const std::string& backup : Platform::TakeSetAsideSettings()) {
        ShowMessageBox(wxString(Varnock::Utf8ToWide(
                           "Some of your settings could not be read and were left out; the others are kept. "
                           "The settings file as it was is kept in " +
                           backup + ".")),
                       "Settings", wxOK | wxICON_WARNING, owner);
    }
}

void SaveSchoolIdOrTell(const std::string& school_id, wxWindow* owner) {
    // The result is held until the notices are shown, so a file set aside during the save is told
    // of first, and a failed save does not suppress that notice.
    const bool saved = SaveSchoolId(school_id);
    TellSetAsideSettings(owner);
    if (!saved)
        ShowMessageBox(
            "Your school could not be saved in your settings: the settings file cannot be written.",
            "Settings", wxOK | wxICON_WARNING, owner);
}

}  // namespace App
