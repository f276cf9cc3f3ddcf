// The controls the register, duplicate and modify dialogs share for a token's
// settings: the Security Level choice, the personalization fields that lock a
// token, the group check list and the offline-use end date.
#pragma once

#include <cstdint>
#include <string>

class wxCheckListBox;
class wxChoice;
class wxPoint;
class wxDatePickerCtrl;
class wxRadioBox;
class wxTextCtrl;
class wxWindow;

namespace Varnock {

// Fills the choice with the levels a token of this model, version and
// disabled-feature word can have (each item carries its level), keeping the
// selected index where it still exists. True when the online levels were
// offered: only then is the choice shown.
bool FillSecurityLevelChoice(wxChoice* choice, const std::string& modelUtf8, uint8_t version,
                             uint32_t disabled);
// 1 when no item is selected.
uint8_t SelectedSecurityLevel(const wxChoice* choice);
// Selects the first item of that level; no such item leaves the selection.
void SelectSecurityLevel(wxChoice* choice, uint8_t level);

// The controls of the fields that lock a token's personalization.
struct PersonalizationControls {
    wxWindow* dialog;
    wxTextCtrl* description;
    wxTextCtrl* newPin;
    wxTextCtrl* verifyPin;
};
// True when the description and PIN may be written; otherwise the refusal is
// shown (a warning over the dialog) and the focus goes to the field at fault.
bool ValidatePersonalizationFields(const PersonalizationControls& fields);

// The personalization option: the second item ("Lock personalization")
// enables the description, both PINs, their labels and the lock notice.
void EnablePersonalizationFields(const wxRadioBox* option, std::initializer_list<wxWindow*> fields);

// Select All: a check mark on every group, first to last.
void CheckAllItems(wxCheckListBox* list);

// A click at `position` (the list's own coordinates) on an item's name, right
// of its check box, toggles the item: the list toggles only on the box
// itself. The toggled item, or wxNOT_FOUND when the click toggled none here.
int ToggleItemByName(wxCheckListBox* list, const wxPoint& position);

// The rows that follow the Security Level choice: its label and line are
// shown with it, the offline rows (maximum uses, end date) only for a level
// with the offline bit, and all are enabled like the choice.
struct SecurityLevelRows {
    wxChoice* choice;
    wxWindow* label;
    wxWindow* line;
    wxWindow* maxUsesLabel;
    wxWindow* maxUses;
    wxWindow* offlineEndLabel;
    wxWindow* offlineEnd;
    // The offline rows only beside a shown choice.
    bool offlineNeedsChoice = false;
};
// Brings the rows in line with the choice; false when they already were, so
// the dialog has nothing to lay out again.
bool UpdateSecurityLevelRows(const SecurityLevelRows& rows);

// The offline-use end a picker starts with: 30 days from now.
void SetDefaultOfflineEnd(wxDatePickerCtrl* picker);
// The picker's time as seconds since 1970.
int64_t PickedSeconds(const wxDatePickerCtrl* picker);

}  // namespace Varnock
