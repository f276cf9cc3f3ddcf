/*
 * Creates the controls of four groups of form rows and arranges each group in a sizer of its own.
 * The row structs hold references to the caller's pointers, so an assignment to rows.label sets
 * the caller's pointer although the struct is const. The controls belong to the parent window,
 * while the returned sizer has no owner until the caller adds it to another sizer or sets it on a
 * window. The builders share no state; the order in which they are called decides the tab order.
 */
#include "dialogs/layouts/token_form_rows.h"

#include "dialogs/layouts/layout_support.h"

// The header's extern declaration gives this array external linkage; a const at namespace scope
// would otherwise be visible in this source only.
const char kMasterLockNotice[] =
    "Personalizing this token now will prevent its\n"
    "user from changing the description or adding\n"
    "groups. These tasks will require the original\n"
    "registered Master or GrandMaster.";

namespace {

const int kLabelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL;

}  // namespace

wxFlexGridSizer* BuildTargetRows(wxWindow* parent, const TargetRows& rows, const wxString& label,
                                 const wxString& target, int width) {
    // Two rows by two columns, filled left to right, so the four Add calls must keep their order.
    // The labels are not centred vertically: they stay level with the first line of a value that
    // grows to several lines.
    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    rows.label = NewStaticText(parent, label);
    grid->Add(rows.label, 0, wxALIGN_RIGHT | wxALL, 5);
    rows.target = NewStaticText(parent, target, wxSize(width, -1));
    grid->Add(rows.target, 0, wxALL, 5);
    rows.statusLabel = NewStaticText(parent, "Current Status:");
    grid->Add(rows.statusLabel, 0, wxALIGN_RIGHT | wxALL, 5);
    rows.status = NewStaticText(parent, "none", wxSize(width, -1));
    grid->Add(rows.status, 0, wxALL, 5);
    return grid;
}

wxGridBagSizer* BuildPersonalizationRows(wxWindow* parent, const PersonalizationRows& rows,
                                         const wxString& notice, int descriptionWidth, bool enabled) {
    auto* grid = new wxGridBagSizer(0, 0);
    rows.descriptionLabel = NewStaticText(parent, "Description:");
    grid->Add(rows.descriptionLabel, wxGBPosition(0, 0), wxGBSpan(1, 1), kLabelFlags, 5);
    rows.descriptionText =
        new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(descriptionWidth, -1));
    rows.descriptionText->SetMaxLength(64);
    // Positions are row, then column: the description spans columns 1 and 2, and the notice at (1,
    // 2) spans rows 1 and 2, beside both PIN fields.
    grid->Add(rows.descriptionText, wxGBPosition(0, 1), wxGBSpan(1, 2), wxEXPAND | wxALL, 5);
    rows.newPinLabel = NewStaticText(parent, "New PIN:");
    grid->Add(rows.newPinLabel, wxGBPosition(1, 0), wxGBSpan(1, 1), kLabelFlags, 5);
    rows.newPinText =
        new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    // The limit counts characters and is kept in the GTK entry, where
    // DialogManners::PasteWithinLimit reads it when a text is pasted.
    rows.newPinText->SetMaxLength(8);
    grid->Add(rows.newPinText, wxGBPosition(1, 1), wxGBSpan(1, 1), wxEXPAND | wxALL, 5);
    rows.verifyPinLabel = NewStaticText(parent, "Verify PIN:");
    grid->Add(rows.verifyPinLabel, wxGBPosition(2, 0), wxGBSpan(1, 1), kLabelFlags, 5);
    rows.verifyPinText =
        new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    rows.verifyPinText->SetMaxLength(8);
    grid->Add(rows.verifyPinText, wxGBPosition(2, 1), wxGBSpan(1, 1), wxEXPAND | wxALL, 5);
    rows.lockNotice = NewStaticText(parent, notice);
    grid->Add(rows.lockNotice, wxGBPosition(1, 2), wxGBSpan(2, 1), wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->AddGrowableCol(1);
    if (!enabled) {
        // Comes after the last control is created, since it reads the pointers back. The list type
        // is spelled out because labels and text fields have different pointer types, from which
        // no common element type could be deduced.
        for (wxWindow* w : std::initializer_list<wxWindow*>{
                 rows.descriptionLabel, rows.descriptionText, rows.newPinLabel, rows.newPinText,
                 rows.verifyPinLabel, rows.verifyPinText, rows.lockNotice})
            w->Enable(false);
    }
    return grid;
}

wxFlexGridSizer* BuildSecurityRows(wxWindow* parent, const SecurityRows& rows, OfflineDate date,
                                   bool toolTips) {
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    rows.levelLabel = NewStaticText(parent, "Security Level:");
    grid->Add(rows.levelLabel, 0, kLabelFlags, 5);
    rows.levelChoice = new wxChoice(parent, wxID_ANY);
    rows.levelChoice->SetSelection(0);
    grid->Add(rows.levelChoice, 0, wxEXPAND | wxALL, 5);

    rows.maxUsesLabel = NewStaticText(parent, "Max Offline Uses:");
    grid->Add(rows.maxUsesLabel, 0, kLabelFlags, 5);
    auto* usesRow = new wxBoxSizer(wxHORIZONTAL);
    // The last three numbers are minimum, maximum and starting value, so 0 cannot be chosen.
    rows.maxUsesSpin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS, 1, 5, 5);
    SetMinWidthAtLeast(rows.maxUsesSpin, 50);
    usesRow->Add(rows.maxUsesSpin, 0, wxALIGN_CENTER_VERTICAL);
    usesRow->AddStretchSpacer();
    rows.disableLabel = NewStaticText(parent, "Disable Offline Uses On:");
    // Without a valid start date the picker shows today. It is created before the branch, so the
    // tab order is the same in both arrangements.
    rows.disablePicker = new wxDatePickerCtrl(parent, wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                              wxDefaultSize, wxDP_DEFAULT);
    // Cells fill in the order of the Add calls. Beside the uses, the grid gets 4 cells, so 2 rows,
    // and the stretch spacer pushes the date to the right edge. On a row of its own, it gets 6
    // cells, so 3 rows, and the spacer keeps the spin control at the left.
    if (date == OfflineDate::BesideUses) {
        usesRow->Add(rows.disableLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
        usesRow->Add(rows.disablePicker, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(usesRow, 1, wxEXPAND | wxALL, 5);
    } else {
        grid->Add(usesRow, 1, wxEXPAND | wxALL, 5);
        grid->Add(rows.disableLabel, 0, kLabelFlags, 5);
        grid->Add(rows.disablePicker, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }
    grid->AddGrowableCol(1);

    if (toolTips) {
        rows.maxUsesSpin->SetToolTip(
            "The maximum number of times this token can be used without getting approval from the server "
            "online.");
        rows.disablePicker->SetToolTip(
            "The date at which approval from the server becomes required every time this token is used.");
    }
    return grid;
}

wxBoxSizer* BuildGroupRows(wxWindow* parent, const GroupRows& rows, const wxString& notice) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    rows.list = new wxCheckListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(190, 150), 0, nullptr,
                                   wxLB_SINGLE | wxLB_ALWAYS_SB);
    row->Add(rows.list, 0, wxALIGN_CENTER_VERTICAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    rows.notice = NewStaticText(parent, notice);
    column->Add(rows.notice, 0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    rows.selectAll = new wxButton(parent, wxID_ANY, "Select All");
    buttons->Add(rows.selectAll, 0, wxALIGN_BOTTOM | wxRIGHT, 5);
    rows.reset = new wxButton(parent, wxID_ANY, "Reset");
    buttons->Add(rows.reset, 0, wxALIGN_BOTTOM | wxLEFT, 5);
    // Takes the height the notice leaves, so the bottom-aligned buttons sit at the lower end of
    // the column while the notice stays at its top.
    column->Add(buttons, 1, wxEXPAND | wxTOP, 5);
    row->Add(column, 1, wxEXPAND | wxLEFT, 10);
    return row;
}
