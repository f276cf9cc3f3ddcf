/*
 * Builds a dialog of two disk choices, an allocation slider and an OK/Cancel row, all placed by
 * nested sizers. The constructor creates the controls, fits and centres the dialog around them,
 * and links their events last. The destructor runs the same list of links with false to undo them.
 * The linked handlers are virtual, so a derived class adds behaviour by overriding them and need
 * not touch the layout.
 */
#include "dialogs/layouts/custom_mass_storage.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"

CustomMassStorage::CustomMassStorage(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    // A floor, not a fixed size: Fit below grows the dialog past 390 by 160 if the rows need more.
    topSizer->SetMinSize(wxSize(390, 160));
    AddSpacingRow(topSizer, 10, 3);

    // Created row by row (label, then its field) so that Tab follows the rows.
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    startupDiskLabel = NewStaticText(this, "Startup Disk:");
    grid->Add(startupDiskLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    const wxString startupItems[] = {"Use default read-only startup disk (64.0 MB)",
                                     "Create custom read-only startup disk (64.0 MB)",
                                     "Create custom writable startup disk (64.0 MB)"};
    // The count 3 must match startupItems, since wxChoice reads that many strings from the array.
    startupDiskChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, startupItems);
    startupDiskChoice->SetSelection(0);
    grid->Add(startupDiskChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    encryptedFlashLabel = NewStaticText(this, "Encrypted Flash:");
    grid->Add(encryptedFlashLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    const wxString encryptedItems[] = {"Create writable encrypted disk", "Create read-only encrypted disk"};
    encryptedFlashChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, encryptedItems);
    encryptedFlashChoice->SetSelection(0);
    grid->Add(encryptedFlashChoice, 0, wxEXPAND | wxALL, 5);
    spaceAllocationLabel = NewStaticText(this, "Space Allocation:");
    grid->Add(spaceAllocationLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    spaceAllocationSlider =
        new wxSlider(this, wxID_ANY, 0, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    grid->Add(spaceAllocationSlider, 0, wxEXPAND | wxALL, 5);
    // Columns count from 0, so the field column takes the spare width. The slider and the second
    // choice stretch with it through wxEXPAND, while the startup choice keeps its natural width.
    grid->AddGrowableCol(1);
    topSizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    AddSpacingRow(topSizer, 10, 3);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    // wxDialog closes itself for wxID_OK, but this button gets a generated ID, so closing is left
    // to an override of OnOK.
    okButton = new wxButton(this, wxID_ANY, "OK");
    okButton->SetDefault();
    buttonRow->Add(okButton, 0, wxRIGHT, 5);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    buttonRow->Add(cancelButton, 0, wxLEFT, 5);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);
    // Centring comes after Fit because it depends on the final size.
    Centre(wxBOTH);

    LinkEvents(LayoutEvents(this, true));
}

CustomMassStorage::~CustomMassStorage() {
    // The child controls still exist here; wxDialog's own destructor deletes them after this body
    // has run.
    LinkEvents(LayoutEvents(this, false));
}

void CustomMassStorage::LinkEvents(LayoutEvents&& events) {
    events.Link(this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(CustomMassStorage::OnInitDialog));
    events.Link(startupDiskChoice, wxEVT_CHOICE, wxCommandEventHandler(CustomMassStorage::OnDiskChoice));
    // Both choices share one handler, so an override must ask the event which control sent it.
    events.Link(encryptedFlashChoice, wxEVT_CHOICE, wxCommandEventHandler(CustomMassStorage::OnDiskChoice));
    // Keyboard, wheel and dragging all end in one of these; the handler sees them all.
    const wxEventType scrollEvents[] = {
        wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,       wxEVT_SCROLL_LINEUP,
        wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,       wxEVT_SCROLL_PAGEDOWN,
        wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
    // One drag can call the handler many times and again on release, so an override must cope with
    // repeated positions.
    for (wxEventType type : scrollEvents)
        events.Link(spaceAllocationSlider, type, wxScrollEventHandler(CustomMassStorage::OnAllocationScroll));
    events.Link(okButton, wxEVT_BUTTON, wxCommandEventHandler(CustomMassStorage::OnOK));
}
