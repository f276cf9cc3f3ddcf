/*
 * Lays out an initially empty check list beside a notice, with OK and Cancel below. The
 * constructor links events once the controls exist, and the destructor unlinks them through the
 * same list. Clicks on the list and on Cancel reach virtual handlers, while OK is left to
 * wxDialog.
 */
#include "dialogs/layouts/duplicate_selector.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

DuplicateSelector::DuplicateSelector(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION, wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(390, 160));
    auto* listSizer = new wxBoxSizer(wxVERTICAL);
    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    duplicateCheckList =
        new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(150, 100), 0, nullptr, wxLB_ALWAYS_SB);
    listRow->Add(duplicateCheckList, 0, wxRIGHT, 5);
    selectNotice = NewStaticText(this,
                                 "Please select which USB tokens in this\n"
                                 "USB token duplicate set should receive\n"
                                 "the new management changes.\n"
                                 "\n"
                                 "These changes will be applied to the\n"
                                 "selected USB tokens during the next\n"
                                 "possible remote management session.");
    listRow->Add(selectNotice, 0, wxLEFT | wxRIGHT, 10);
    listSizer->Add(listRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 15);
    // The list row inside has proportion 0, so extra height given to this sizer becomes blank
    // space below the row and the list stays 100 high.
    topSizer->Add(listSizer, 3, wxEXPAND);

    AddSpacingRow(topSizer, 10, 1);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    // With wxID_OK, wxDialog validates and closes by itself, which is why LinkEvents has no entry
    // for this button.
    okButton = new wxButton(this, wxID_OK, "OK");
    okButton->SetDefault();
    buttonRow->Add(okButton, 0, wxALIGN_BOTTOM | wxRIGHT, 5);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0, wxALIGN_BOTTOM | wxLEFT, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

DuplicateSelector::~DuplicateSelector() {
    LinkEvents(LayoutEvents(this, false));
}

void DuplicateSelector::LinkEvents(LayoutEvents&& events) {
    // Mouse events do not travel up to the parent, so the link must be on the list itself. An
    // override that does not skip the event keeps the list from handling the click.
    events.Link(duplicateCheckList, wxEVT_LEFT_DOWN, wxMouseEventHandler(DuplicateSelector::OnListClick));
    // The default handler skips, which lets wxDialog go on to close with wxID_CANCEL.
    events.Link(cancelButton, wxEVT_BUTTON, wxCommandEventHandler(DuplicateSelector::OnCancel));
}
