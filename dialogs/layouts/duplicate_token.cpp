/*
 * Builds a tall dialog from stacked sections: a source and a target token box, personalization
 * options, security settings, a note and a button row. TokenBox and two shared row builders create
 * most of the controls and hand them back through the dialog's member pointers. The constructor
 * fits the dialog once every section is in place and then links the events, which end in virtual
 * handlers for a derived class to override. The destructor runs the same list of links with false.
 */
#include "dialogs/layouts/duplicate_token.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/token_form_rows.h"

namespace {

// One "choose a token" box: a token choice and its registration status.
wxStaticBoxSizer* TokenBox(wxDialog* dialog, const wxString& caption, const wxString& label,
                           wxStaticText*& labelText, wxChoice*& choice, wxStaticText*& statusLabel,
                           wxStaticText*& statusText) {
    // The last four parameters are references to the caller's pointers, so each call fills one set
    // of dialog members. The returned sizer has no owner until the caller adds it to another
    // sizer.
    auto* box = new wxStaticBoxSizer(wxVERTICAL, dialog, caption);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    labelText = NewStaticText(dialog, label);
    grid->Add(labelText, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    const wxString items[] = {"Please connect a token"};
    // The placeholder is item 0, so an index read from this choice may not stand for a token. With
    // a border of 5 on each side, the 300 pixel control makes the column at least 310 wide.
    choice = new wxChoice(dialog, wxID_ANY, wxDefaultPosition, wxSize(300, -1), 1, items);
    choice->SetSelection(0);
    grid->Add(choice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    statusLabel = NewStaticText(dialog, "Current Status:");
    grid->Add(statusLabel, 0, wxALIGN_RIGHT | wxALL, 5);
    // Reserves the same 300 pixels as the choice above, so that the layout leaves room for a
    // status longer than the initial word.
    statusText = NewStaticText(dialog, "none", wxSize(300, -1));
    grid->Add(statusText, 0, wxALL, 5);
    box->Add(grid, 0, wxEXPAND);
    return box;
}

}  // namespace

DuplicateToken::DuplicateToken(wxWindow* parent, const wxString& title, const wxSize& size) {
    // The size passed here lasts only until Fit below sets the dialog to the size of its content.
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    // Only the width has a floor. The borders of 15 on both sides leave the inner column at least
    // 453 - 30 = 423 pixels.
    topSizer->SetMinSize(wxSize(453, -1));
    auto* innerSizer = new wxBoxSizer(wxVERTICAL);

    innerSizer->Add(TokenBox(this, "Choose a token to duplicate", "Duplicate Source:", sourceLabel,
                             sourceChoice, sourceStatusLabel, sourceStatusText),
                    0, wxEXPAND | wxTOP, 10);
    innerSizer->Add(TokenBox(this, "Choose a token to make into a duplicate", "Duplicate Target:",
                             targetLabel, targetChoice, targetStatusLabel, targetStatusText),
                    0, wxEXPAND | wxTOP, 10);

    // The trailing blanks of the first item are kept: they widen its column.
    const wxString personalizationItems[] = {"Personalize new duplicate later    ",
                                             "Lock personalization on duplicate"};
    // Two items in two columns give a single row. Index 0 is the later personalization and index 1
    // the lock, so handlers that read the index depend on this order.
    personalizationRadio = new wxRadioBox(this, wxID_ANY, "Personalization options", wxDefaultPosition,
                                          wxDefaultSize, 2, personalizationItems, 2, wxRA_SPECIFY_COLS);
    // Setting the selection from code raises no event, so OnPersonalizationOption does not run for
    // this initial state.
    personalizationRadio->SetSelection(0);
    innerSizer->Add(personalizationRadio, 0, wxEXPAND | wxTOP, 10);

    // Only the implementation enables these, whatever the radio box shows.
    innerSizer->Add(BuildPersonalizationRows(this,
                                             {descriptionLabel, descriptionText, newPinLabel, newPinText,
                                              verifyPinLabel, verifyPinText, lockNotice},
                                             kMasterLockNotice, 330, false),
                    0, wxEXPAND | wxTOP, 5);

    securityLevelLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    innerSizer->Add(securityLevelLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    // Nothing else in the constructor sets these six members, so the call must come before
    // LinkEvents, which uses the choice, the spin control and the date picker.
    innerSizer->Add(BuildSecurityRows(this,
                                      {securityLevelLabel, securityLevelChoice, maxOfflineUsesLabel,
                                       maxOfflineUsesSpin, disableOfflineLabel, disableOfflinePicker},
                                      OfflineDate::OwnRow, true),
                    0, wxEXPAND);

    noteLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    innerSizer->Add(noteLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    groupsNote =
        NewStaticText(this,
                      "Note: Groups on the original token that are not known by the Master will NOT\n"
                      "exist on duplicate tokens. Those groups must be written by the correct Master.");
    innerSizer->Add(groupsNote, 0, wxALL, 5);
    topSizer->Add(innerSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    AddSpacingRow(topSizer, -1, 1);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    differentOperationButton = new wxButton(this, wxID_ANY, "Different Operation");
    differentOperationButton->SetToolTip("Choose a different Master operation");
    buttonRow->Add(differentOperationButton, 0, wxRIGHT, 5);
    // The stretch spacer takes up the free width, keeping the first button at the left edge and
    // the other two at the right.
    buttonRow->AddStretchSpacer();
    // The generated ID keeps wxDialog's built-in wxID_APPLY handling out of it, so a press is left
    // to OnApply.
    applyButton = new wxButton(this, wxID_ANY, "Apply");
    applyButton->SetDefault();
    applyButton->SetToolTip("Make USB token duplicate now");
    buttonRow->Add(applyButton, 0, wxRIGHT, 5);
    // wxDialog closes on wxID_CANCEL by itself, so this button needs no link.
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    buttonRow->Add(closeButton, 0, wxLEFT, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);

    // Must stay after all the building steps: the links read member pointers that have no value
    // before their controls are created.
    LinkEvents(LayoutEvents(this, true));
}

DuplicateToken::~DuplicateToken() {
    LinkEvents(LayoutEvents(this, false));
}

// Each handler macro has to fit the event class that its event type carries. The compiler does not
// check that pairing, and a wrong one would hand the handler an object of another class.
void DuplicateToken::LinkEvents(LayoutEvents&& events) {
    events.Link(this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(DuplicateToken::OnInitDialog));
    events.Link(sourceChoice, wxEVT_CHOICE, wxCommandEventHandler(DuplicateToken::OnSourceSelected));
    events.Link(targetChoice, wxEVT_CHOICE, wxCommandEventHandler(DuplicateToken::OnTargetSelected));
    events.Link(personalizationRadio, wxEVT_RADIOBOX,
                wxCommandEventHandler(DuplicateToken::OnPersonalizationOption));
    events.Link(securityLevelChoice, wxEVT_CHOICE, wxCommandEventHandler(DuplicateToken::OnSecurityLevel));
    // The spin control is linked twice, for value changes and for edits to its text. One change
    // may raise both events, so the two handlers should give the same result in either order.
    events.Link(maxOfflineUsesSpin, wxEVT_SPINCTRL, wxSpinEventHandler(DuplicateToken::OnMaxOfflineSpin));
    events.Link(maxOfflineUsesSpin, wxEVT_TEXT, wxCommandEventHandler(DuplicateToken::OnMaxOfflineText));
    events.Link(disableOfflinePicker, wxEVT_DATE_CHANGED,
                wxDateEventHandler(DuplicateToken::OnDisableDateChanged));
    events.Link(differentOperationButton, wxEVT_BUTTON,
                wxCommandEventHandler(DuplicateToken::OnDifferentOperation));
    events.Link(applyButton, wxEVT_BUTTON, wxCommandEventHandler(DuplicateToken::OnApply));
}
