/*
 * Builds a dialog for copying group names from one Master to another: an introduction, a
 * two-column grid for the source and the number of groups, and a right-aligned button row. The
 * constructor creates the window first, because each control needs it as parent, and links the
 * events last, once the button exists. The destructor runs the same LinkEvents with a LayoutEvents
 * made with false instead of true, so one list of events serves both ends.
 */
#include "dialogs/layouts/sync_master_groups.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

SyncMasterGroups::SyncMasterGroups(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(470, 160));

    introText =
        NewStaticText(this,
                      "Group names can be copied from one Master to another wherever the group IDs are\n"
                      "the same. To do this, connect the Master or GrandMaster that you would like to\n"
                      "copy group names from. The new group names will be applied to the current Master.");
    top->Add(introText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);

    auto* middle = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    sourceLabel = NewStaticText(this, "Copy Group Names From:");
    grid->Add(sourceLabel, 0, wxALIGN_RIGHT | wxALL, 5);
    // The size given here is also the minimum, so the value column keeps 285 pixels when a shorter
    // text is set; countText below is capped at the same width.
    sourceText = NewStaticText(this, "Please connect a Master now...", wxSize(285, -1));
    grid->Add(sourceText, 0, wxALL, 5);

    countLabel = NewStaticText(this, "Number of sync-able groups:");
    grid->Add(countLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    countText = NewStaticText(this, "None");
    countText->SetMaxSize(wxSize(285, -1));
    grid->Add(countText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    middle->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL);
    top->Add(middle, 1, wxEXPAND);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    synchronizeButton = new wxButton(this, wxID_ANY, "Synchronize");
    synchronizeButton->SetDefault();
    buttonRow->Add(synchronizeButton, 0, wxRIGHT, 5);
    // wxDialog itself closes on wxID_CANCEL, also when Escape is pressed, so this button needs no
    // entry in LinkEvents.
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(top, true);
    Layout();
    top->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

SyncMasterGroups::~SyncMasterGroups() {
    LinkEvents(LayoutEvents(this, false));
}

void SyncMasterGroups::LinkEvents(LayoutEvents&& events) {
    events.Link(synchronizeButton, wxEVT_BUTTON, wxCommandEventHandler(SyncMasterGroups::OnSynchronize));
}
