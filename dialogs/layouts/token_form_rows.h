// Rows that the Master-operation layouts share: the token worked on and its
// status, the description and PIN fields, the security level with its offline
// limits, and the group memberships. Each builder creates its controls in
// reading order with `parent` as their parent, stores them through the member
// references it is given, and returns the sizer that holds them.
#pragma once

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// The notice beside the PIN fields of the register, duplicate and modify dialogs.
extern const char kMasterLockNotice[];

struct TargetRows {
    wxStaticText*& label;
    wxStaticText*& target;
    wxStaticText*& statusLabel;
    wxStaticText*& status;
};
// "label" and the token (`target` at first), then "Current Status:" and "none";
// both values `width` pixels wide.
wxFlexGridSizer* BuildTargetRows(wxWindow* parent, const TargetRows& rows, const wxString& label,
                                 const wxString& target, int width);

struct PersonalizationRows {
    wxStaticText*& descriptionLabel;
    wxTextCtrl*& descriptionText;
    wxStaticText*& newPinLabel;
    wxTextCtrl*& newPinText;
    wxStaticText*& verifyPinLabel;
    wxTextCtrl*& verifyPinText;
    wxStaticText*& lockNotice;
};
// Description (64 characters, over two columns), new and verify PIN (8 each,
// hidden) and `notice` beside the PINs; all disabled unless `enabled`.
wxGridBagSizer* BuildPersonalizationRows(wxWindow* parent, const PersonalizationRows& rows,
                                         const wxString& notice, int descriptionWidth, bool enabled);

struct SecurityRows {
    wxStaticText*& levelLabel;
    wxChoice*& levelChoice;
    wxStaticText*& maxUsesLabel;
    wxSpinCtrl*& maxUsesSpin;
    wxStaticText*& disableLabel;
    wxDatePickerCtrl*& disablePicker;
};
enum class OfflineDate { OwnRow, BesideUses };
// Security level, then the maximum offline uses (1 to 5, starting at 5) and the
// date that ends offline use, on a row of its own or beside the uses.
wxFlexGridSizer* BuildSecurityRows(wxWindow* parent, const SecurityRows& rows, OfflineDate date,
                                   bool toolTips);

struct GroupRows {
    wxCheckListBox*& list;
    wxStaticText*& notice;
    wxButton*& selectAll;
    wxButton*& reset;
};
// The group check list, and beside it `notice` above "Select All" and "Reset".
wxBoxSizer* BuildGroupRows(wxWindow* parent, const GroupRows& rows, const wxString& notice);
