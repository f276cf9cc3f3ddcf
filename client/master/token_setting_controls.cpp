/*
 * Connects the shared level and personalization rules to the wxWidgets controls of the dialogs.
 * Filling the choice stores each level as item data, and later reads take the level from there, so
 * the item order can change without affecting them. The row update derives visibility from the
 * selected level and should run after a refill or a new selection. All state lives in the controls
 * passed in.
 */
#include "client/master/token_setting_controls.h"

#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/radiobox.h>
#include <wx/renderer.h>
#include <wx/textctrl.h>

#include <ctime>
#include <initializer_list>

#include "client/master/security_levels.h"
#include "client/secret_text.h"
#include "dialogs/message_box/message_box.h"
#include "platform/secure_memory.h"

namespace Varnock {
namespace {

// GTK's toggle cell pads its check box by 2 pixels on each side (measured:
// with a 16-pixel box, clicks left of x 20 in the list's events are its own).
constexpr int kCheckCellPadding = 2;

// Item data of the choice: the level in the pointer's value.
void* LevelData(uint8_t level) {
    // The pointer is only a number in disguise: it is never dereferenced, and as untyped client
    // data the control doesn't delete it.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(level));
}

uint8_t LevelOf(const wxChoice* choice, int item) {
    return static_cast<uint8_t>(
        reinterpret_cast<uintptr_t>(choice->GetClientData(static_cast<unsigned>(item))));
}

}  // namespace

bool FillSecurityLevelChoice(wxChoice* choice, const std::string& modelUtf8, uint8_t version,
                             uint32_t disabled) {
    const SecurityLevelItems levels = SecurityLevelChoiceItems(modelUtf8, version, disabled);
    // Read before Clear, which drops the selection. The index is kept, not the level: index 3 of
    // four items becomes 0 when only three remain.
    const int previous = choice->GetSelection();
    choice->Clear();
    for (const SecurityLevelItem& item : levels.items) choice->Append(item.text, LevelData(item.level));
    choice->SetSelection(RefilledSelection(previous, static_cast<int>(choice->GetCount())));
    return levels.onlineOffered;
}

uint8_t SelectedSecurityLevel(const wxChoice* choice) {
    const int item = choice->GetSelection();
    // The test must precede LevelOf, where wxNOT_FOUND (-1) cast to unsigned would index far past
    // the last item.
    return item == wxNOT_FOUND ? kLevelPinOnly : LevelOf(choice, item);
}

void SelectSecurityLevel(wxChoice* choice, uint8_t level) {
    for (unsigned item = 0; item < choice->GetCount(); ++item) {
        if (LevelOf(choice, static_cast<int>(item)) == level) {
            choice->SetSelection(static_cast<int>(item));
            return;
        }
    }
}

bool ValidatePersonalizationFields(const PersonalizationControls& fields) {
    FieldRefusal refusal;
    {
        // The inner block destroys both PIN copies before the message box below waits for the
        // user; only the refusal outlives it.
        const SecretWideText pin(*fields.newPin), verify(*fields.verifyPin);
        refusal = CheckPersonalizationFields(fields.description->GetValue().ToStdWstring(), pin.Get(), verify.Get());
    }
    if (refusal.ok) return true;
    ShowMessageBox(refusal.text, refusal.caption, wxOK | wxICON_EXCLAMATION, fields.dialog);
    if (refusal.focus == PersonalizationField::kDescription) fields.description->SetFocus();
    if (refusal.focus == PersonalizationField::kNewPin) fields.newPin->SetFocus();
    return false;
}

void EnablePersonalizationFields(const wxRadioBox* option, std::initializer_list<wxWindow*> fields) {
    const bool lock = option->GetSelection() == 1;
    for (wxWindow* field : fields) field->Enable(lock);
}

void CheckAllItems(wxCheckListBox* list) {
    for (unsigned item = 0; item < list->GetCount(); ++item) list->Check(item, true);
}

int ToggleItemByName(wxCheckListBox* list, const wxPoint& position) {
    const int item = list->HitTest(position);
    if (item == wxNOT_FOUND) return wxNOT_FOUND;
    const int cell = wxRendererNative::Get().GetCheckBoxSize(list).GetWidth() + 2 * kCheckCellPadding;
    // With a 16-pixel box the cell is 16 + 2 * 2 = 20 wide: x 19 is left to the list, x 20 toggles
    // here. Without this test a click on the box would toggle twice and change nothing.
    if (position.x < cell) return wxNOT_FOUND;
    // Check sends no check event, so a caller that reacts to toggles has to use the returned
    // index.
    list->Check(static_cast<unsigned>(item), !list->IsChecked(static_cast<unsigned>(item)));
    return item;
}

bool UpdateSecurityLevelRows(const SecurityLevelRows& rows) {
    // The choice's own state: while the window is busy every control reads disabled.
    const bool enabled = rows.choice->IsThisEnabled(), shown = rows.choice->IsShown();
    // When the rows need the choice, a hidden choice hides them even if its selected level has the
    // offline bit.
    const bool offline = (!rows.offlineNeedsChoice || shown) &&
                         (SelectedSecurityLevel(rows.choice) & kLevelOfflineBit) != 0;
    // One label stands for each group, since the code below always shows or hides a group
    // together. A window added to the rows must follow the same states, or this early return would
    // leave it stale.
    if (rows.label->IsShown() == shown && rows.maxUsesLabel->IsShown() == offline &&
        rows.label->IsThisEnabled() == enabled)
        return false;
    rows.label->Show(shown);
    rows.line->Show(shown);
    for (wxWindow* window :
         {rows.label, rows.maxUsesLabel, rows.offlineEndLabel, rows.offlineEnd, rows.maxUses})
        window->Enable(enabled);
    for (wxWindow* window : {rows.maxUsesLabel, rows.offlineEndLabel, rows.offlineEnd, rows.maxUses})
        window->Show(offline);
    return true;
}

void SetDefaultOfflineEnd(wxDatePickerCtrl* picker) {
    picker->SetValue(wxDateTime(static_cast<time_t>(std::time(nullptr) + kDefaultOfflineSpan)));
}

int64_t PickedSeconds(const wxDatePickerCtrl* picker) {
    const wxDateTime value = picker->GetValue();
    // wxDateTime counts milliseconds, hence the division. An invalid date gives -1, which
    // OfflineUseEnd replaces with its fallback end.
    return value.IsValid() ? static_cast<int64_t>(value.GetValue().GetValue() / 1000) : -1;
}

}  // namespace Varnock
